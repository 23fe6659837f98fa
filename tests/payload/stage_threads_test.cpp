// Staging on several threads gives exactly what staging the entries one after another on the
// calling thread gives: the outcome, the files left, their bytes; whatever the number of
// threads, however many of them the system refuses, and when zlib is refused memory.

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "install_folder.h"
#include "payload/inflate_segments.h"
#include "payload/segment_table.h"
#include "payload/stage_payload.h"
#include "payload_builder.h"
#include "simulated_file_system.h"
#include "simulated_threads.h"
#include "simulation_core.h"
#include "system/result.h"

namespace tessaro {
namespace {

using test::Bytes;
using test::StoredEntry;

const NativePath folder = test::install_dir;
constexpr std::size_t segment_size = 64 * 1024;

StoredEntry small(std::string name, std::size_t length) {
  return test::stored_entry(std::move(name), EntryRole::File, test::sample_content(length));
}

// Small files before and after a program packed in ten segments, as a client's payload is.
std::vector<StoredEntry> pack_client_entries() {
  std::vector<StoredEntry> entries;
  for (int i = 0; i < 4; ++i) entries.push_back(small("a" + std::to_string(i) + ".txt", 3'000 + 9'000 * i));
  StoredEntry program = small("tessaro-desktop.exe", 10 * segment_size - 1'000);
  program.role = EntryRole::Program;
  program.stored = test::segmented_entry(1, program.name, program.content, segment_size).stored;
  entries.push_back(std::move(program));
  for (int i = 0; i < 8; ++i) entries.push_back(small("b" + std::to_string(i) + ".dll", 1'000 + 5'000 * i));
  StoredEntry uninstaller = small("uninstall.exe", 20'000);
  uninstaller.role = EntryRole::Uninstaller;
  entries.push_back(std::move(uninstaller));
  return entries;
}

// Packed once: each test alters a copy.
const std::vector<StoredEntry>& client_entries() {
  static const std::vector<StoredEntry> entries = pack_client_entries();
  return entries;
}

constexpr std::size_t program_index = 4;

StoredEntry& named(std::vector<StoredEntry>& entries, std::string_view name) {
  return *std::ranges::find(entries, name, &StoredEntry::name);
}

void damage_stream(StoredEntry& entry) { entry.stored[entry.stored.size() / 2] ^= std::byte{0x20}; }

void damage_segment(StoredEntry& entry, std::size_t k) {
  const auto table = read_segment_table(entry.stored);
  entry.stored[table->table.segments[k].stored_start + 40] ^= std::byte{0x10};
}

// The table's Adler-32 of segment k, altered in place.
void damage_table_checksum(StoredEntry& entry, std::size_t k) {
  const auto table = read_segment_table(entry.stored);
  const std::size_t record = table->stream.size() + 20 * k + 16;
  entry.stored[record] ^= std::byte{0x01};
}

// zlib's allocator that refuses any allocation of at least *opaque bytes: 0 refuses zlib its
// state, 16 KiB only the 32 KiB window that inflate takes at its first output.
voidpf refusing_alloc(voidpf opaque, uInt items, uInt size) {
  if (std::size_t{items} * size >= *static_cast<const std::size_t*>(opaque)) return Z_NULL;
  return std::calloc(items, size);
}
void plain_free(voidpf, voidpf address) { std::free(address); }

std::size_t refuse_everything = 0;
std::size_t refuse_windows = 16 * 1024;

struct World {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  std::optional<ZlibMemory> memory;
};

struct FaultCase {
  std::string what;
  std::function<void(std::vector<StoredEntry>&, World&)> plant;
  InstallError expected;  // what staging the entries one after another gives
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

std::u16string staging_of(std::string_view name) { return std::u16string(name.begin(), name.end()) + u".tessaro-new"; }

const IoError write_zero = IoError::fault(IoFault::WriteTookNothing);
const IoError no_memory = IoError::fault(IoFault::OutOfMemory);

std::vector<FaultCase> fault_cases() {
  const auto program = [](std::vector<StoredEntry>& e) -> StoredEntry& { return e[program_index]; };
  return {
      {"no fault", [](auto&, auto&) {}, IoError{}},
      {"a damaged small file", [](auto& e, auto&) { damage_stream(named(e, "b2.dll")); }, BadPayload::damaged()},
      {"damage in the first segment", [=](auto& e, auto&) { damage_segment(program(e), 0); }, BadPayload::damaged()},
      {"damage in a middle segment", [=](auto& e, auto&) { damage_segment(program(e), 5); }, BadPayload::damaged()},
      {"damage in the last segment", [=](auto& e, auto&) { damage_segment(program(e), 9); }, BadPayload::damaged()},
      {"a wrong checksum in the table", [=](auto& e, auto&) { damage_table_checksum(program(e), 4); },
       BadPayload::damaged()},
      {"a write fault in the program",
       [](auto&, auto& w) {
         w.core.fail_operation(sim::Operation::write_file, staging_of("tessaro-desktop.exe"), 112);
       },
       IoError::os(112)},
      {"a write fault, then damage in the same program",
       [=](auto& e, auto& w) {
         w.core.fail_operation(sim::Operation::write_file, staging_of("tessaro-desktop.exe"), 112);
         damage_segment(program(e), 9);
       },
       BadPayload::damaged()},
      {"a damaged file before a write fault",
       [](auto& e, auto& w) {
         damage_stream(named(e, "a1.txt"));
         w.core.fail_operation(sim::Operation::write_file, staging_of("b3.dll"), 112);
       },
       BadPayload::damaged()},
      {"a write fault before a damaged file",
       [](auto& e, auto& w) {
         w.core.fail_operation(sim::Operation::write_file, staging_of("a1.txt"), 112);
         damage_stream(named(e, "b5.dll"));
       },
       IoError::os(112)},
      {"a write fault before damage in the program",
       [=](auto& e, auto& w) {
         w.core.fail_operation(sim::Operation::write_file, staging_of("a3.txt"), 112);
         damage_segment(program(e), 2);
       },
       IoError::os(112)},
      {"damage in the last segment before write faults in every later file",
       [=](auto& e, auto& w) {
         damage_segment(program(e), 9);
         for (std::size_t k = program_index + 1; k < e.size(); ++k) {
           w.core.fail_operation(sim::Operation::write_file, staging_of(e[k].name), 112);
         }
       },
       BadPayload::damaged()},
      {"a create that fails",
       [](auto&, auto& w) { w.core.fail_operation(sim::Operation::create_file, staging_of("b0.dll"), 5); },
       IoError::os(5)},
      {"the program's flush fails",
       [](auto&, auto& w) {
         w.core.fail_operation(sim::Operation::flush_file_buffers, staging_of("tessaro-desktop.exe"), 29);
       },
       IoError::os(29)},
      {"a write that takes no byte", [](auto&, auto& w) { w.files.zero_write_after_bytes = 100'000; }, write_zero},
      {"a wrong size", [](auto& e, auto&) { named(e, "b4.dll").size += 1; }, BadPayload::wrong_size()},
      {"zlib refused its state",
       [](auto&, auto& w) {
         w.memory = ZlibMemory{refusing_alloc, plain_free, &refuse_everything};
       },
       no_memory},
      {"zlib refused its window",
       [](auto&, auto& w) {
         w.memory = ZlibMemory{refusing_alloc, plain_free, &refuse_windows};
       },
       no_memory},
  };
}

struct Staged {
  Result<StagedPayload, InstallError> result;
  std::vector<NativePath> left;
  std::map<NativePath, std::string> flushed;  // what a crash right after would leave
  std::size_t open_handles = 0;
};

Staged stage(const FaultCase& c, sim::SimulatedThreads& threads) {
  std::vector<StoredEntry> entries = client_entries();
  World world;
  world.files.add_directory(folder);
  c.plant(entries, world);
  const Payload payload = test::payload_viewing(entries);
  Staged out{
      stage_payload(world.files, threads, folder, payload, {}, no_run_progress(), world.memory.value_or(ZlibMemory{}))};
  world.files.lose_unflushed();
  out.left = world.files.list(folder);
  for (const NativePath& name : out.left) out.flushed[name] = *world.files.content(folder + u"\\" + name);
  out.open_handles = world.files.open_handles();
  return out;
}

class StagingOnThreads : public testing::TestWithParam<FaultCase> {};

TEST_P(StagingOnThreads, GivesWhatTheCallingThreadAloneGives) {
  const FaultCase& c = GetParam();
  sim::SimulatedThreads alone;
  const Staged reference = stage(c, alone);
  EXPECT_EQ(alone.requested(), 0u);
  if (c.what == "no fault") {
    ASSERT_TRUE(reference.result.has_value());
    EXPECT_EQ(reference.left.size(), client_entries().size());
    for (const StoredEntry& e : client_entries())
      EXPECT_EQ(reference.flushed.at(staging_of(e.name)), e.content) << e.name;
  } else {
    ASSERT_FALSE(reference.result.has_value());
    EXPECT_EQ(reference.result.error(), c.expected);
    EXPECT_TRUE(reference.left.empty());
  }
  EXPECT_EQ(reference.open_handles, 0u);

  struct Threads {
    unsigned processors;
    std::optional<std::size_t> fail_from;
  };
  // Many runs, so that the threads meet in many orders.
  for (const Threads t : {Threads{2, {}}, Threads{4, {}}, Threads{16, {}}, Threads{16, 1}, Threads{16, 4}}) {
    for (int run = 0; run < 10; ++run) {
      sim::SimulatedThreads threads(t.processors);
      threads.fail_from = t.fail_from;
      const Staged staged = stage(c, threads);
      const std::string config = std::to_string(t.processors) + " processors, fail from " +
                                 std::to_string(t.fail_from.value_or(0)) + ", run " + std::to_string(run);
      EXPECT_EQ(staged.result, reference.result) << config;
      EXPECT_EQ(staged.left, reference.left) << config;
      EXPECT_EQ(staged.flushed, reference.flushed) << config;
      EXPECT_EQ(staged.open_handles, 0u) << config;
      if (staged.result != reference.result) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, StagingOnThreads, testing::ValuesIn(fault_cases()));

TEST(StagingThreads, ThreadsTheSystemRefusesAreDoneWithout) {
  const auto entries = client_entries();
  const Payload payload = test::payload_viewing(entries);
  struct Case {
    std::size_t fail_from;
    std::size_t started;
  };
  // This payload is staged on seven threads: the calling one and six started. A start that
  // finds no memory is refused like one that finds no thread.
  using Failure = sim::SimulatedThreads::Failure;
  for (const Failure failure : {Failure::NoThread, Failure::NoMemory}) {
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 4}, Case{7, 6}}) {
      const std::string config =
          (failure == Failure::NoMemory ? "no memory from " : "no thread from ") + std::to_string(c.fail_from);
      sim::SimulationCore core;
      sim::SimulatedFileSystem files{core};
      files.add_directory(folder);
      sim::SimulatedThreads threads(16);
      threads.fail_from = c.fail_from;
      threads.failure = failure;
      const auto total = stage_payload(files, threads, folder, payload);
      ASSERT_TRUE(total.has_value()) << config;
      EXPECT_EQ(threads.started(), c.started) << config;
      EXPECT_EQ(threads.requested(), std::min<std::size_t>(c.fail_from, 6)) << config;
      files.lose_unflushed();
      for (const StoredEntry& e : entries) {
        EXPECT_EQ(files.content(folder + u"\\" + staging_of(e.name)), e.content) << config;
      }
    }
  }
}

// The file calls of the staging as the threads make them: which thread made each call on each
// file, and whether two creates were ever in progress at once. A create waits for another one
// to begin, for a while, so that it shows whether the files are staged together.
class ThreadRecordingFiles final : public ForwardingFileSystem {
 public:
  explicit ThreadRecordingFiles(FileSystemApi& inner) : ForwardingFileSystem(inner) {}

  std::map<NativePath, std::set<std::thread::id>> threads_of_file() const { return by_file_; }
  bool creates_overlapped() const { return overlapped_; }

  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override {
    {
      std::unique_lock lock(mutex_);
      ++creating_;
      overlapped_ = overlapped_ || creating_ > 1;
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(5), [&] { return overlapped_; });
    }
    auto file = ForwardingFileSystem::create_file(path, access, share, disposition);
    const std::lock_guard lock(mutex_);
    --creating_;
    if (file) path_of_[*file] = NativePath(path.view());
    record(NativePath(path.view()));
    return file;
  }
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override {
    record_handle(file);
    return ForwardingFileSystem::write_file(file, bytes);
  }
  Win32Result<> flush_file_buffers(FileHandle file) override {
    record_handle(file);
    return ForwardingFileSystem::flush_file_buffers(file);
  }
  void close_file(FileHandle file) override {
    record_handle(file);
    ForwardingFileSystem::close_file(file);
  }
  Win32Result<> delete_file(const WideString& path) override {
    {
      const std::lock_guard lock(mutex_);
      record(NativePath(path.view()));
    }
    return ForwardingFileSystem::delete_file(path);
  }

 private:
  void record(const NativePath& path) { by_file_[path].insert(std::this_thread::get_id()); }
  void record_handle(FileHandle file) {
    const std::lock_guard lock(mutex_);
    record(path_of_.at(file));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  int creating_ = 0;
  bool overlapped_ = false;
  std::map<FileHandle, NativePath> path_of_;
  std::map<NativePath, std::set<std::thread::id>> by_file_;
};

TEST(StagingThreads, SmallFilesAreStagedTogetherEachByOneThread) {
  std::vector<StoredEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back(small("f" + std::to_string(i) + ".txt", 2'000 + 300 * i));
  entries.front().role = EntryRole::Program;
  entries.back().role = EntryRole::Uninstaller;
  sim::SimulationCore core;
  sim::SimulatedFileSystem simulated{core};
  simulated.add_directory(folder);
  ThreadRecordingFiles files(simulated);
  sim::SimulatedThreads threads(4);

  ASSERT_TRUE(stage_payload(files, threads, folder, test::payload_viewing(entries)).has_value());
  EXPECT_TRUE(files.creates_overlapped());
  EXPECT_EQ(simulated.open_handles(), 0u);
  simulated.lose_unflushed();
  std::set<std::thread::id> all;
  for (const StoredEntry& e : entries) {
    const NativePath path = folder + u"\\" + staging_of(e.name);
    EXPECT_EQ(simulated.content(path), e.content) << e.name;
    // Its delete, create, writes, flush and close.
    const auto used = files.threads_of_file().at(path);
    EXPECT_EQ(used.size(), 1u) << e.name;
    all.insert(used.begin(), used.end());
  }
  EXPECT_GT(all.size(), 1u);
}

}  // namespace
}  // namespace tessaro

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "compress_entry.h"
#include "file_content.h"
#include "payload/inflate_segments.h"
#include "payload/payload.h"
#include "payload/segment_table.h"
#include "payload/stage_payload.h"
#include "system/win32/file_system.h"
#include "system/win32/payload_resource.h"

namespace tessaro {
namespace {

// A fresh folder under the temporary folder, removed with what is left in it.
class StagingFolder : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    folder_ = std::wstring(temp) + L"tessaro-stage-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
  }
  void TearDown() override {
    for (const char* name : {"tessaro-desktop.exe", "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}) {
      DeleteFileW(path_of(std::string(name) + ".tessaro-new").c_str());
    }
    RemoveDirectoryW(folder_.c_str());
  }

  std::wstring path_of(const std::string& name) const {
    return folder_ + L"\\" + std::wstring(name.begin(), name.end());
  }
  NativePath native_folder() const { return NativePath(folder_.begin(), folder_.end()); }

  std::optional<std::string> content_of(const std::string& name) const { return file_content(path_of(name)); }

  std::wstring folder_;
  win32::Win32FileSystem files_;
};

TEST_F(StagingFolder, StagesTheEmbeddedPayloadOnTheRealFileSystem) {
  const auto payload = parse_payload(win32::embedded_payload());
  ASSERT_TRUE(payload.has_value());
  // A leftover of an earlier run is replaced.
  HANDLE leftover =
      CreateFileW(path_of("uninstall.exe.tessaro-new").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(leftover, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(leftover, "a longer leftover of an earlier run", 35, &written, nullptr);
  CloseHandle(leftover);

  const auto total = stage_payload(files_, system_threads(), native_folder(), *payload);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->total, 32u + 43u + 29u);
  EXPECT_EQ(content_of("tessaro-desktop.exe.tessaro-new"), "stand-in for the client program\n");
  EXPECT_EQ(content_of("THIRD-PARTY-NOTICES.txt.tessaro-new"), "Notices of the components\n\nzlib\nGoogleTest\n");
  EXPECT_EQ(content_of("uninstall.exe.tessaro-new"), "stand-in for the uninstaller\n");
}

TEST_F(StagingFolder, AStagingNameHeldByAnotherProgramFailsAndTheOthersAreRemoved) {
  const auto payload = parse_payload(win32::embedded_payload());
  ASSERT_TRUE(payload.has_value());
  // Held open without any sharing: it can be neither deleted nor created anew.
  HANDLE held = CreateFileW(path_of("THIRD-PARTY-NOTICES.txt.tessaro-new").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  const auto total = stage_payload(files_, system_threads(), native_folder(), *payload);
  CloseHandle(held);
  ASSERT_FALSE(total.has_value());
  EXPECT_EQ(total.error(), InstallError(IoError::os(ERROR_SHARING_VIOLATION)));
  EXPECT_EQ(content_of("tessaro-desktop.exe.tessaro-new"), std::nullopt);
  EXPECT_EQ(content_of("uninstall.exe.tessaro-new"), std::nullopt);
  EXPECT_EQ(content_of("THIRD-PARTY-NOTICES.txt.tessaro-new"), "");  // the other program's file stays
}

// Threads of the real runtime: a segmented program inflates on several of them and this thread
// writes it through the real file system.
TEST_F(StagingFolder, StagesASegmentedEntryByteForByte) {
  std::string content;
  for (int i = 0; content.size() < 3 * 1024 * 1024; ++i) content += "line " + std::to_string(i * 7919 % 100'003) + "\n";
  const auto stored = pack::compress_segmented(std::as_bytes(std::span(content)), 256 * 1024);
  ASSERT_TRUE(stored.has_value());
  const std::string uninstaller = "stand-in for the uninstaller\n";
  const auto uninstaller_stored = pack::compress_entry(std::as_bytes(std::span(uninstaller)));
  Payload payload;
  payload.entries.push_back({"tessaro-desktop.exe", *stored, stored->size(), content.size(), EntryRole::Program});
  payload.entries.push_back(
      {"uninstall.exe", *uninstaller_stored, uninstaller_stored->size(), uninstaller.size(), EntryRole::Uninstaller});

  const auto total = stage_payload(files_, system_threads(), native_folder(), payload);
  ASSERT_TRUE(total.has_value());
  EXPECT_EQ(total->total, content.size() + uninstaller.size());
  EXPECT_TRUE(content_of("tessaro-desktop.exe.tessaro-new") == content);
  EXPECT_EQ(content_of("uninstall.exe.tessaro-new"), uninstaller);
}

// The runtime's threads, as many as the setup ever starts, whatever the machine's processors.
class AllTheThreads final : public ThreadApi {
 public:
  std::thread start_thread(std::function<void()> work) override {
    return system_threads().start_thread(std::move(work));
  }
  unsigned processors() override { return 16; }
};

// The real file system, except that the second write to the program's staging file fails as
// on a full disk.
class FullDiskOnTheProgram final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override {
    auto file = ForwardingFileSystem::create_file(path, access, share, disposition);
    if (file && std::u16string_view(path.view()).ends_with(u"\\tessaro-desktop.exe.tessaro-new")) {
      const std::lock_guard lock(mutex_);
      program_ = *file;
      writes_ = 0;
    }
    return file;
  }
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override {
    {
      const std::lock_guard lock(mutex_);
      if (file == program_ && ++writes_ == 2) return std::unexpected(Win32Code{ERROR_DISK_FULL});
    }
    return ForwardingFileSystem::write_file(file, bytes);
  }

 private:
  std::mutex mutex_;
  std::optional<FileHandle> program_;
  int writes_ = 0;
};

// Ends the whole test program when a staging has not come back within its deadline: the threads
// of a hung staging can never be joined, so a failure must not wait for them.
class HangWatchdog {
 public:
  explicit HangWatchdog(std::chrono::seconds deadline) : deadline_(deadline), thread_([this] { watch(); }) {}
  ~HangWatchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }
  // A staging is about to begin.
  void starting(std::string what) {
    const std::lock_guard lock(mutex_);
    what_ = std::move(what);
    ++progress_;
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      const std::size_t seen = progress_;
      if (!changed_.wait_for(lock, deadline_, [&] { return done_ || progress_ != seen; })) {
        std::fprintf(stderr, "HANG: %s did not finish within %lld s\n", what_.c_str(),
                     static_cast<long long>(deadline_.count()));
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

  std::chrono::seconds deadline_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string what_;
  std::size_t progress_ = 0;
  bool done_ = false;
  std::thread thread_;
};

// Every way a staging ends early, again and again with the real runtime's threads: the threads
// end and the outcome is the same in every run. A run that hangs ends the program as failed.
TEST_F(StagingFolder, EveryEarlyEndFinishesInEveryRun) {
  // More segments than the buffers hold, so that threads wait for a buffer when the end comes.
  constexpr std::size_t segment = 1024 * 1024;
  std::string content;
  for (int i = 0; content.size() < 10 * segment; ++i) content += "line " + std::to_string(i * 7919 % 100'003) + "\n";
  content.resize(10 * segment);
  const auto program = pack::compress_segmented(std::as_bytes(std::span(content)), segment);
  ASSERT_TRUE(program.has_value());
  const auto table = read_segment_table(*program);
  ASSERT_TRUE(table.has_value());
  ASSERT_GT(table->table.segments.size() * segment, segment_memory_budget);
  const std::string small = "a small file\n";
  const auto small_stored = pack::compress_entry(std::as_bytes(std::span(small)));

  struct Case {
    std::string what;
    std::function<void(std::vector<std::byte>&)> damage;
    bool full_disk;
    InstallError expected;
  };
  const auto in_segment = [&](std::size_t k) {
    return [&, k](std::vector<std::byte>& stored) {
      stored[table->table.segments[k].stored_start + 10] ^= std::byte{0x10};
    };
  };
  const std::vector<Case> cases = {
      {"damage in the first segment", in_segment(0), false, BadPayload::damaged()},
      {"damage in a middle segment", in_segment(5), false, BadPayload::damaged()},
      {"damage in the last segment", in_segment(table->table.segments.size() - 1), false, BadPayload::damaged()},
      {"a wrong checksum in the table",
       [&](std::vector<std::byte>& stored) { stored[table->stream.size() + 20 * 5 + 16] ^= std::byte{0x01}; }, false,
       BadPayload::damaged()},
      {"a write fault", [](std::vector<std::byte>&) {}, true, IoError::os(ERROR_DISK_FULL)},
  };
  constexpr int rounds = 420;  // 2,100 stagings in all

  AllTheThreads threads;
  FullDiskOnTheProgram full_disk(files_);
  HangWatchdog watchdog(std::chrono::seconds(30));
  std::vector<std::vector<std::byte>> stored;
  for (const Case& c : cases) {
    stored.push_back(*program);
    c.damage(stored.back());
  }
  const auto started = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      const Case& c = cases[k];
      Payload payload;
      for (const char* name : {"a.txt", "b.txt"})
        payload.entries.push_back({name, *small_stored, small_stored->size(), small.size(), EntryRole::File});
      payload.entries.push_back(
          {"tessaro-desktop.exe", stored[k], stored[k].size(), content.size(), EntryRole::Program});
      for (const char* name : {"c.txt", "d.txt", "e.txt"})
        payload.entries.push_back({name, *small_stored, small_stored->size(), small.size(), EntryRole::File});
      payload.entries.push_back(
          {"uninstall.exe", *small_stored, small_stored->size(), small.size(), EntryRole::Uninstaller});

      watchdog.starting(c.what + ", round " + std::to_string(round));
      FileSystemApi& files = c.full_disk ? static_cast<FileSystemApi&>(full_disk) : files_;
      const auto total = stage_payload(files, threads, native_folder(), payload);
      ASSERT_FALSE(total.has_value()) << c.what << ", round " << round;
      ASSERT_EQ(total.error(), c.expected) << c.what << ", round " << round;
      for (const char* name : {"a.txt", "tessaro-desktop.exe", "e.txt", "uninstall.exe"}) {
        ASSERT_EQ(content_of(std::string(name) + ".tessaro-new"), std::nullopt) << c.what << ", round " << round;
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d stagings ended early, none hung, in %.1f s\n", rounds * static_cast<int>(cases.size()), seconds);
}

}  // namespace
}  // namespace tessaro

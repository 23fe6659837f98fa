#include "running/files_in_use.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <ostream>
#include <string>
#include <vector>

#include "simulated_file_system.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

const NativePath folder = u"C:\\Users\\Ann\\AppData\\Local\\Programs\\tessaro";

enum class FileState { Free, HeldElsewhere, Missing };

struct Probe {
  const char* name;
  FileState state;
  std::optional<std::uint32_t> open_error;  // planted on the probe's open
  bool in_use;
};

void PrintTo(const Probe& c, std::ostream* out) { *out << c.name; }

class ProbingOneFile : public testing::TestWithParam<Probe> {
 protected:
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
};

TEST_P(ProbingOneFile, ListsItOnlyForASharingOrLockViolation) {
  const Probe& c = GetParam();
  const NativePath path = folder + u"\\tessaro.exe";
  if (c.state != FileState::Missing) files.add_file(path, "MZ");
  if (c.state == FileState::HeldElsewhere) files.hold_open(path);
  if (c.open_error) core.fail_operation("create_file", path, *c.open_error);

  const std::vector<std::string> in_use = find_files_in_use(files, std::vector<NativePath>{path});

  EXPECT_EQ(in_use, c.in_use ? std::vector<std::string>{"tessaro.exe"} : std::vector<std::string>{});
  EXPECT_EQ(files.open_handles(), 0u);
  EXPECT_EQ(files.content(path), c.state == FileState::Missing ? std::nullopt : std::optional<std::string>("MZ"));
}

INSTANTIATE_TEST_SUITE_P(States, ProbingOneFile,
                         testing::Values(Probe{"Free", FileState::Free, std::nullopt, false},
                                         Probe{"HeldElsewhere", FileState::HeldElsewhere, std::nullopt, true},
                                         Probe{"LockViolation", FileState::Free, 33, true},
                                         Probe{"AccessDenied", FileState::Free, 5, false},
                                         Probe{"Missing", FileState::Missing, std::nullopt, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The arguments of every open, handed on to the simulated file system.
struct OpenRequest {
  NativePath path;
  std::uint32_t access;
  std::uint32_t share;
  std::uint32_t disposition;
  friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
};

class RecordingOpens final : public FileSystemApi {
 public:
  explicit RecordingOpens(FileSystemApi& files) : files_(files) {}

  std::vector<OpenRequest> opens;

  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override {
    opens.push_back({NativePath(path.view()), access, share, disposition});
    return files_.create_file(path, access, share, disposition);
  }
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override {
    return files_.write_file(file, bytes);
  }
  Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) override {
    return files_.read_file(file, buffer);
  }
  Win32Result<> flush_file_buffers(FileHandle file) override { return files_.flush_file_buffers(file); }
  void close_file(FileHandle file) override { files_.close_file(file); }
  Win32Result<> delete_file(const WideString& path) override { return files_.delete_file(path); }
  Win32Result<> move_file_replace(const WideString& from, const WideString& to) override {
    return files_.move_file_replace(from, to);
  }
  Win32Result<FileMetadata> query_metadata(const WideString& path) override { return files_.query_metadata(path); }
  Win32Result<> create_directory(const WideString& path) override { return files_.create_directory(path); }
  Win32Result<> remove_directory(const WideString& path) override { return files_.remove_directory(path); }
  Win32Result<NativePath> final_path_name(const WideString& path) override { return files_.final_path_name(path); }

 private:
  FileSystemApi& files_;
};

TEST(ProbingFiles, OpensEachForWritingWithFullSharingAndNamesThemInTheirOrder) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  RecordingOpens recording{files};
  const std::vector<NativePath> paths{folder + u"\\lib\\crypto.dll", folder + u"\\tessaro.exe",
                                      folder + u"\\gone.dll", folder + u"\\lib\\crypto.dll"};
  files.add_file(paths[0], "dll");
  files.add_file(paths[1], "exe");
  files.hold_open(paths[0]);
  files.hold_open(paths[1]);

  // Duplicates are probed and named again; only the file name is given, never its folder.
  EXPECT_EQ(find_files_in_use(recording, paths),
            (std::vector<std::string>{"crypto.dll", "tessaro.exe", "crypto.dll"}));
  std::vector<OpenRequest> expected;
  for (const NativePath& path : paths) {
    expected.push_back({path, 0x40000000u, 0x7u, 3u});  // GENERIC_WRITE, all sharing, OPEN_EXISTING
  }
  EXPECT_EQ(recording.opens, expected);
}

TEST(ProbingFiles, OpensAFreeFileWithoutChangingItAndClosesItAtOnce) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  const NativePath path = folder + u"\\tessaro.exe";
  files.add_file(path, "MZ");

  EXPECT_TRUE(find_files_in_use(files, std::vector<NativePath>{path}).empty());
  EXPECT_EQ(core.operations(), (std::vector<std::string>{"create_file", "close_file"}));
  EXPECT_EQ(files.content(path), "MZ");
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST(ProbingFiles, NamesAFileWithAnUnpairedSurrogateWithTheReplacementCharacter) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  const NativePath path = folder + u"\\a\xD800" u"b.dll";
  core.fail_operation("create_file", path, 32);

  EXPECT_EQ(find_files_in_use(files, std::vector<NativePath>{path}), std::vector<std::string>{"a\xEF\xBF\xBD" "b.dll"});
}

}  // namespace
}  // namespace tessaro

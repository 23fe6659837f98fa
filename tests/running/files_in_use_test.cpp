#include "running/files_in_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "files/file_retry.h"
#include "install_folder.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_threads.h"
#include "simulation_core.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

const NativePath folder = test::install_dir;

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
  sim::SimulatedProcess process{core};
};

TEST_P(ProbingOneFile, ListsItOnlyForASharingOrLockViolation) {
  const Probe& c = GetParam();
  const NativePath path = folder + u"\\tessaro.exe";
  if (c.state != FileState::Missing) files.add_file(path, "MZ");
  if (c.state == FileState::HeldElsewhere) files.hold_open(path);
  if (c.open_error) core.fail_operation(sim::Operation::create_file, path, *c.open_error);

  const std::vector<NativePath> in_use = find_files_in_use(files, process, std::vector<NativePath>{path});

  EXPECT_EQ(in_use, c.in_use ? std::vector<NativePath>{path} : std::vector<NativePath>{});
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

TEST(ProbingFiles, OpensEachForWritingWithFullSharingAndNamesThemInTheirOrder) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess process{core};
  sim::SimulatedThreads one_processor;
  const std::vector<NativePath> paths{folder + u"\\lib\\crypto.dll", folder + u"\\tessaro.exe", folder + u"\\gone.dll",
                                      folder + u"\\lib\\crypto.dll"};
  files.add_file(paths[0], "dll");
  files.add_file(paths[1], "exe");
  files.hold_open(paths[0]);
  files.hold_open(paths[1]);

  // Duplicates are probed and named again.
  EXPECT_EQ(find_files_in_use(files, process, paths, no_run_log(), one_processor),
            (std::vector<NativePath>{paths[0], paths[1], paths[3]}));
  const auto request = [](const NativePath& path) {
    return sim::SimulatedFileSystem::OpenRequest{path, 0x40000000u, 0x7u,
                                                 3u};  // GENERIC_WRITE, all sharing, OPEN_EXISTING
  };
  // Every file is tried once; then the first held one again until the patience is spent, which
  // leaves the other held ones with their one try.
  const std::vector<sim::SimulatedFileSystem::OpenRequest>& opens = files.opens();
  ASSERT_GT(opens.size(), paths.size());
  for (std::size_t i = 0; i < opens.size(); ++i) {
    EXPECT_EQ(opens[i], request(paths[i < paths.size() ? i : 0])) << i;
  }
  EXPECT_EQ(process.slept_milliseconds(), file_retry_patience_milliseconds);
}

// Several threads make the first opens; the answer is the same.
TEST(ProbingFiles, OnSeveralThreadsNamesTheHeldFilesInTheirOrder) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess process{core};
  sim::SimulatedThreads four_processors{4};
  std::vector<NativePath> paths;
  std::vector<NativePath> held;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "part" + std::to_string(i) + ".dll";
    paths.push_back(join_path(folder, name));
    files.add_file(paths.back(), "dll");
    if (i % 7 == 3) {
      files.hold_open(paths.back());
      held.push_back(paths.back());
    }
  }
  EXPECT_EQ(find_files_in_use(files, process, paths, no_run_log(), four_processors), held);
  EXPECT_EQ(four_processors.started(), 3u);
}

// A scanner holds a file for a moment: the probe waits for it on the virtual clock, with
// pauses that grow, and does not count it.
struct HeldFor {
  std::optional<std::uint64_t> milliseconds;  // none: for ever
  bool in_use;
  std::uint32_t slept;
};

void PrintTo(const HeldFor& c, std::ostream* out) {
  *out << (c.milliseconds ? std::to_string(*c.milliseconds) + " ms" : std::string("for ever"));
}

class ProbingAFileHeldForAWhile : public testing::TestWithParam<HeldFor> {};

TEST_P(ProbingAFileHeldForAWhile, WaitsWhileThePatienceLasts) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess process{core};
  const NativePath path = folder + u"\\tessaro.exe";
  files.add_file(path, "MZ");
  files.hold_open(path, GetParam().milliseconds);

  const auto in_use = find_files_in_use(files, process, std::vector<NativePath>{path});

  EXPECT_EQ(in_use.empty(), !GetParam().in_use);
  EXPECT_EQ(process.slept_milliseconds(), GetParam().slept);
  EXPECT_EQ(files.open_handles(), 0u);
}

// Pauses of 10, 20, 40, 80, 160, 320, then 500 ms each.
INSTANTIATE_TEST_SUITE_P(Holds, ProbingAFileHeldForAWhile,
                         testing::Values(HeldFor{0, false, 0}, HeldFor{10, false, 10}, HeldFor{11, false, 30},
                                         HeldFor{2000, false, 2130}, HeldFor{3999, false, 4000},
                                         HeldFor{std::nullopt, true, 4000}));

TEST(ProbingFiles, OpensAFreeFileWithoutChangingItAndClosesItAtOnce) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  const NativePath path = folder + u"\\tessaro.exe";
  files.add_file(path, "MZ");

  sim::SimulatedProcess process{core};
  EXPECT_TRUE(find_files_in_use(files, process, std::vector<NativePath>{path}).empty());
  EXPECT_EQ(core.operations(), (std::vector<std::string>{"create_file", "close_file"}));
  EXPECT_EQ(files.content(path), "MZ");
  EXPECT_EQ(files.open_handles(), 0u);
}

// The path comes back unit for unit, unpaired surrogate and all: only a message makes it text.
TEST(ProbingFiles, NamesAFileWithAnUnpairedSurrogateAsTheSystemNamesIt) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  const NativePath path = folder +
                          u"\\a\xD800"
                          u"b.dll";
  sim::SimulatedProcess process{core};
  core.fail_operation(sim::Operation::create_file, path, 32);

  EXPECT_EQ(find_files_in_use(files, process, std::vector<NativePath>{path}), std::vector<NativePath>{path});
}

}  // namespace
}  // namespace tessaro

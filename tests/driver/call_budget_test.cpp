// What each file of the payload costs in calls to the system: a fixed number per file in every
// kind of run, however many files there are. Counted as the difference between a client of few
// and of many files, so the fixed cost of a run (registry, shortcut, manifest) drops out; a
// probe per name, or a listing per file, shows up as a higher figure at once.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "setup_world.h"

namespace tessaro::test {
namespace {

// Files per folder of a client in folders.
constexpr std::size_t files_per_folder = 8;
// One file in this many has changed in the partial update. The cost of a further file is
// measured between clients of 8, 40 and 80 files, so the share must come out whole at each of
// them: one in eight is the share nearest a tenth that does.
constexpr std::size_t changed_share = 8;

// The program, `count` further files and the uninstaller; each content names the tag. In
// folders, the files lie eight to a folder, in folders of two levels.
std::vector<PayloadFile> client_of(std::size_t count, std::string_view tag, bool in_folders = false) {
  std::vector<PayloadFile> files{{program_role, "tessaro-desktop.exe", "program " + std::string(tag)}};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string folder = "plugins/set-" + std::to_string(i / files_per_folder) + "/";
    const std::string name = (in_folders ? folder : "") + "part-" + std::to_string(i) + ".dat";
    files.push_back({file_role, name, name + " " + std::string(tag)});
  }
  files.push_back({uninstaller_role, "uninstall.exe", "uninstaller " + std::string(tag)});
  return files;
}

// An earlier release of a client of `count` files: a quarter of the names are not in the new
// one, and every file it shares with it has other content.
std::vector<PayloadFile> earlier_client_of(std::size_t count) {
  std::vector<PayloadFile> files = client_of(count, "old");
  for (std::size_t i = 0; i < count / 4; ++i) {
    const std::string name = "dropped-" + std::to_string(i) + ".dat";
    files.push_back({file_role, name, name});
  }
  return files;
}

// An earlier release of a client of `count` files with the same names, in which one file in
// eight (the program among them) holds other bytes from its start; the rest are as the new one
// has them.
std::vector<PayloadFile> partly_changed_client_of(std::size_t count) {
  std::vector<PayloadFile> files = client_of(count, "new");
  for (std::size_t i = 0; i < files.size(); i += changed_share) files[i].content.insert(0, "before ");
  return files;
}

Install quiet_install() { return Install{.quiet = true, .launch = false}; }

// Where the further files lie: beside the program, or eight to a folder in folders of two levels.
enum class Layout { Flat, InFolders };
// What stands before the counted run.
enum class Before { Nothing, TheSameRelease, AnEarlierRelease, APartlyChangedRelease };
// The counted run: the setup's install, or the installed uninstaller's uninstall.
enum class Counted { Install, Uninstall };

struct BudgetCase {
  std::string run;
  Layout layout;
  Before before;
  Counted counted;
  double calls_per_file;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.run; }

// The calls of the counted run of the case, for a client of `count` files.
std::size_t calls_of(const BudgetCase& c, std::size_t count) {
  sim::SimulatedWindows world;
  const Bytes payload = payload_of(client_of(count, "new", c.layout == Layout::InFolders));
  switch (c.before) {
    case Before::Nothing: break;
    case Before::TheSameRelease: EXPECT_EQ(run(world, quiet_install(), payload), 0); break;
    case Before::AnEarlierRelease: {
      const std::vector<PayloadFile> earlier = earlier_client_of(count);
      plant_installation(world, manifest_for("0.9.0", earlier), earlier);
      break;
    }
    case Before::APartlyChangedRelease: {
      const std::vector<PayloadFile> earlier = partly_changed_client_of(count);
      plant_installation(world, manifest_for("0.9.0", earlier), earlier);
      break;
    }
  }
  if (c.counted == Counted::Uninstall) world.process.module_path = installed("uninstall.exe");
  const std::size_t before = world.core.calls().size();
  if (c.counted == Counted::Uninstall) {
    EXPECT_EQ(run(world, tessaro::Uninstall{.quiet = true}, Bytes{}), 0);
  } else {
    EXPECT_EQ(run(world, quiet_install(), payload), 0);
  }
  return world.core.calls().size() - before;
}

class CallBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(CallBudget, EachFileCostsAFixedNumberOfCalls) {
  const BudgetCase& c = GetParam();
  SCOPED_TRACE(c.run);
  constexpr std::size_t few = 8;
  constexpr std::size_t many = 40;
  const std::size_t for_few = calls_of(c, few);
  const std::size_t for_many = calls_of(c, many);
  const std::size_t for_twice_many = calls_of(c, 2 * many);
  // The same cost for each further file, whether there are few or many already.
  EXPECT_EQ((for_many - for_few) * (2 * many - many), (for_twice_many - for_many) * (many - few));
  const double per_file = static_cast<double>(for_twice_many - for_many) / many;
  EXPECT_LE(per_file, c.calls_per_file) << c.run;
  std::printf("%s: %.2f calls per file\n", c.run.c_str(), per_file);
}

// first install: create, write, flush and close the staging file, rename it into place;
// reinstall (every file's bytes the same): open, read to its end and close the installed file,
// which stays, and nothing renamed, created, flushed or deleted; update (every file's bytes
// changed): that comparison, then staging as on a first install, the move aside and the
// deletion of the backup, and each dropped file (one for every four kept) one deletion; update
// of a few (one file in eight changed): seven files at the reinstall's cost, one at the
// update's; uninstall: the open that marks each file for deletion and the close that deletes
// it, once every file is marked. In folders, each folder of eight files adds one call: its
// creation; the listing of it on a reinstall; its listing and its removal on the uninstall.
// Each file that is there before an install's rename or deletion, or its comparison, costs one
// call more: the question where its name leads, which finds a symbolic link that the listing
// shows as a plain file (as Wine does); a comparison asks it of the handle it reads through, the
// uninstall with the open that marks, so neither opens the file twice.
constexpr double unchanged_file = 5;
constexpr double changed_file = 11;
INSTANTIATE_TEST_SUITE_P(
    Runs, CallBudget,
    testing::Values(BudgetCase{"first install", Layout::Flat, Before::Nothing, Counted::Install, 5},
                    BudgetCase{"reinstall", Layout::Flat, Before::TheSameRelease, Counted::Install, unchanged_file},
                    BudgetCase{"update", Layout::Flat, Before::AnEarlierRelease, Counted::Install, changed_file + 0.5},
                    BudgetCase{"update of a few", Layout::Flat, Before::APartlyChangedRelease, Counted::Install,
                               ((changed_share - 1) * unchanged_file + changed_file) / changed_share},
                    BudgetCase{"uninstall", Layout::Flat, Before::TheSameRelease, Counted::Uninstall, 2},
                    BudgetCase{"first install in folders", Layout::InFolders, Before::Nothing, Counted::Install, 5.125},
                    BudgetCase{"reinstall in folders", Layout::InFolders, Before::TheSameRelease, Counted::Install,
                               unchanged_file + 0.125},
                    BudgetCase{"uninstall in folders", Layout::InFolders, Before::TheSameRelease, Counted::Uninstall,
                               2.25}),
    [](const auto& test) {
      std::string name = test.param.run;
      std::erase(name, ' ');
      return name;
    });

}  // namespace
}  // namespace tessaro::test

// A client whose files lie in folders, installed, updated and uninstalled through run_setup on
// the simulated Windows: the exact files and folders each run leaves, and what is not ours.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "setup_world.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

// Everything below the install folder, relative to it: folders end with "\", files show
// their content after "=".
std::vector<std::string> tree(const sim::SimulatedWindows& world) {
  const sim::WorldState state = world.state();
  const std::string prefix = install_dir_text + "\\";
  std::vector<std::string> found;
  for (const std::string& folder : state.folders) {
    if (folder.starts_with(prefix)) found.push_back(folder.substr(prefix.size()) + "\\");
  }
  for (const auto& [path, content] : state.files) {
    if (path.starts_with(prefix) && !path.ends_with("tessaro-install.txt")) {
      found.push_back(path.substr(prefix.size()) + "=" + content);
    }
  }
  std::ranges::sort(found);
  return found;
}

std::string manifest(const sim::SimulatedWindows& world) {
  return world.files.content(installed("tessaro-install.txt")).value_or("<none>");
}

const std::vector<std::string> new_tree{
    "locales\\",
    "locales\\en.pak=locales/en.pak new",
    "plugins\\",
    "plugins\\de.pak=plugins/de.pak new",
    "plugins\\sftp-plugin.dll=plugins/sftp-plugin.dll new",
    "plugins\\x64\\",
    "plugins\\x64\\agent.dll=plugins/x64/agent.dll new",
    "resources\\",
    "resources\\icons\\",
    "resources\\icons\\app.ico=resources/icons/app.ico new",
    "tessaro-desktop.exe=tessaro-desktop.exe new",
    "themes\\",
    "themes\\dark.css=themes/dark.css new",
    "uninstall.exe=uninstall.exe new",
};

const std::string new_manifest = manifest_comment +
                                 "version 1.0.0-beta.1\n"
                                 "program tessaro-desktop.exe\n"
                                 "file plugins/sftp-plugin.dll\n"
                                 "file plugins/x64/agent.dll\n"
                                 "file plugins/de.pak\n"
                                 "file locales/en.pak\n"
                                 "file resources/icons/app.ico\n"
                                 "file themes/dark.css\n"
                                 "uninstaller uninstall.exe\n"
                                 "folder plugins\n"
                                 "folder plugins/x64\n"
                                 "folder locales\n"
                                 "folder resources\n"
                                 "folder resources/icons\n"
                                 "folder themes\n"
                                 "shortcut Tessaro.lnk\n";

TEST(NestedPayload, FirstInstallMakesTheFoldersAndNamesThem) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0) << world.process.standard_error();
  EXPECT_EQ(tree(world), new_tree);
  EXPECT_EQ(manifest(world), new_manifest);
}

TEST(NestedPayload, OlderInstallNamesItsFoldersInItsSpelling) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  EXPECT_EQ(manifest(world),
            manifest_for("1.0.0-beta.1", older_nested_release_files(), "Tessaro.lnk", older_nested_folders()));
}

// A folder added (themes), one dropped (legacy), de.pak moved from locales to plugins, and
// Resources/icons spelled resources/icons: the result is what a first install leaves.
TEST(NestedPayload, UpdateLeavesWhatAFirstInstallLeaves) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0) << world.process.standard_error();
  EXPECT_EQ(tree(world), new_tree);
  EXPECT_EQ(manifest(world), new_manifest);
}

TEST(NestedPayload, UpdateKeepsADroppedFolderThatHoldsAFileOfTheUsersAndStillNamesIt) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  world.files.add_file(installed("legacy\\notes.txt"), "mine");
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  std::vector<std::string> expected = new_tree;
  expected.insert(expected.begin(), {"legacy\\", "legacy\\notes.txt=mine"});
  EXPECT_EQ(tree(world), expected);
  std::string expected_manifest = new_manifest;
  expected_manifest.insert(expected_manifest.find("shortcut "), "folder legacy\n");
  EXPECT_EQ(manifest(world), expected_manifest);

  // Once the user's file is gone, the next update removes the folder.
  ASSERT_TRUE(world.files.delete_file(to_wide(installed("legacy\\notes.txt"))));
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  EXPECT_EQ(tree(world), new_tree);
  EXPECT_EQ(manifest(world), new_manifest);
}

TEST(NestedPayload, UninstallRemovesEveryFileAndFolder) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  ASSERT_EQ(quiet_uninstall(world), 0) << world.process.standard_error();
  EXPECT_FALSE(world.files.exists(install_dir));
}

TEST(NestedPayload, UninstallKeepsAFileOfTheUsersWithTheFoldersAroundItAndSucceeds) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  world.files.add_file(installed("plugins\\x64\\my-plugin.cfg"), "mine");
  ASSERT_EQ(quiet_uninstall(world), 0) << world.process.standard_error();
  EXPECT_EQ(tree(world), (std::vector<std::string>{"plugins\\", "plugins\\x64\\", "plugins\\x64\\my-plugin.cfg=mine"}));
  EXPECT_FALSE(world.files.exists(installed("tessaro-install.txt")));
  EXPECT_EQ(stderr_lines(world).size(), 1u);
}

// The user replaced one of our folders by a file of that name: it is not ours to delete.
TEST(NestedPayload, UninstallKeepsAFileWhereOurFolderWas) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  ASSERT_TRUE(world.files.delete_file(to_wide(installed("themes\\dark.css"))));
  ASSERT_TRUE(world.files.remove_directory(to_wide(installed("themes"))));
  world.files.add_file(installed("themes"), "mine");
  ASSERT_EQ(quiet_uninstall(world), 0) << world.process.standard_error();
  EXPECT_EQ(tree(world), std::vector<std::string>{"themes=mine"});
}

// A folder the user made before the first install holds our files but is not ours: the
// manifest does not name it, and the uninstall leaves it with what the user put there.
TEST(NestedPayload, AFolderThatWasThereBeforeIsNotOurs) {
  sim::SimulatedWindows world;
  world.files.add_file(installed("plugins\\readme.txt"), "mine");
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  std::string expected_manifest = new_manifest;
  expected_manifest.erase(expected_manifest.find("folder plugins\n"), std::string("folder plugins\n").size());
  EXPECT_EQ(manifest(world), expected_manifest);
  ASSERT_EQ(quiet_uninstall(world), 0);
  EXPECT_EQ(tree(world), (std::vector<std::string>{"plugins\\", "plugins\\readme.txt=mine"}));
}

const NativePath elsewhere = u"C:\\Users\\Ann\\Documents\\themes";

// A link where one of our folders belongs: refused before anything changes, naming it; what it
// points to stays as it was.
TEST(NestedPayload, ALinkWhereOurFolderBelongsIsRefused) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  world.files.add_file(join_path(elsewhere, "dark.css"), "the user's own");
  world.files.add_link(installed("themes"), elsewhere, true);
  const sim::WorldState before = world.state();
  world.process.module_path = setup_path;
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(nested_release_files("new"))), 1);
  EXPECT_EQ(stderr_lines(world),
            std::vector<std::string>{"Tessaro could not be installed: link " + from_wide_lossy(installed("themes")) +
                                     " stands where a folder of the installation belongs"});
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

// One of our folders became a link: the uninstall never walks through it nor removes it, and
// removes the rest.
TEST(NestedPayload, UninstallLeavesALinkWhereOurFolderWasWithWhatItPointsTo) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, nested_release_files("new")), 0);
  ASSERT_TRUE(world.files.delete_file(to_wide(installed("themes\\dark.css"))));
  ASSERT_TRUE(world.files.remove_directory(to_wide(installed("themes"))));
  world.files.add_file(join_path(elsewhere, "dark.css"), "the user's own");
  world.files.add_link(installed("themes"), elsewhere, true);
  ASSERT_EQ(quiet_uninstall(world), 0) << world.process.standard_error();
  EXPECT_EQ(world.files.link_target(installed("themes")), elsewhere);
  EXPECT_EQ(world.files.content(join_path(elsewhere, "dark.css")), "the user's own");
  EXPECT_FALSE(world.files.exists(installed("tessaro-desktop.exe")));
  EXPECT_FALSE(world.files.exists(installed("plugins")));
}

struct NotAFolderCase {
  std::string label;
  bool update;
  std::string path;   // where the file is put
  std::string named;  // the folder the message names, as the payload spells it
};

void PrintTo(const NotAFolderCase& c, std::ostream* out) { *out << c.label; }

class NotAFolderAt : public testing::TestWithParam<NotAFolderCase> {};

// A file where one of our folders belongs: refused before anything changes, naming it.
TEST_P(NotAFolderAt, IsRefusedBeforeAnythingChanges) {
  sim::SimulatedWindows world;
  if (GetParam().update) {
    ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  }
  world.files.add_file(installed(GetParam().path), "a file of the user's");
  const sim::WorldState before = world.state();
  world.process.module_path = setup_path;
  const int code = run(world, Install{.quiet = true, .launch = false}, payload_of(nested_release_files("new")));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(stderr_lines(world),
            std::vector<std::string>{"Tessaro could not be installed: " + from_wide_lossy(installed(GetParam().named)) +
                                     " is not a folder, but a folder of the installation belongs "
                                     "there"});
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.restart_manager.sessions_started(), 0u);
}

INSTANTIATE_TEST_SUITE_P(NestedPayload, NotAFolderAt,
                         testing::Values(NotAFolderCase{"UpdateAddingAFolder", true, "themes", "themes"},
                                         NotAFolderCase{"FirstInstallInAFolderOfTheUsers", false, "plugins\\X64",
                                                        "plugins\\x64"}),
                         [](const auto& test) { return test.param.label; });

const std::vector<std::string> docs_folders = docs_as_folder_folders();

// What a first install of the files leaves: the tree and the manifest.
std::pair<std::vector<std::string>, std::string> fresh_install_of(const std::vector<PayloadFile>& files) {
  sim::SimulatedWindows world;
  EXPECT_EQ(quiet_install(world, files), 0);
  return {tree(world), manifest(world)};
}

// An installation of the files as an older version that made the folders.
void install_older(sim::SimulatedWindows& world, const std::vector<PayloadFile>& files,
                   const std::vector<std::string>& folders) {
  run(world, Install{.quiet = true, .launch = false}, payload_of(files));
  world.files.add_file(installed("tessaro-install.txt"), manifest_for("1.0.0-alpha", files, "Tessaro.lnk", folders));
}

struct Transition {
  const char* name;
  std::vector<PayloadFile> before;
  std::vector<std::string> folders_before;
  std::vector<PayloadFile> after;
};

void PrintTo(const Transition& t, std::ostream* out) { *out << t.name; }

class OwnObjectInTheWay : public testing::TestWithParam<Transition> {};

// Where the old installation's own file or folder stands in the way of the new release's folder
// or file, the update moves it aside with the swap and leaves what a first install leaves.
TEST_P(OwnObjectInTheWay, IsReplacedByTheUpdate) {
  const Transition& t = GetParam();
  sim::SimulatedWindows world;
  install_older(world, t.before, t.folders_before);
  ASSERT_EQ(quiet_install(world, t.after), 0) << world.process.standard_error();
  const auto [fresh_tree, fresh_manifest] = fresh_install_of(t.after);
  EXPECT_EQ(tree(world), fresh_tree);
  EXPECT_EQ(manifest(world), fresh_manifest);
}

// When the swap fails, what stood at the name is back, file or folder, and the manifest as it
// was: the next run finds the old installation as it left it.
TEST_P(OwnObjectInTheWay, AFailedSwapPutsItBack) {
  const Transition& t = GetParam();
  sim::SimulatedWindows world;
  install_older(world, t.before, t.folders_before);
  const sim::WorldState before = world.state();
  world.core.fail_operation(sim::Operation::move_file, u"uninstall.exe.tessaro-new", win32_error::access_denied);
  EXPECT_EQ(quiet_install(world, t.after), 1);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

INSTANTIATE_TEST_SUITE_P(Update, OwnObjectInTheWay,
                         testing::Values(Transition{"FileToFolder", docs_as_file("old"), {}, docs_as_folder("new")},
                                         Transition{"FolderToFile", docs_as_folder("old"), docs_folders,
                                                    docs_as_file("new")}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the old manifest does not name is not moved: a file of the user's where the new release
// has a folder, and a folder of ours that holds a file of the user's where it has a file, refuse
// the update before anything changes, as a foreign folder does.
TEST(NestedPayload, ForeignObjectsInTheWayStillRefuse) {
  struct Case {
    const char* name;
    std::vector<PayloadFile> before;
    std::vector<std::string> folders_before;
    std::function<void(sim::SimulatedWindows&)> plant;
    std::vector<PayloadFile> after;
    std::string refusal;
  };
  const std::string docs = from_wide_lossy(installed("docs"));
  const Case cases[] = {
      {"a file of the user's",
       release_files("old"),
       {},
       [](sim::SimulatedWindows& world) { world.files.add_file(installed("docs"), "mine"); },
       docs_as_folder("new"),
       docs + " is not a folder, but a folder of the installation belongs there"},
      {"our folder with the user's file", docs_as_folder("old"), docs_folders,
       [](sim::SimulatedWindows& world) { world.files.add_file(installed("docs\\guide\\mine.txt"), "mine"); },
       docs_as_file("new"), "folder " + docs + " stands where a file of the installation belongs"},
      {"a folder of the user's in ours", docs_as_folder("old"), docs_folders,
       [](sim::SimulatedWindows& world) { world.files.add_directory(installed("docs\\mine")); }, docs_as_file("new"),
       "folder " + docs + " stands where a file of the installation belongs"},
      {"a folder the manifest does not name",
       docs_as_folder("old"),
       {},
       [](sim::SimulatedWindows&) {},
       docs_as_file("new"),
       "folder " + docs + " stands where a file of the installation belongs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    install_older(world, c.before, c.folders_before);
    c.plant(world);
    const sim::WorldState before = world.state();
    EXPECT_EQ(quiet_install(world, c.after), 1);
    EXPECT_EQ(stderr_lines(world), std::vector<std::string>{"Tessaro could not be installed: " + c.refusal});
    EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  }
}

}  // namespace
}  // namespace tessaro::test

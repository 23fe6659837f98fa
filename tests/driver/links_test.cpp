// Links (symbolic links, junctions) inside the installation are not the setup's: an install
// refuses one at any name it would create, replace or delete, before anything changes, and
// names it; an update's cleanup and the uninstall leave it and what it points to alone and
// finish the rest. Wine shows a host symbolic link to a file as a plain file, so every case
// runs with the link's attribute reported and without.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "product.h"
#include "setup_world.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

const NativePath precious = u"C:\\Users\\Ann\\Documents\\precious.txt";
const NativePath elsewhere = u"C:\\Users\\Ann\\Documents\\elsewhere";
const std::string entry_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop";
const std::string url_key = "Software\\Classes\\tessaro";

std::string refused(const NativePath& path, bool folder) {
  return "Tessaro could not be installed: link " + from_wide_lossy(path) +
         (folder ? " stands where the install folder belongs\n" : " stands where a file of the installation belongs\n");
}

struct InstallLink {
  const char* name;
  bool installed_before;
  NativePath link;
};

void PrintTo(const InstallLink& c, std::ostream* out) { *out << c.name; }

class LinkAtAnInstallName : public testing::TestWithParam<InstallLink> {};

TEST_P(LinkAtAnInstallName, IsRefusedBeforeAnythingChanges) {
  const InstallLink& c = GetParam();
  const auto old_files = release_files("old");
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "attribute reported" : "shown as a plain file");
    sim::SimulatedWindows world;
    world.files.add_file(precious, "the user's own");
    if (c.installed_before) plant_installation(world, manifest_for("0.9.0", old_files), old_files);
    world.files.add_link(c.link, precious, false, reported);
    const sim::WorldState before = world.state();
    EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 1);
    EXPECT_EQ(world.process.standard_error(), refused(c.link, false));
    EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  }
}

INSTANTIATE_TEST_SUITE_P(Install, LinkAtAnInstallName,
                         testing::Values(InstallLink{"EntryInAFirstInstall", false, installed("lib.dll")},
                                         InstallLink{"EntryInAnUpdate", true, installed("lib.dll")},
                                         InstallLink{"StagingName", true, installed("uninstall.exe.tessaro-new")},
                                         InstallLink{"BackupName", true, installed("lib.dll.tessaro-old")},
                                         InstallLink{"Manifest", false, installed("tessaro-install.txt")},
                                         InstallLink{"ManifestInAnUpdate", true, installed("tessaro-install.txt")}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Links, AnInstallFolderThatIsALinkIsRefused) {
  sim::SimulatedWindows world;
  world.files.add_directory(elsewhere);
  world.files.add_link(install_dir, elsewhere, true);
  const sim::WorldState before = world.state();
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 1);
  EXPECT_EQ(world.process.standard_error(), refused(install_dir, true));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

// A file of the installation that does not open to be compared (here: access denied to the read)
// is still asked where it leads, by its name, before anything is replaced.
TEST(Links, AFileThatDoesNotOpenToBeComparedIsStillAskedWhereItLeads) {
  sim::SimulatedWindows world;
  world.files.add_file(precious, "the user's own");
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  world.files.add_link(installed("lib.dll"), precious, false, false);
  world.core.fail_operation(sim::Operation::create_file, u"lib.dll", 5, 1);
  const sim::WorldState before = world.state();
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 1);
  EXPECT_EQ(world.process.standard_error(), refused(installed("lib.dll"), false));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

// An old entry that the new version drops, now a link: the update leaves it and forgets it.
TEST(Links, TheUpdatesCleanupLeavesALinkAndWhatItPointsTo) {
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "attribute reported" : "shown as a plain file");
    sim::SimulatedWindows world;
    world.files.add_file(precious, "the user's own");
    auto old_files = release_files("old");
    old_files.push_back({file_role, "old.dll", "old.dll old"});
    plant_installation(world, manifest_for("0.9.0", old_files), old_files);
    world.files.add_link(installed("old.dll"), precious, false, reported);
    world.files.add_link(installed("old.dll.tessaro-old"), precious, false, reported);
    EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 0);
    EXPECT_EQ(world.files.content(precious), "the user's own");
    EXPECT_EQ(world.files.link_target(installed("old.dll")), precious);
    EXPECT_EQ(world.files.link_target(installed("old.dll.tessaro-old")), precious);
    EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for(SETUP_VERSION, release_files("new")));
  }
}

struct UninstallLink {
  const char* name;
  NativePath link;
};

void PrintTo(const UninstallLink& c, std::ostream* out) { *out << c.name; }

class LinkInAnUninstall : public testing::TestWithParam<UninstallLink> {};

TEST_P(LinkInAnUninstall, StaysWithItsTargetAndTheRestGoes) {
  const UninstallLink& c = GetParam();
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "attribute reported" : "shown as a plain file");
    sim::SimulatedWindows world;
    install_then_start_uninstaller(world, payload_of(release_files("new")));
    const std::string manifest = *world.files.content(installed("tessaro-install.txt"));
    world.files.add_file(precious, manifest);
    world.files.add_link(c.link, precious, false, reported);
    EXPECT_EQ(run(world, Uninstall{.quiet = true}, Bytes{}), 0);
    EXPECT_EQ(world.files.content(precious), manifest);
    EXPECT_EQ(world.files.link_target(c.link), precious);
    EXPECT_EQ(world.files.list(install_dir), std::vector<NativePath>{*final_component(c.link)});
    EXPECT_FALSE(world.files.exists(shortcut_path()));
    EXPECT_FALSE(world.registry.key_exists(entry_key));
    EXPECT_FALSE(world.registry.key_exists(url_key));
  }
}

INSTANTIATE_TEST_SUITE_P(Uninstall, LinkInAnUninstall,
                         testing::Values(UninstallLink{"Entry", installed("lib.dll")},
                                         UninstallLink{"BackupName", installed("lib.dll.tessaro-old")},
                                         UninstallLink{"StagingName", installed("tessaro-desktop.exe.tessaro-new")},
                                         UninstallLink{"Manifest", installed("tessaro-install.txt")}),
                         [](const auto& test) { return std::string(test.param.name); });

// The whole install folder a link (a junction to another drive, say): nothing in it or of it is
// touched, only the shortcut and the registrations go.
TEST(Links, AnUninstallFromAFolderThatIsALinkTouchesNoFile) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  // The same files, now reached through a link where the folder was.
  std::map<NativePath, std::string> files;
  for (const NativePath& name : world.files.list(install_dir))
    files[name] = *world.files.content(join_path(install_dir, name));
  for (const auto& [name, content] : files)
    ASSERT_TRUE(world.files.delete_file(WideString(join_path(install_dir, name))));
  ASSERT_TRUE(world.files.remove_directory(WideString(install_dir)));
  world.files.add_directory(elsewhere);
  world.files.add_link(install_dir, elsewhere, true);
  for (const auto& [name, content] : files) world.files.add_file(join_path(install_dir, name), content);
  const std::vector<NativePath> before = world.files.list(install_dir);

  EXPECT_EQ(run(world, Uninstall{.quiet = true}, Bytes{}), 0);
  EXPECT_EQ(world.files.list(install_dir), before);
  EXPECT_EQ(world.files.link_target(install_dir), elsewhere);
  EXPECT_FALSE(world.files.exists(shortcut_path()));
  EXPECT_FALSE(world.registry.key_exists(entry_key));
}

}  // namespace
}  // namespace tessaro::test

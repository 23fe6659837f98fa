// A Start-menu programs folder that profile cleaners or roaming profiles removed: the install
// creates it again, the uninstall finds no shortcut there and goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "product.h"
#include "setup_world.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

enum class Run { FirstInstall, Update, Uninstall };

struct MissingFolderCase {
  std::string name;
  Run run;
  HResult shell_answer;  // what the shell says of the missing folder when not asked to create it
};

void PrintTo(const MissingFolderCase& c, std::ostream* out) { *out << c.name; }

class MissingStartMenuFolder : public testing::TestWithParam<MissingFolderCase> {};

void remove_start_menu_folder(sim::SimulatedWindows& world) {
  (void)world.files.delete_file(WideString(shortcut_path()));
  ASSERT_TRUE(world.files.remove_directory(WideString(programs_dir)));
}

TEST_P(MissingStartMenuFolder, NeverBlocksTheRun) {
  const MissingFolderCase& c = GetParam();
  sim::SimulatedWindows world;
  world.shell.missing_folder_result = c.shell_answer;
  const Bytes payload = payload_of(release_files("new"));
  const auto old_files = release_files("old");
  if (c.run == Run::Update) plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  if (c.run == Run::Uninstall) install_then_start_uninstaller(world, payload);
  remove_start_menu_folder(world);

  if (c.run == Run::Uninstall) {
    EXPECT_EQ(run(world, Uninstall{.quiet = true}, Bytes{}), 0);
    EXPECT_FALSE(world.files.exists(install_dir));
    EXPECT_FALSE(world.files.exists(programs_dir)) << "the uninstall made the folder again";
    for (const std::string& key : sim::setup_registry_keys()) EXPECT_FALSE(world.registry.key_exists(key)) << key;
  } else {
    EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload), 0);
    EXPECT_EQ(world.files.list(programs_dir), std::vector<NativePath>{u"Tessaro.lnk"});
    EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for(SETUP_VERSION, release_files("new")));
  }
  EXPECT_EQ(world.process.standard_error().find("could not"), std::string::npos) << world.process.standard_error();
}

INSTANTIATE_TEST_SUITE_P(
    StartMenu, MissingStartMenuFolder,
    testing::Values(MissingFolderCase{"FirstInstallWindows", Run::FirstInstall, hresult::file_not_found},
                    MissingFolderCase{"FirstInstallWine", Run::FirstInstall, hresult::path_not_found},
                    MissingFolderCase{"UpdateWindows", Run::Update, hresult::file_not_found},
                    MissingFolderCase{"UpdateWine", Run::Update, hresult::path_not_found},
                    MissingFolderCase{"UninstallWindows", Run::Uninstall, hresult::file_not_found},
                    MissingFolderCase{"UninstallWine", Run::Uninstall, hresult::path_not_found}),
    [](const auto& test) { return test.param.name; });

// Any other failure of the lookup is still the uninstall's failure: it may hide a shortcut.
TEST(MissingStartMenuFolderUninstall, AnotherShellFailureStillStopsIt) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  world.shell.set_folder(known_folder::programs, static_cast<HResult>(0x80070005u));
  EXPECT_EQ(run(world, Uninstall{.quiet = true}, Bytes{}), 1);
  EXPECT_TRUE(world.process.standard_error().starts_with("Tessaro could not be removed completely: "));
  EXPECT_TRUE(world.process.standard_error().ends_with("(os error -2147024891)\n")) << world.process.standard_error();
  EXPECT_TRUE(world.files.exists(installed("tessaro-install.txt")));
}

// A program whose path is too long for a link (as under a profile folder of a long name): the
// shell saves a link that leads nowhere, and the run says so instead of succeeding, and removes it.
TEST(StartMenuShortcut, ALinkThatCannotLeadToTheProgramFailsTheRun) {
  sim::SimulatedWindows world;
  const std::vector<PayloadFile> files = release_files("new");
  const NativePath long_profile = u"C:\\Users\\" + NativePath(200, u'a') + u"\\AppData\\Local\\Programs";
  world.files.add_directory(long_profile);
  world.shell.set_folder(known_folder::user_program_files, long_profile);
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(files)), 1);
  EXPECT_EQ(world.process.standard_error(),
            "Tessaro could not be installed: the files are in place, but the Start-menu shortcut is missing: "
            "the saved shortcut does not lead to the program\n");
  EXPECT_FALSE(world.files.exists(shortcut_path()));  // no dead entry in the Start menu
}

}  // namespace
}  // namespace tessaro::test

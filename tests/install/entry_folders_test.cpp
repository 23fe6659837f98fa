// The folders that entry paths lie in: which ones a set of paths needs, which of them an
// install has to make, what stands in their way, and the orders they are made and removed in.

#include "install/entry_folders.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "install_folder.h"
#include "simulated_file_system.h"
#include "simulation_core.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

using Paths = std::vector<std::string>;
using test::install_dir;

TEST(FoldersOf, ThePathsNeedTheirEnclosingFoldersOutermostFirstEachOnce) {
  struct Case {
    std::string label;
    Paths paths;
    Paths folders;
  };
  const Case cases[] = {
      {"flat", {"tessaro-desktop.exe", "lib.dll"}, {}},
      {"two levels", {"plugins/x64/agent.dll"}, {"plugins", "plugins/x64"}},
      {"shared parent",
       {"plugins/a.dll", "plugins/x64/b.dll", "locales/en.pak", "plugins/c.dll"},
       {"plugins", "plugins/x64", "locales"}},
      // The first path in a folder spells it; names in other letter case are the same folder.
      {"letter case",
       {"Resources/icons/app.ico", "resources/ICONS/b.ico", "RESOURCES/c.txt"},
       {"Resources", "Resources/icons"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(folders_of(c.paths), c.folders);
  }
}

// What a listing of the install folder has to take in: the folders of the entries and the
// folders the manifest names (empty ones included), all outermost first.
TEST(FoldersOf, AManifestNeedsTheFoldersOfItsEntriesAndTheFoldersItNames) {
  const Manifest manifest{"0.9.0",
                          {{"tessaro-desktop.exe", EntryRole::Program},
                           {"plugins/x64/agent.dll", EntryRole::File},
                           {"uninstall.exe", EntryRole::Uninstaller}},
                          "Tessaro.lnk",
                          {"legacy/empty/deep", "plugins", "plugins/x64", "themes"}};
  EXPECT_EQ(folders_of(manifest),
            (Paths{"legacy", "plugins", "themes", "legacy/empty", "plugins/x64", "legacy/empty/deep"}));
}

TEST(DeepestFirst, OrdersByDepthKeepingTheOrderWithinADepth) {
  EXPECT_EQ(deepest_first(Paths{"a", "a/b", "c", "a/b/d", "e/f"}), (Paths{"a/b/d", "a/b", "e/f", "a", "c"}));
  EXPECT_EQ(deepest_first(Paths{}), Paths{});
}

// What stands in the install folder before the survey, and what the survey says of it.
struct SurveyCase {
  std::string label;
  std::function<void(sim::SimulatedFileSystem&)> arrange;
  Paths missing;  // when the survey succeeds
  std::optional<InstallError> refusal;
};

void PrintTo(const SurveyCase& c, std::ostream* out) { *out << c.label; }

NativePath in_install_dir(std::string_view path) { return join_path(install_dir, path); }

class SurveyFolders : public testing::TestWithParam<SurveyCase> {};

TEST_P(SurveyFolders, NamesTheFoldersToMakeOrWhatStandsInTheWay) {
  const SurveyCase& c = GetParam();
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  files.add_directory(install_dir);
  c.arrange(files);
  const Paths entries{"tessaro-desktop.exe", "plugins/x64/agent.dll", "plugins/sftp.dll", "locales/en.pak"};
  auto listing = FolderListing::of(files, install_dir);
  ASSERT_TRUE(listing);
  ASSERT_TRUE(listing->add_folders(files, install_dir, folders_of(entries)));

  const auto survey = survey_folders(*listing, install_dir, entries, std::nullopt);

  if (c.refusal) {
    EXPECT_EQ(survey, std::unexpected(*c.refusal));
    return;
  }
  ASSERT_TRUE(survey) << testing::PrintToString(survey.error());
  EXPECT_EQ(survey->needed, (Paths{"plugins", "plugins/x64", "locales"}));
  EXPECT_EQ(survey->missing, c.missing);
}

INSTANTIATE_TEST_SUITE_P(
    Install, SurveyFolders,
    testing::Values(SurveyCase{"Nothing", [](auto&) {}, {"plugins", "plugins/x64", "locales"}, std::nullopt},
                    SurveyCase{"AnOuterFolder",
                               [](auto& f) { f.add_directory(in_install_dir("plugins")); },
                               {"plugins/x64", "locales"},
                               std::nullopt},
                    SurveyCase{"EveryFolderInOtherLetterCase",
                               [](auto& f) {
                                 f.add_directory(in_install_dir("PLUGINS\\X64"));
                                 f.add_directory(in_install_dir("Locales"));
                               },
                               {},
                               std::nullopt},
                    SurveyCase{"AFileAtAFolder",
                               [](auto& f) { f.add_file(in_install_dir("locales"), "a file"); },
                               {},
                               InstallError{NotAFolder{in_install_dir("locales")}}},
                    SurveyCase{"AFileAtAnInnerFolder",
                               [](auto& f) { f.add_file(in_install_dir("plugins\\x64"), "a file"); },
                               {},
                               InstallError{NotAFolder{in_install_dir("plugins/x64")}}},
                    SurveyCase{"ALinkToAFolder",
                               [](auto& f) {
                                 f.add_directory(u"C:\\Elsewhere");
                                 f.add_link(in_install_dir("plugins"), u"C:\\Elsewhere", true);
                               },
                               {},
                               InstallError{LinkInTheWay{in_install_dir("plugins"), true}}},
                    SurveyCase{"ALinkToAFile",
                               [](auto& f) {
                                 f.add_file(u"C:\\Elsewhere\\file", "elsewhere");
                                 f.add_link(in_install_dir("locales"), u"C:\\Elsewhere\\file");
                               },
                               {},
                               InstallError{LinkInTheWay{in_install_dir("locales"), true}}}),
    [](const auto& test) { return test.param.label; });

TEST(CreateFolders, MakesTheFoldersOutermostFirstAndNamesOnlyThoseItMade) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  files.add_directory(in_install_dir("plugins"));
  std::vector<std::string> made;

  ASSERT_TRUE(create_folders(files, install_dir, Paths{"plugins", "plugins/x64", "locales"}, made));

  EXPECT_EQ(made, (Paths{"plugins/x64", "locales"}));
  EXPECT_TRUE(files.is_directory(in_install_dir("plugins/x64")));
  EXPECT_TRUE(files.is_directory(in_install_dir("locales")));
}

TEST(CreateFolders, TheFirstFailureEndsItWithWhatWasMadeSoFarNamed) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  files.add_directory(install_dir);
  core.fail_operation(sim::Operation::create_directory, u"x64", win32_error::access_denied);
  std::vector<std::string> made;

  const auto created = create_folders(files, install_dir, Paths{"plugins", "plugins/x64", "locales"}, made);

  EXPECT_EQ(created, std::unexpected(IoError::os(win32_error::access_denied)));
  EXPECT_EQ(made, Paths{"plugins"});
  EXPECT_FALSE(files.exists(in_install_dir("locales")));
}

}  // namespace
}  // namespace tessaro

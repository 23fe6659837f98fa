#include "places/known_folders.h"

#include <gtest/gtest.h>

#include "install_folder.h"
#include "simulated_file_system.h"
#include "simulated_shell.h"
#include "simulation_core.h"
#include "system/result.h"

namespace tessaro {
namespace {

using Expected = Result<NativePath, IoError>;

class KnownFoldersTest : public ::testing::Test {
 protected:
  sim::SimulationCore core;
  sim::SimulatedShell shell{core};
};

TEST_F(KnownFoldersTest, TakesTheShellsPathUnchangedAndFreesItOnce) {
  const NativePath paths[] = {
      u"C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs",
      u"C:\\Users\\\u00C4nn\\\xD83D\xDE00\\",
      u"C:\\Users\\\xD800nn \"odd\"",
  };
  for (const NativePath& path : paths) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    shell.set_folder(known_folder::programs, path);
    const std::size_t frees_before = shell.frees();

    EXPECT_EQ(known_folder_path(shell, known_folder::programs, 0), Expected(path));
    EXPECT_EQ(shell.frees(), frees_before + 1);
    EXPECT_EQ(shell.outstanding_allocations(), 0u);
  }
  EXPECT_EQ(shell.null_frees(), 0u);
  EXPECT_EQ(shell.foreign_frees(), 0u);
  EXPECT_EQ(shell.requests().back().flags, 0u);
}

TEST_F(KnownFoldersTest, FailuresAreIoErrorsAndTheNullStringIsFreedToo) {
  struct Case {
    sim::KnownFolderAnswer answer;
    IoError error;
  };
  const Case cases[] = {
      {hresult::e_invalidarg, IoError::os(0x80070057u)},
      {hresult::file_not_found, IoError::os(0x80070002u)},
      {sim::NullFolderPath{}, IoError::fault(IoFault::NoKnownFolder)},
  };
  for (const Case& c : cases) {
    shell.set_folder(known_folder::user_program_files, c.answer);
    const std::size_t null_frees_before = shell.null_frees();

    EXPECT_EQ(known_folder_path(shell, known_folder::user_program_files, kf_flag_create),
              Expected(std::unexpect, c.error));
    EXPECT_EQ(shell.null_frees(), null_frees_before + 1);
  }
  EXPECT_EQ(shell.frees(), std::size(cases));
}

TEST_F(KnownFoldersTest, TheInstallFolderIsTessaroInTheUsersProgramFiles) {
  struct Case {
    NativePath program_files;
    NativePath install_folder;
  };
  const Case cases[] = {
      {u"C:\\Users\\Ann\\AppData\\Local\\Programs", test::install_dir},
      {u"C:\\Users\\Ann\\AppData\\Local\\Programs\\", test::install_dir},
      {u"D:\\", u"D:\\tessaro"},
  };
  for (const Case& c : cases) {
    shell.set_folder(known_folder::user_program_files, c.program_files);
    EXPECT_EQ(install_folder(shell), Expected(c.install_folder));
    EXPECT_EQ(shell.requests().back().id, known_folder::user_program_files);
    EXPECT_EQ(shell.requests().back().flags, kf_flag_create);
  }
  EXPECT_EQ(shell.outstanding_allocations(), 0u);
}

TEST_F(KnownFoldersTest, TheInstallFolderPassesAFailureOnUnchanged) {
  shell.set_folder(known_folder::user_program_files, hresult::e_invalidarg);
  EXPECT_EQ(install_folder(shell), Expected(std::unexpect, IoError::os(0x80070057u)));
}

TEST_F(KnownFoldersTest, AnExistingFolderIsLookedUpWithoutCreatingIt) {
  using Existing = Result<std::optional<NativePath>, IoError>;
  struct Case {
    sim::KnownFolderAnswer answer;
    Existing expected;
  };
  const NativePath path = sim::SimulatedShell::default_programs;
  const Case cases[] = {
      {path, Existing(path)},
      {hresult::file_not_found, Existing(std::nullopt)},
      {hresult::path_not_found, Existing(std::nullopt)},
      {static_cast<HResult>(0x80070005u), Existing(std::unexpect, IoError::os(0x80070005u))},
      {hresult::e_invalidarg, Existing(std::unexpect, IoError::os(0x80070057u))},
      {sim::NullFolderPath{}, Existing(std::unexpect, IoError::fault(IoFault::NoKnownFolder))},
  };
  for (const Case& c : cases) {
    shell.set_folder(known_folder::programs, c.answer);
    EXPECT_EQ(existing_known_folder_path(shell, known_folder::programs), c.expected);
    EXPECT_EQ(shell.requests().back().flags, 0u);
  }
  EXPECT_EQ(shell.outstanding_allocations(), 0u);
}

TEST(ExistingKnownFolder, AFolderMissingOnDiskIsAbsentAndStaysMissing) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedShell shell{core, &files};
  for (const HResult missing : {hresult::path_not_found, hresult::file_not_found}) {
    shell.missing_folder_result = missing;
    const auto found = existing_known_folder_path(shell, known_folder::programs);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, std::nullopt);
    EXPECT_FALSE(files.exists(sim::SimulatedShell::default_programs));
  }
}

TEST(InstallFolder, ThePlannedFolderIsNamedWithoutCreatingOrVerifyingAnything) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedShell shell{core, &files};

  EXPECT_EQ(planned_install_folder(shell), Expected(test::install_dir));
  EXPECT_EQ(shell.requests().back().flags, kf_flag_dont_verify);
  EXPECT_FALSE(files.exists(u"C:\\Users\\Ann\\AppData\\Local\\Programs"));
}

TEST(InstallFolder, TheShellCreatesTheProgramFilesFolderButNotTessaro) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedShell shell{core, &files};

  ASSERT_TRUE(install_folder(shell).has_value());

  EXPECT_TRUE(files.is_directory(u"C:\\Users\\Ann\\AppData\\Local\\Programs"));
  EXPECT_FALSE(files.exists(test::install_dir));
}

}  // namespace
}  // namespace tessaro

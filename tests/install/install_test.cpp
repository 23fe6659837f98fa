// The install transaction on the simulated Windows: what a first install, an update and a
// reinstall leave on disk, in the registry and in the Start menu, and where each stops.

#include "install/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_texts.h"
#include "files/file_retry.h"
#include "setup_world.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "ui/quiet_ui.h"

namespace tessaro::test {
namespace {

const std::string program_text = install_dir_text + "\\tessaro-desktop.exe";
const std::string uninstaller_text = install_dir_text + "\\uninstall.exe";
const std::string url_key = "Software\\Classes\\tessaro";
const std::string entry_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop";
const AppInfo app{"app.tessaro.desktop", "Tessaro", "1.0.0-beta.1", "Quillmore"};

// The install of the files, as entries that the payload views, with the quiet interface.
Result<void, InstallError> install_with(WindowsApi& api, sim::SimulatedWindows& world,
                                        const std::vector<PayloadFile>& files, Lang lang) {
  const std::vector<StoredEntry> entries = stored_entries(files);
  QuietUi ui(world.process);
  return install(api, ui, install_texts(lang, app), app, payload_viewing(entries));
}

Result<void, InstallError> run_install(sim::SimulatedWindows& world, const std::vector<PayloadFile>& files,
                                       Lang lang = Lang::English) {
  return install_with(world.api(), world, files, lang);
}

// An install whose known-folder lookup names the folder without creating it, as when the
// folder is gone again before the install creates its own inside it.
Result<void, InstallError> run_install_into_missing_folder(sim::SimulatedWindows& world,
                                                           const NativePath& user_program_files,
                                                           const std::vector<PayloadFile>& files) {
  sim::SimulatedShell shell{world.core, nullptr};
  shell.set_folder(known_folder::user_program_files, user_program_files);
  WindowsApi api{world.files,   world.registry,        shell,        world.com,    world.restart_manager, world.process,
                 world.dialogs, world.progress_window, no_run_log(), world.threads};
  return install_with(api, world, files, Lang::English);
}

// The names in the install folder, as stored.
std::vector<std::string> folder_names(const sim::SimulatedWindows& world) {
  std::vector<std::string> names;
  for (const NativePath& name : world.files.list(install_dir)) names.push_back(from_wide_lossy(name));
  return names;
}

// The names in the order the listing gives them: by their stored bytes.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::ranges::sort(names);
  return names;
}

void expect_files(const sim::SimulatedWindows& world, const std::vector<PayloadFile>& files) {
  for (const PayloadFile& file : files) EXPECT_EQ(world.files.content(installed(file.name)), file.content) << file.name;
}

TEST(Install, FirstInstallPlacesFilesManifestRegistrationAndShortcut) {
  sim::SimulatedWindows world;
  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install(world, new_files));

  EXPECT_EQ(folder_names(world), sorted({"lib.dll", "tessaro-desktop.exe", "tessaro-install.txt",
                                         "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}));
  expect_files(world, new_files);
  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")),
            manifest_comment +
                "version 1.0.0-beta.1\nprogram tessaro-desktop.exe\nfile lib.dll\n"
                "file THIRD-PARTY-NOTICES.txt\nuninstaller uninstall.exe\nshortcut Tessaro.lnk\n");

  EXPECT_EQ(world.registry.value_names(url_key), (std::vector<std::string>{"", "URL Protocol"}));
  EXPECT_EQ(world.registry.string_value(url_key, ""), "URL:Tessaro");
  EXPECT_EQ(world.registry.string_value(url_key, "URL Protocol"), "");
  EXPECT_EQ(world.registry.string_value(url_key + "\\DefaultIcon", ""), program_text + ",0");
  EXPECT_EQ(world.registry.string_value(url_key + "\\shell\\open\\command", ""), "\"" + program_text + "\" -- \"%1\"");

  EXPECT_EQ(
      world.registry.value_names(entry_key),
      (std::vector<std::string>{"DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString",
                                "QuietUninstallString", "NoModify", "NoRepair", "EstimatedSize", "Publisher"}));
  EXPECT_EQ(world.registry.string_value(entry_key, "DisplayName"), "Tessaro");
  EXPECT_EQ(world.registry.string_value(entry_key, "DisplayVersion"), "1.0.0-beta.1");
  EXPECT_EQ(world.registry.string_value(entry_key, "DisplayIcon"), program_text + ",0");
  EXPECT_EQ(world.registry.string_value(entry_key, "InstallLocation"), install_dir_text);
  EXPECT_EQ(world.registry.string_value(entry_key, "UninstallString"), "\"" + uninstaller_text + "\" --uninstall");
  EXPECT_EQ(world.registry.string_value(entry_key, "QuietUninstallString"),
            "\"" + uninstaller_text + "\" --uninstall --quiet");
  const sim::RegistryData one{registry_type::dword, {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}}};
  EXPECT_EQ(world.registry.value(entry_key, "NoModify"), one);
  EXPECT_EQ(world.registry.value(entry_key, "NoRepair"), one);
  // Four small files: well below one KiB, rounded up to one.
  EXPECT_EQ(world.registry.value(entry_key, "EstimatedSize"), one);
  EXPECT_EQ(world.registry.string_value(entry_key, "Publisher"), "Quillmore");

  const auto link = world.files.content(shortcut_path("Tessaro.lnk"));
  ASSERT_TRUE(link);
  EXPECT_EQ(sim::parse_saved_shortcut(*link),
            (sim::SavedShortcut{program_text, "Connect to servers over SSH and SFTP", "app.tessaro.desktop"}));
  EXPECT_EQ(world.shell.notifications(), (std::vector<sim::ChangeNotification>{{shcne_assocchanged, shcnf_idlist}}));
  EXPECT_EQ(world.files.open_handles(), 0u);
  EXPECT_EQ(world.registry.open_keys(), 0u);
  EXPECT_EQ(world.restart_manager.sessions_started(), 0u);  // nothing was installed, nothing to close
}

TEST(Install, UninstallEntryEstimatesTheSizeOfEveryEntry) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> files = release_files("new");
  const std::size_t sizes[] = {1500, 1500, 72, 1};  // 3073 bytes: one past three KiB
  for (std::size_t i = 0; i < files.size(); ++i) files[i].content = std::string(sizes[i], 'x');
  ASSERT_TRUE(run_install(world, files));
  // Without any one of the entries the sum would fit in three KiB.
  const sim::RegistryData four{registry_type::dword, {std::byte{4}, std::byte{0}, std::byte{0}, std::byte{0}}};
  EXPECT_EQ(world.registry.value(entry_key, "EstimatedSize"), four);
}

TEST(Install, AsksTheShellToCreateBothKnownFoldersWhenMissing) {
  sim::SimulatedWindows world;
  ASSERT_TRUE(run_install(world, release_files("new")));
  const auto& requests = world.shell.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].id, known_folder::user_program_files);
  EXPECT_EQ(requests[0].flags, kf_flag_create);
  EXPECT_EQ(requests[1].id, known_folder::programs);
  EXPECT_EQ(requests[1].flags, kf_flag_create);
}

TEST(Install, GermanUserGetsTheGermanShortcutDescription) {
  sim::SimulatedWindows world;
  ASSERT_TRUE(run_install(world, release_files("new"), Lang::German));
  const auto link = sim::parse_saved_shortcut(*world.files.content(shortcut_path("Tessaro.lnk")));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->description, "Über SSH und SFTP mit Servern verbinden");
}

TEST(Install, UpdateDeletesWhatTheNewVersionDropsAndKeepsANameInOtherLetterCase) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> old_files = release_files("old");
  old_files[1].name = "LIB.DLL";
  old_files.push_back(PayloadFile{file_role, "old.dll", "old.dll old"});
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  world.files.add_file(shortcut_path("Tessaro.lnk"), "the old link");

  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install(world, new_files));

  expect_files(world, new_files);
  EXPECT_EQ(folder_names(world), sorted({"lib.dll", "tessaro-desktop.exe", "tessaro-install.txt",
                                         "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}));
  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for("1.0.0-beta.1", new_files));
  EXPECT_NE(world.files.content(shortcut_path("Tessaro.lnk")), "the old link");
  // Both spellings of the library were handed to the closing, once each, after the payload's.
  ASSERT_EQ(world.restart_manager.registrations().size(), 1u);
  EXPECT_EQ(world.restart_manager.registrations()[0],
            (std::vector<NativePath>{installed("tessaro-desktop.exe"), installed("lib.dll"),
                                     installed("THIRD-PARTY-NOTICES.txt"), installed("uninstall.exe"),
                                     installed("LIB.DLL"), installed("old.dll")}));
}

TEST(Install, ReinstallOfTheSameVersionMovesEveryFileAsideAndDeletesTheBackups) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("same");
  plant_installation(world, manifest_for("1.0.0-beta.1", old_files), old_files);
  const auto new_files = release_files("again");
  ASSERT_TRUE(run_install(world, new_files));

  std::vector<std::u16string> moved_aside;
  for (const sim::CallRecord& call : world.core.calls()) {
    if (call.operation == sim::Operation::move_file && !call.subject.ends_with(u".tessaro-new")) {
      moved_aside.push_back(call.subject);
    }
  }
  std::vector<std::u16string> backups_deleted;
  for (const sim::CallRecord& call : world.core.calls()) {
    if (call.operation == sim::Operation::delete_file && call.subject.ends_with(u".tessaro-old")) {
      backups_deleted.push_back(call.subject);
    }
  }
  expect_files(world, new_files);
  EXPECT_EQ(folder_names(world), sorted({"lib.dll", "tessaro-desktop.exe", "tessaro-install.txt",
                                         "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}));
  // Each installed file went aside once and its backup was deleted at the end. The manifest
  // already said what the reinstall records, so it was not written again.
  for (const PayloadFile& file : old_files) {
    const NativePath backup = installed(file.name + ".tessaro-old");
    EXPECT_EQ(std::ranges::count(moved_aside, installed(file.name)), 1) << file.name;
    EXPECT_EQ(std::ranges::count(backups_deleted, backup), 1) << file.name;
  }
  EXPECT_EQ(world.core.count(sim::Operation::write_file), old_files.size());
}

// attrib +r on the installed files and the manifest, as sync tools and extractors leave them.
TEST(Install, ReinstallOverReadOnlyFilesLeavesNoBackupAndClearsOnlyWhatItReplaces) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> old_files = release_files("same");
  old_files.push_back(PayloadFile{file_role, "old.dll", "old.dll old"});
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  world.files.add_file(installed("notes.txt"), "the user's");
  for (const std::string name : {"tessaro-desktop.exe", "old.dll", "tessaro-install.txt", "notes.txt"}) {
    world.files.set_attributes(installed(name), file_attribute::read_only);
  }
  const auto new_files = release_files("again");
  ASSERT_TRUE(run_install(world, new_files));

  expect_files(world, new_files);
  EXPECT_EQ(folder_names(world), sorted({"lib.dll", "notes.txt", "tessaro-desktop.exe", "tessaro-install.txt",
                                         "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}));
  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for("1.0.0-beta.1", new_files));
  EXPECT_EQ(world.files.attributes(installed("notes.txt")), file_attribute::read_only);
  EXPECT_EQ(world.process.sleeps(), 0u);
}

struct GateCase {
  std::string installed;
  bool refused;
};

void PrintTo(const GateCase& c, std::ostream* out) { *out << '"' << c.installed << '"'; }

class VersionGate : public testing::TestWithParam<GateCase> {};

TEST_P(VersionGate, NewerInstalledVersionIsRefusedBeforeAnythingIsClosedOrWritten) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for(GetParam().installed, old_files), old_files);
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, 0, false});
  const sim::WorldState before = world.state();

  const auto result = run_install(world, release_files("new"));
  if (!GetParam().refused) {
    EXPECT_TRUE(result);
    EXPECT_EQ(world.files.content(installed("lib.dll")), "lib.dll new");
    return;
  }
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), InstallError{NewerInstalled{GetParam().installed}});
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.restart_manager.sessions_started(), 0u);
  EXPECT_EQ(world.core.count(sim::Operation::create_file), 1u);  // the manifest, read
}

INSTANTIATE_TEST_SUITE_P(Install, VersionGate,
                         testing::Values(GateCase{"2.0.0", true}, GateCase{"1.0.0", true},
                                         GateCase{"1.0.0-beta.2", true}, GateCase{"1.0.0-beta.1", false},
                                         GateCase{"1.0.0-alpha", false}, GateCase{"next", false}, GateCase{"", false}));

struct BrokenManifestCase {
  std::string name;
  std::string text;
};

void PrintTo(const BrokenManifestCase& c, std::ostream* out) { *out << c.name; }

class BrokenManifest : public testing::TestWithParam<BrokenManifestCase> {};

TEST_P(BrokenManifest, CountsAsNoInstallation) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> old_files = release_files("old");
  old_files.push_back(PayloadFile{file_role, "old.dll", "old.dll old"});
  plant_installation(world, GetParam().text, old_files);
  world.files.add_file(shortcut_path("Classic.lnk"), "an old link");

  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install(world, new_files));
  // No gate, no stale-file removal, no old-shortcut removal; the files it carries replaced.
  expect_files(world, new_files);
  EXPECT_EQ(world.files.content(installed("old.dll")), "old.dll old");
  EXPECT_EQ(world.files.content(shortcut_path("Classic.lnk")), "an old link");
  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for("1.0.0-beta.1", new_files));
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-old")));
}

INSTANTIATE_TEST_SUITE_P(
    Install, BrokenManifest,
    testing::Values(
        // An older or the same version: nothing to guard, so as if there were no manifest.
        BrokenManifestCase{"UnparsableOlder",
                           manifest_comment + "version 0.9.0\nfile old.dll\nshortcut Classic.lnk\nbogus line\n"},
        BrokenManifestCase{"UnparsableOfTheSameVersion",
                           manifest_comment + "version 1.0.0-beta.1\nfile old.dll\nfile ../x\n"},
        BrokenManifestCase{"UnparsableWithoutAVersionOrder",
                           manifest_comment + "version next\nfile old.dll\nbogus line\n"},
        BrokenManifestCase{"NoVersion", manifest_comment + "file old.dll\nshortcut Classic.lnk\n"},
        BrokenManifestCase{"ByteOrderMark", "\xEF\xBB\xBF" + manifest_comment + "version 0.9.0\nfile old.dll\n"},
        // Not text: no version line to go by, however newer the bytes look.
        BrokenManifestCase{"NotUtf8", manifest_comment + "version 9.0.0\nfile old\xFF.dll\n"}),
    [](const auto& test) { return test.param.name; });

// A later setup's manifest that this one cannot read still names its version, and that
// version is guarded as the version of a manifest it can read.
TEST(Install, AManifestThatCannotBeReadStillRefusesTheDowngradeItNames) {
  for (const std::string& text : {manifest_comment + "version 2.0.0\nchecksum sha256 00ff\nfile lib.dll\n",
                                  manifest_comment + "file plugins/../../x.dll\nversion 2.0.0\n",
                                  "\xEF\xBB\xBF" + manifest_comment + "version 2.0.0\n"}) {
    SCOPED_TRACE(text);
    sim::SimulatedWindows world;
    plant_installation(world, text, release_files("old"));
    world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, 0, false});
    const sim::WorldState before = world.state();
    const auto result = run_install(world, release_files("new"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), InstallError{NewerInstalled{"2.0.0"}});
    EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
    EXPECT_EQ(world.restart_manager.sessions_started(), 0u);
  }
}

TEST(Install, OldShortcutOfAnotherNameIsDeletedBeforeTheNewOneIsCreated) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("1.0.0-alpha", old_files, "Tessaro Classic.lnk"), old_files);
  world.files.add_file(shortcut_path("Tessaro Classic.lnk"), "an old link");
  ASSERT_TRUE(run_install(world, release_files("new")));
  EXPECT_FALSE(world.files.exists(shortcut_path("Tessaro Classic.lnk")));
  EXPECT_TRUE(world.files.exists(shortcut_path("Tessaro.lnk")));
}

TEST(Install, OldShortcutDifferingOnlyInLetterCaseIsDeletedBeforeTheNewOneIsCreated) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("1.0.0-alpha", old_files, "tessaro.lnk"), old_files);
  world.files.add_file(shortcut_path("tessaro.lnk"), "an old link");
  ASSERT_TRUE(run_install(world, release_files("new")));
  // The names differ byte for byte, so the old one went first and the new one has its own case.
  EXPECT_EQ(world.files.list(programs_dir), std::vector<NativePath>{u"Tessaro.lnk"});
  EXPECT_NE(world.files.content(shortcut_path("Tessaro.lnk")), "an old link");
}

// What an update leaves when one step after the swap fails. A failed manifest commit puts
// the old files back, so files, manifest and registrations name one version. A later step
// leaves the new installation consistent: its files in place and recorded, the backups and the
// dropped file gone, and the error says what is missing; the steps after it are not done.
struct StopCase {
  std::string label;
  std::string old_shortcut;
  sim::Operation operation;
  std::u16string subject;
  std::optional<Registration> missing;  // none: the swap is rolled back
  std::size_t url_keys_written;         // of the scheme key, DefaultIcon and the open command, in that order
  bool uninstall_entry_written;
  bool old_shortcut_kept;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

class FailureAfterTheSwap : public testing::TestWithParam<StopCase> {};

TEST_P(FailureAfterTheSwap, StopsAtItsStep) {
  const StopCase& c = GetParam();
  constexpr std::uint32_t planted = 0x80070005u;
  sim::SimulatedWindows world;
  std::vector<PayloadFile> old_files = release_files("old");
  old_files.push_back(PayloadFile{file_role, "old.dll", "old.dll old"});
  // This manifest names the old and the new entries already, so the first commit is the one
  // after the swap.
  const std::string old_manifest = manifest_for("1.0.0-alpha", old_files, c.old_shortcut);
  plant_installation(world, old_manifest, old_files);
  world.files.add_file(shortcut_path(c.old_shortcut), "the old link");
  world.core.fail_operation(c.operation, c.subject, planted);

  const auto new_files = release_files("new");
  const auto result = run_install(world, new_files);
  ASSERT_FALSE(result);
  if (!c.missing) {
    EXPECT_EQ(result.error(), InstallError{IoError::os(planted)});
    expect_files(world, old_files);
    EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), old_manifest);
    EXPECT_EQ(folder_names(world),
              sorted({"lib.dll", "old.dll", "tessaro-desktop.exe", "tessaro-install.txt",
                      "tessaro-install.txt.tessaro-new", "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}));
    EXPECT_EQ(world.shell.change_notifications(), 0u);
  } else {
    const InstallError incomplete = Incomplete{*c.missing, IoError::os(planted)};
    EXPECT_EQ(result.error(), incomplete);
    expect_files(world, new_files);
    EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for("1.0.0-beta.1", new_files));
    EXPECT_EQ(folder_names(world), sorted({"lib.dll", "tessaro-desktop.exe", "tessaro-install.txt",
                                           "THIRD-PARTY-NOTICES.txt", "uninstall.exe"}));
    EXPECT_EQ(world.shell.change_notifications(), 1u);
  }
  const std::string url_keys[] = {url_key, url_key + "\\DefaultIcon", url_key + "\\shell\\open\\command"};
  for (std::size_t i = 0; i < std::size(url_keys); ++i) {
    EXPECT_EQ(world.registry.key_exists(url_keys[i]), i < c.url_keys_written) << url_keys[i];
  }
  EXPECT_EQ(world.registry.key_exists(entry_key), c.uninstall_entry_written);
  const std::vector<NativePath> links = world.files.list(programs_dir);
  EXPECT_EQ(links,
            c.old_shortcut_kept ? std::vector<NativePath>{native_path(c.old_shortcut)} : std::vector<NativePath>{});
  if (c.old_shortcut_kept) {
    EXPECT_EQ(world.files.content(shortcut_path(c.old_shortcut)), "the old link");
  }
}

constexpr Registration shortcut_missing = Registration::StartMenuShortcut;

INSTANTIATE_TEST_SUITE_P(
    Install, FailureAfterTheSwap,
    testing::Values(StopCase{"ManifestRename", "Tessaro Classic.lnk", sim::Operation::move_file_replace,
                             u"tessaro-install.txt.tessaro-new", std::nullopt, 0, false, true},
                    StopCase{"UrlProtocolSecondKey", "Tessaro Classic.lnk", sim::Operation::reg_create_key,
                             u"DefaultIcon", Registration::UrlProtocol, 1, false, true},
                    StopCase{"UninstallEntryKey", "Tessaro Classic.lnk", sim::Operation::reg_create_key,
                             u"app.tessaro.desktop", Registration::UninstallEntry, 3, false, true},
                    StopCase{"ProgramsFolder", "Tessaro Classic.lnk", sim::Operation::sh_get_known_folder_path,
                             sim::SimulatedShell::default_programs, shortcut_missing, 3, true, true},
                    StopCase{"ShortcutSaveAfterTheOldOneOfAnotherName", "Tessaro Classic.lnk", sim::Operation::save,
                             u"Tessaro.lnk", shortcut_missing, 3, true, false},
                    StopCase{"ShortcutSaveOverTheOldOneOfTheSameName", "Tessaro.lnk", sim::Operation::save,
                             u"Tessaro.lnk", shortcut_missing, 3, true, true}),
    [](const auto& test) { return test.param.label; });

// A payload without a program or an uninstaller is refused before anything changes.
struct MissingRoleCase {
  std::string label;
  std::size_t entry;  // the entry whose role becomes File
  FormatFault fault;
};

void PrintTo(const MissingRoleCase& c, std::ostream* out) { *out << c.label; }

class MissingRole : public testing::TestWithParam<MissingRoleCase> {};

TEST_P(MissingRole, IsReportedBeforeAnythingChanges) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> files = release_files("new");
  files[GetParam().entry].role = file_role;
  const sim::WorldState before = world.state();
  const auto result = run_install(world, files);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), InstallError{BadPayload::format(GetParam().fault)});
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.core.fallible_calls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Install, MissingRole,
                         testing::Values(MissingRoleCase{"NoProgram", 0, FormatFault::NoProgram},
                                         MissingRoleCase{"NoUninstaller", 3, FormatFault::NoUninstaller}),
                         [](const auto& test) { return test.param.label; });

class FolderInTheWayOf : public testing::TestWithParam<std::string> {};

// A folder where the installation keeps a file would be carried around by the renames and
// never removed by a deletion; the install names it and changes nothing.
TEST_P(FolderInTheWayOf, IsRefusedBeforeAnythingChanges) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  (void)world.files.delete_file(to_wide(installed(GetParam())));
  world.files.add_file(installed(GetParam()) + u"\\inside.txt", "kept");
  const sim::WorldState before = world.state();

  const auto result = run_install(world, release_files("new"));

  EXPECT_EQ(result, std::unexpected(InstallError{FolderInTheWay{installed(GetParam())}}));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.restart_manager.sessions_started(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Install, FolderInTheWayOf,
                         testing::Values("lib.dll", "lib.dll.tessaro-old", "lib.dll.tessaro-new", "tessaro-install.txt",
                                         "tessaro-install.txt.tessaro-new"));

TEST(Install, StrayFileOfAnEntryNameIsReplacedAndItsBackupDeleted) {
  sim::SimulatedWindows world;
  world.files.add_file(installed("lib.dll"), "a stray file");
  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install(world, new_files));
  expect_files(world, new_files);
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-old")));
  ASSERT_EQ(world.restart_manager.registrations().size(), 1u);
  EXPECT_EQ(world.restart_manager.registrations()[0], std::vector<NativePath>{installed("lib.dll")});
}

TEST(Install, UndeletableLeftoverBackupRollsTheSwapBack) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  world.files.add_file(installed("THIRD-PARTY-NOTICES.txt.tessaro-old"), "left over");
  world.files.hold_open(installed("THIRD-PARTY-NOTICES.txt.tessaro-old"));

  const auto result = run_install(world, release_files("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (InstallError{FileInUse{installed("THIRD-PARTY-NOTICES.txt.tessaro-old"), {}}}));
  EXPECT_EQ(world.process.slept_milliseconds(), file_retry_patience_milliseconds);
  expect_files(world, old_files);
  EXPECT_EQ(folder_names(world),
            sorted({"lib.dll", "tessaro-desktop.exe", "tessaro-install.txt", "THIRD-PARTY-NOTICES.txt",
                    "THIRD-PARTY-NOTICES.txt.tessaro-old", "uninstall.exe"}));
  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for("1.0.0-alpha", old_files));
  EXPECT_FALSE(world.registry.key_exists(entry_key));
}

// Registering such a path would be refused after the files were placed, and the install would
// stay unregistered for good; so it is refused before anything changes.
TEST(Install, FolderPathWithADoubleQuoteIsRefusedBeforeAnythingChanges) {
  sim::SimulatedWindows world;
  const NativePath quoted_parent = u"C:\\Users\\Ann \"Q\"\\Programs";
  const NativePath quoted = join_path(quoted_parent, "tessaro");
  world.files.add_directory(quoted_parent);
  world.shell.set_folder(known_folder::user_program_files, quoted_parent);
  const sim::WorldState before = world.state();

  const auto result = run_install(world, release_files("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), InstallError{UnusablePath{quoted}});
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.shell.change_notifications(), 0u);
}

// A manifest that is there but cannot be read may name an installation: without it the gate
// and the stale-file removal would be skipped, so nothing is changed.
struct UnreadableCase {
  std::string label;
  void (*arrange)(sim::SimulatedWindows&);
  Win32Code code;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.label; }

class UnreadableOldManifest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableOldManifest, StopsTheInstallBeforeAnythingChanges) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("2.0.0", old_files), old_files);
  GetParam().arrange(world);
  const sim::WorldState before = world.state();

  const auto result = run_install(world, release_files("new"));

  EXPECT_EQ(result, std::unexpected(InstallError{
                        UnreadableManifest{installed("tessaro-install.txt"), IoError::os(GetParam().code)}}));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.restart_manager.sessions_started(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Install, UnreadableOldManifest,
                         testing::Values(UnreadableCase{"HeldByAnotherProcess",
                                                        [](sim::SimulatedWindows& w) {
                                                          w.files.hold_open(installed("tessaro-install.txt"));
                                                        },
                                                        win32_error::sharing_violation},
                                         UnreadableCase{"ReadFails",
                                                        [](sim::SimulatedWindows& w) {
                                                          w.core.fail_operation(sim::Operation::read_file,
                                                                                u"tessaro-install.txt",
                                                                                win32_error::io_device);
                                                        },
                                                        win32_error::io_device}),
                         [](const auto& test) { return test.param.label; });

TEST(Install, AManifestHeldForAMomentIsWaitedFor) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  world.files.hold_open(installed("tessaro-install.txt"), 1500);

  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install(world, new_files));

  expect_files(world, new_files);
  EXPECT_GE(world.process.slept_milliseconds(), 1500u);
}

// Before the files are staged the manifest names the old entries and the new ones, under the
// old version: whatever an interruption leaves of the setup's is named by it.
TEST(Install, BeforeTheSwapTheManifestNamesOldAndNewEntriesUnderTheOldVersion) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> old_files{{program_role, "tessaro-desktop.exe", "old program"},
                                     {file_role, "old.dll", "old library"},
                                     {uninstaller_role, "uninstall.exe", "old uninstaller"}};
  plant_installation(world, manifest_for("1.0.0-alpha", old_files, "Tessaro Classic.lnk"), old_files);
  world.core.fail_operation(sim::Operation::move_file, installed("tessaro-desktop.exe"), win32_error::io_device);

  const auto new_files = release_files("new");
  EXPECT_EQ(run_install(world, new_files), std::unexpected(InstallError{IoError::os(win32_error::io_device)}));

  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")),
            manifest_comment +
                "version 1.0.0-alpha\nprogram tessaro-desktop.exe\nfile lib.dll\nfile THIRD-PARTY-NOTICES.txt\n"
                "uninstaller uninstall.exe\nfile old.dll\nshortcut Tessaro Classic.lnk\n");
  expect_files(world, old_files);
  EXPECT_EQ(folder_names(world), sorted({"old.dll", "tessaro-desktop.exe", "tessaro-install.txt", "uninstall.exe"}));
}

TEST(Install, AStaleFileThatCannotBeDeletedStaysNamedAndTheUninstallerRemovesItLater) {
  sim::SimulatedWindows world;
  std::vector<PayloadFile> old_files = release_files("old");
  old_files.push_back(PayloadFile{file_role, "old.dll", "old.dll old"});
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  world.core.fail_operation(sim::Operation::delete_file, installed("old.dll"), win32_error::io_device);

  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install(world, new_files));

  std::vector<PayloadFile> recorded = new_files;
  recorded.push_back(PayloadFile{file_role, "old.dll", ""});
  EXPECT_EQ(world.files.content(installed("tessaro-install.txt")), manifest_for("1.0.0-beta.1", recorded));
  EXPECT_EQ(world.files.content(installed("old.dll")), "old.dll old");
}

struct FailedFirstInstallCase {
  std::string label;
  bool folder_there_before;
};

void PrintTo(const FailedFirstInstallCase& c, std::ostream* out) { *out << c.label; }

class FailedFirstInstall : public testing::TestWithParam<FailedFirstInstallCase> {};

TEST_P(FailedFirstInstall, RemovesTheFolderOnlyWhenItMadeIt) {
  sim::SimulatedWindows world;
  if (GetParam().folder_there_before) world.files.add_directory(install_dir);
  world.core.fail_operation(sim::Operation::write_file, u"lib.dll.tessaro-new", win32_error::disk_full);
  const sim::WorldState before = world.state();

  const auto result = run_install(world, release_files("new"));

  EXPECT_EQ(result, std::unexpected(InstallError{IoError::os(win32_error::disk_full)}));
  sim::WorldState expected = before;
  // The known folder around it stays, as the lookup made it.
  if (!GetParam().folder_there_before) {
    expected.folders.push_back(from_wide_lossy(*parent_folder(install_dir)));
    std::ranges::sort(expected.folders);
  }
  EXPECT_EQ(world.state(), expected) << sim::difference(expected, world.state());
}

INSTANTIATE_TEST_SUITE_P(Install, FailedFirstInstall,
                         testing::Values(FailedFirstInstallCase{"MadeTheFolder", false},
                                         FailedFirstInstallCase{"FoundTheFolderEmpty", true}),
                         [](const auto& test) { return test.param.label; });

TEST(Install, EmptyPayloadFailsBeforeTheKnownFolderIsAskedFor) {
  sim::SimulatedWindows world;
  const auto result = run_install(world, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), InstallError{NoPayload{}});
  EXPECT_TRUE(world.shell.requests().empty());
  EXPECT_EQ(world.core.fallible_calls(), 0u);
}

TEST(Install, MissingParentFoldersAreCreated) {
  sim::SimulatedWindows world;
  const NativePath deep = u"C:\\Users\\Ann\\Elsewhere\\Deep\\Programs";
  const auto new_files = release_files("new");
  ASSERT_TRUE(run_install_into_missing_folder(world, deep, new_files));
  EXPECT_EQ(world.files.content(join_path(join_path(deep, "tessaro"), "lib.dll")), "lib.dll new");
}

struct FolderFailureCase {
  std::string label;
  std::u16string failing;  // the folder whose creation is refused
};

void PrintTo(const FolderFailureCase& c, std::ostream* out) { *out << c.label; }

class FolderCreationFailure : public testing::TestWithParam<FolderFailureCase> {};

TEST_P(FolderCreationFailure, EndsWithItsErrorBeforeAnythingIsStaged) {
  sim::SimulatedWindows world;
  world.core.fail_operation(sim::Operation::create_directory, GetParam().failing, win32_error::access_denied);

  const auto result =
      run_install_into_missing_folder(world, u"C:\\Users\\Ann\\Elsewhere\\Programs", release_files("new"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), InstallError{IoError::os(win32_error::access_denied)});
  const bool staged = std::ranges::any_of(world.core.calls(), [](const sim::CallRecord& call) {
    return call.operation == sim::Operation::create_file && call.subject.ends_with(u".tessaro-new");
  });
  EXPECT_FALSE(staged);
}

INSTANTIATE_TEST_SUITE_P(Install, FolderCreationFailure,
                         testing::Values(FolderFailureCase{"TheInstallFolder", u"tessaro"},
                                         FolderFailureCase{"AMissingParent", u"Elsewhere"}),
                         [](const auto& test) { return test.param.label; });

TEST(Install, ReinstallLeavesOnlyTheRegisteredValues) {
  sim::SimulatedWindows world;
  world.registry.set_string(url_key + "\\shell\\edit\\command", "", "\"C:\\other.exe\" \"%1\"");
  world.registry.set_string(url_key, "Extra", "x");
  world.registry.set_string(entry_key, "Comments", "from before");
  ASSERT_TRUE(run_install(world, release_files("new")));
  EXPECT_FALSE(world.registry.key_exists(url_key + "\\shell\\edit\\command"));
  EXPECT_EQ(world.registry.value_names(url_key), (std::vector<std::string>{"", "URL Protocol"}));
  EXPECT_FALSE(world.registry.value(entry_key, "Comments"));
}

}  // namespace
}  // namespace tessaro::test

// The uninstall on the simulated Windows: what it removes, what it leaves, and where it stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "files/file_retry.h"
#include "product.h"
#include "setup_world.h"
#include "system/dialog_api.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

// The command key lies below this one, so a test that finds this key gone knows that the command
// went with it.
const std::string url_key = "Software\\Classes\\tessaro";
const std::string command_key = "Software\\Classes\\tessaro\\shell\\open\\command";
const std::string entry_key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop";
const std::string user_data = "C:\\Users\\Ann\\AppData\\Local\\tessaro";
// The number is part of the name that the uninstall gives its own copy when it moves away. The
// tests compare the full path, so it has to agree with the number the simulated process supplies.
const NativePath moved_uninstaller = join_path(temp_dir, "tessaro-uninstall-4242.exe");
// The three styles are compared whole with what a dialog was shown with, so one added or dropped
// flag fails a test. They share 0x00010000 and differ only in the low byte.
constexpr std::uint32_t error_box = 0x00010010;
constexpr std::uint32_t info_box = 0x00010040;
constexpr std::uint32_t question_box = 0x00010021;

// The same sentence reaches a dialog as it stands and standard error with a newline after it. The
// newline is therefore added where it is expected, not here.
std::string removed_text(std::string_view path) {
  return "Tessaro has been removed. Your hosts, keys and settings are still in " + std::string(path) +
         ". Delete that folder if you no longer need them.";
}
std::string confirm_text(std::string_view path) {
  return "Remove Tessaro from this computer? Your hosts, keys and settings stay in " + std::string(path) + ".";
}
// Stands alone, without the lead-in of failed_text: finding no installation is reported
// differently from a removal that went wrong.
const std::string no_installation_text = "There is no installation of Tessaro in this folder";

// The reason is appended unchanged, so a caller passes the text with its "(os error N)" and, where
// the uninstall writes one, its final full stop.
std::string failed_text(std::string_view reason) {
  return "Tessaro could not be removed completely: " + std::string(reason);
}

// The world as it was before the install, with the uninstaller moved into the temporary folder.
sim::WorldState after_a_clean_uninstall() {
  sim::SimulatedWindows pristine;
  sim::WorldState state = pristine.state();
  // The state keys its files by narrow text while the path is wide, hence the conversion. The
  // content is the one the release put into uninstall.exe, which shows that the file was moved and
  // not written anew.
  state.files[from_wide_lossy(moved_uninstaller)] = "uninstall.exe new";
  // The folder around the install folder is not there in a fresh world but is after install and
  // uninstall: only the installation's own folder goes, not its parent.
  state.folders.push_back("C:\\Users\\Ann\\AppData\\Local\\Programs");
  // Folders are compared in order, and push_back put the new one last. Without the sort, equal
  // sets of folders would count as different.
  std::ranges::sort(state.folders);
  return state;
}

// Each test gets a world of its own in which the release is already installed and the installed
// uninstaller is the running program. A test then bends one thing in that world, calls uninstall()
// and looks at the exit code, the messages and the state.
class Uninstall : public testing::Test {
 protected:
  void SetUp() override { install_then_start_uninstaller(world, payload); }

  // The options type has to be written tessaro::Uninstall, because inside the fixture the plain
  // name means the fixture class. The empty Bytes stand where an install passes its payload; an
  // uninstall works from the manifest on the disk.
  int uninstall(bool quiet) { return run(world, tessaro::Uninstall{.quiet = quiet}, Bytes{}); }

  // Kept as a member because the tests that build further worlds install the same release into
  // them.
  Bytes payload = payload_of(release_files("new"));
  sim::SimulatedWindows world;
};

// The quiet run reports on standard error and shows no dialog. The comparison of the whole state
// is the strong check here: a file, folder or registry key left over fails it even if no line
// names it, and difference() then prints what it was.
TEST_F(Uninstall, QuietRemovesEverythingAndMovesItselfToTheTemporaryFolder) {
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.process.standard_error(), removed_text(user_data) + "\n");
  EXPECT_TRUE(world.dialogs.shown().empty());
  EXPECT_FALSE(world.files.exists(install_dir));
  EXPECT_EQ(world.files.content(moved_uninstaller), "uninstall.exe new");
  EXPECT_EQ(world.state(), after_a_clean_uninstall()) << sim::difference(after_a_clean_uninstall(), world.state());
  EXPECT_EQ(world.shell.change_notifications(), 2u);  // the install's and the uninstall's
  // Both counts must be back at zero: one covers the handles of the process, the other those
  // opened on files.
  EXPECT_EQ(world.process.open_handles(), 0u);
  EXPECT_EQ(world.files.open_handles(), 0u);
}

// No answer is scripted, and the run still gets past the question, so the simulated dialog agrees
// unless told otherwise. Two dialogs are expected: the question, then the report.
TEST_F(Uninstall, InteractiveAsksFirstThenReportsWhereTheUserDataStays) {
  EXPECT_EQ(uninstall(false), 0);
  ASSERT_EQ(world.dialogs.shown().size(), 2u);
  EXPECT_EQ(world.dialogs.shown()[0].text, confirm_text(user_data));
  EXPECT_EQ(world.dialogs.shown()[0].style, question_box);
  EXPECT_EQ(world.dialogs.shown()[1].text, removed_text(user_data));
  EXPECT_EQ(world.dialogs.shown()[1].style, info_box);
  EXPECT_EQ(world.dialogs.shown()[1].caption, "Tessaro Setup");
  EXPECT_FALSE(world.files.exists(install_dir));
}

// A refusal has an exit code of its own, 3, apart from 1 for a failure and 6 for files still in
// use. The single dialog shows that no report follows the refusal.
TEST_F(Uninstall, DeclinedChangesNothing) {
  world.dialogs.answers = {idcancel};
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(false), 3);
  EXPECT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

TEST_F(Uninstall, WithoutManifestItFailsBeforeAnyQuestion) {
  // Only the path of the running program changes. The installation stays on the simulated disk, so
  // the comparison of states would show it if the uninstall went for it all the same.
  world.process.module_path = setup_path;
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(false), 1);
  // The run is interactive, so one dialog that carries the error text also proves that the
  // confirmation was not asked before it.
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].text, no_installation_text);
  EXPECT_EQ(world.dialogs.shown()[0].style, error_box);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

TEST_F(Uninstall, WithoutItsOwnPathItEndsSilently) {
  // Without a path there is no folder in which to look for a manifest. The run ends with 1 and
  // shows nothing, although it is interactive.
  world.process.module_path.reset();
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(false), 1);
  EXPECT_TRUE(world.dialogs.shown().empty());
  EXPECT_EQ(world.state(), before);
}

TEST_F(Uninstall, WithoutAFolderAroundItsPathItEndsSilently) {
  // A bare file name has no parent folder, so this path is present but as useless as a missing one
  // and has to end the same way.
  world.process.module_path = u"uninstall.exe";
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(false), 1);
  EXPECT_TRUE(world.dialogs.shown().empty());
  EXPECT_EQ(world.state(), before);
}

// The state must be untouched because closing the program comes before the first removal. If files
// went first, a program that refuses to close would be left running from a half-removed folder.
TEST_F(Uninstall, ProgramThatDoesNotCloseStopsIt) {
  client_running_for_good(world);
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(true), 6);
  EXPECT_EQ(world.process.standard_error(), "Tessaro did not close. Close it yourself, then start this again.\n");
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  // The uninstaller itself is not among the files that a running client may hold.
  ASSERT_FALSE(world.restart_manager.registrations().empty());
  // The first registration holds the files in the manifest's order, and full equality also rules
  // out the manifest file itself.
  EXPECT_EQ(world.restart_manager.registrations()[0],
            (std::vector<NativePath>{installed("tessaro-desktop.exe"), installed("lib.dll"),
                                     installed("THIRD-PARTY-NOTICES.txt")}));
}

// What keeps the files after the wait is named as what it is; nothing is removed.
struct StayingCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores, so a case cannot be called by a sentence.
  const char* name;
  std::function<void(sim::SimulatedWindows&)> prepare;
  // The message without its newline, which the test adds when it compares.
  std::string text;
};

// GoogleTest finds this overload by the type of its argument, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const StayingCase& c, std::ostream* out) { *out << c.name; }

// Deriving from the fixture brings the installed world along: SetUp has run before the case
// prepares anything.
class StayingUninstall : public Uninstall, public testing::WithParamInterface<StayingCase> {};

// The snapshot is taken after prepare, so what the case itself changes belongs to the state that
// must be preserved. Taken earlier, it would blame the uninstall for the preparation.
TEST_P(StayingUninstall, EndsWithSixAndNamesWhatStays) {
  GetParam().prepare(world);
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(true), 6);
  EXPECT_EQ(world.process.standard_error(), GetParam().text + "\n");
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

INSTANTIATE_TEST_SUITE_P(
    Uninstall, StayingUninstall,
    testing::Values(
        StayingCase{"AnotherProgram",
                    [](sim::SimulatedWindows& world) { other_program_holding(world, u"Backup Agent", "lib.dll"); },
                    "Files of Tessaro are still in use by Backup Agent. Close Backup Agent, then start this again."},
        StayingCase{"TheClientAndAnotherProgram",
                    [](sim::SimulatedWindows& world) {
                      // Both hold files at once, and the expected message speaks only of Tessaro:
                      // the client that does not close is reported ahead of the other program.
                      other_program_holding(world, u"Backup Agent", "lib.dll");
                      client_running_for_good(world);
                    },
                    "Tessaro did not close. Close it yourself, then start this again."},
        StayingCase{
            "AFileThatTheProbeFindsHeld",
            [](sim::SimulatedWindows& world) {
              // With no Restart Manager session nobody can name the program that holds a file. The
              // held file has to be found by trying the files themselves, and so the message gives
              // the path of the file and speaks only of "another program".
              world.core.fail_operation(sim::Operation::rm_start_session, u"", win32_error::mod_not_found);
              // Given no duration, the hold lasts until release() is called, so waiting does not
              // help.
              world.files.hold_open(installed("lib.dll"));
            },
            install_dir_text + "\\lib.dll is in use by another program. Close that program, then start this again."}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// An interrupted update can leave the program running under its backup name.
TEST_F(Uninstall, AProgramRunningFromItsBackupNameIsAskedToCloseToo) {
  // After this move the program's regular name no longer exists, only the backup. Looking at the
  // regular names alone would miss the running program.
  ASSERT_TRUE(world.files.move_file(WideString(installed("tessaro-desktop.exe")),
                                    WideString(installed("tessaro-desktop.exe.tessaro-old"))));
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe.tessaro-old")}, 0, false});
  EXPECT_EQ(uninstall(true), 0);
  ASSERT_FALSE(world.restart_manager.registrations().empty());
  // The backup stands in the place of the missing program, ahead of the other two files. The
  // regular name is absent from the list because no file has it now.
  EXPECT_EQ(world.restart_manager.registrations()[0],
            (std::vector<NativePath>{installed("tessaro-desktop.exe.tessaro-old"), installed("lib.dll"),
                                     installed("THIRD-PARTY-NOTICES.txt")}));
  EXPECT_FALSE(world.files.exists(install_dir));
}

// attrib +r on the installed files and the manifest, and leftovers of interrupted installs.
TEST_F(Uninstall, ReadOnlyFilesAndLeftoversAreRemovedButNotTheUsersOwn) {
  for (const char* name : {"tessaro-desktop.exe", "lib.dll", "tessaro-install.txt"}) {
    // Windows refuses to delete a read-only file, so the attribute has to be dealt with first. The
    // manifest gets it too, as it is deleted at another point of the run than the files it lists.
    world.files.set_attributes(installed(name), file_attribute::read_only | file_attribute::hidden);
  }
  // Leftovers carry the name of an entry plus a suffix: .tessaro-old for a backup, .tessaro-new
  // for a staged file. The manifest does not list them, so they have to be derived from its
  // entries.
  world.files.add_file(installed("lib.dll.tessaro-old"), "backup");
  world.files.set_attributes(installed("lib.dll.tessaro-old"), file_attribute::read_only);
  world.files.add_file(installed("tessaro-install.txt.tessaro-new"), "a manifest never committed");
  // No manifest entry leads to this name, so it must survive, and its read-only attribute with it.
  // It also keeps the install folder from going, since the folder is not empty.
  world.files.add_file(installed("notes.txt"), "the user's");
  world.files.set_attributes(installed("notes.txt"), file_attribute::read_only);

  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.files.list(install_dir), std::vector<NativePath>{u"notes.txt"});
  EXPECT_EQ(world.files.attributes(installed("notes.txt")), file_attribute::read_only);
  // A refusal because of the read-only attribute must not be taken for a file in use. Waiting
  // would not help there, and the wait would show up here as a sleep.
  EXPECT_EQ(world.process.sleeps(), 0u);
}

TEST_F(Uninstall, AFileHeldForTwoSecondsIsWaitedFor) {
  // The hold ends after 2000 simulated milliseconds, within the patience of the retry. The run
  // therefore has to end as clean as one that met no obstacle, having slept at least that long.
  world.files.hold_open(installed("lib.dll"), 2000);
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.state(), after_a_clean_uninstall()) << sim::difference(after_a_clean_uninstall(), world.state());
  EXPECT_GE(world.process.slept_milliseconds(), 2000u);
}

// The installation only ever makes files: a folder at one of its names is someone else's.
TEST_F(Uninstall, AFolderAtAnEntrysNameKeepsWhatItHolds) {
  // The file has to go first, so that a folder can take its name.
  ASSERT_TRUE(world.files.delete_file(WideString(installed("lib.dll"))));
  world.files.add_file(installed("lib.dll") + u"\\mine.txt", "kept");
  // The same for the name of a leftover: the folder looks like a backup by name, yet what lies in
  // it was not put there by the setup.
  world.files.add_file(installed("THIRD-PARTY-NOTICES.txt.tessaro-old") + u"\\mine.txt", "kept too");
  EXPECT_EQ(uninstall(true), 0);
  // Both folders remain and keep the install folder in place, yet the run succeeds and the
  // uninstall entry goes. Foreign content is no failure.
  EXPECT_EQ(world.files.list(install_dir),
            (std::vector<NativePath>{u"THIRD-PARTY-NOTICES.txt.tessaro-old", u"lib.dll"}));
  EXPECT_EQ(world.files.content(installed("lib.dll") + u"\\mine.txt"), "kept");
  EXPECT_FALSE(world.registry.key_exists(entry_key));
}

struct UnreadableCase {
  // Serves as the name of the test as well, so it takes letters, digits and underscores only.
  std::string label;
  // A plain function pointer is enough as long as the cases capture nothing; a lambda with a
  // capture does not convert to it.
  void (*arrange)(sim::SimulatedWindows&);
  std::string reason;
};

void PrintTo(const UnreadableCase& c, std::ostream* out) { *out << c.label; }

class UnreadableManifestUninstall : public testing::TestWithParam<UnreadableCase> {
 protected:
  void SetUp() override { install_then_start_uninstaller(world, payload_of(release_files("new"))); }
  sim::SimulatedWindows world;
};

// Without its manifest nothing is known about what to remove: the uninstall changes nothing
// and says why, before any question.
TEST_P(UnreadableManifestUninstall, ChangesNothingAndSaysWhy) {
  GetParam().arrange(world);
  const sim::WorldState before = world.state();
  // The exit code is 1 even where another process holds the manifest. The 6 of the other tests is
  // for installed files in use, which cannot be looked at before the manifest has been read.
  EXPECT_EQ(run(world, tessaro::Uninstall{.quiet = false}, Bytes{}), 1);
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].text,
            failed_text("the install manifest " + from_wide_lossy(installed("tessaro-install.txt")) +
                        " cannot be read: " + GetParam().reason));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableManifestUninstall,
    testing::Values(
        UnreadableCase{"HeldByAnotherProcess",
                       [](sim::SimulatedWindows& w) { w.files.hold_open(installed("tessaro-install.txt")); },
                       "The process cannot access the file because it is being used by another process. (os error 32)"},
        UnreadableCase{"ReadFails",
                       [](sim::SimulatedWindows& w) {
                         // The failure is bound to reading this one file, so this case comes a
                         // step later than the sharing violation above, which already refuses the
                         // opening.
                         w.core.fail_operation(sim::Operation::read_file, u"tessaro-install.txt",
                                               win32_error::io_device);
                       },
                       "The request could not be performed because of an I/O device error. (os error 1117)"}),
    [](const auto& test) { return test.param.label; });

TEST_F(Uninstall, CancelAtTheClosingQuestionIsSilentAndChangesNothing) {
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, 0, false});
  // The answers are used up in order: idok agrees to the removal, idcancel refuses to close the
  // running program. With the first one missing, the cancel would hit the confirmation and the
  // second question would never come.
  world.dialogs.answers = {idok, idcancel};
  const sim::WorldState before = world.state();
  // Cancelling here gives the same 3 as declining at the start, and the two dialogs counted below
  // leave no room for a message after it.
  EXPECT_EQ(uninstall(false), 3);
  ASSERT_EQ(world.dialogs.shown().size(), 2u);
  EXPECT_EQ(world.dialogs.shown()[0].text, confirm_text(user_data));
  EXPECT_EQ(world.dialogs.shown()[1].text,
            "Tessaro is running and has to close first. Open connections will end. Close Tessaro now?");
  EXPECT_EQ(world.dialogs.shown()[1].style, question_box);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

TEST_F(Uninstall, OnlyFilesThatExistAreOfferedForClosing) {
  ASSERT_TRUE(world.files.delete_file(WideString(installed("lib.dll"))));
  ASSERT_TRUE(world.files.delete_file(WideString(installed("THIRD-PARTY-NOTICES.txt"))));
  // One entry is missing and one is a folder under an entry's name. Neither is a file the
  // installation could be running from, so both have to be absent from the list.
  world.files.add_directory(installed("THIRD-PARTY-NOTICES.txt"));
  // With std::nullopt where the other tests pass 0, the program does not close and the run ends
  // with 6. The test is after the list that was registered before that.
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, std::nullopt, false});
  EXPECT_EQ(uninstall(true), 6);
  ASSERT_FALSE(world.restart_manager.registrations().empty());
  EXPECT_EQ(world.restart_manager.registrations()[0], std::vector<NativePath>{installed("tessaro-desktop.exe")});
}

// Where the uninstall may find itself started, and what a manifest there may claim. Only the
// uninstaller that the manifest of the per-user install folder names acts.
struct OriginCase {
  std::string name;
  NativePath program;              // the running program, planted unless it is the installed uninstaller
  std::string manifest;            // planted beside it; empty keeps the installation's own
  std::vector<PayloadFile> files;  // planted beside it, named by that manifest
};

void PrintTo(const OriginCase& c, std::ostream* out) { *out << c.name; }

const NativePath downloads = u"C:\\Users\\Ann\\Downloads";
// The planted manifest names these as parts of an installation. An uninstall that trusted any
// manifest beside it would delete the user's own files, and the comparison of states would show
// it.
const std::vector<PayloadFile> downloaded_files{{program_role, "report.pdf", "the user's report"},
                                                {file_role, "photo.jpg", "the user's photo"}};

// Takes the list by value, so the shared downloaded_files stays as it is and each case can add an
// uninstaller of a different name.
std::vector<PayloadFile> with_uninstaller(std::vector<PayloadFile> files, std::string name) {
  files.push_back({uninstaller_role, std::move(name), "uninstall.exe new"});
  return files;
}

class NotOurs : public Uninstall, public testing::WithParamInterface<OriginCase> {};

TEST_P(NotOurs, FindsNoInstallationAndChangesNothing) {
  const OriginCase& c = GetParam();
  // Dereferenced without a check, so each case must give a full path with a folder in it.
  const NativePath folder = *parent_folder(c.program);
  for (const PayloadFile& file : c.files) world.files.add_file(join_path(folder, file.name), file.content);
  // In a case inside the install folder this replaces the manifest that the install wrote; an
  // empty text leaves that one in force.
  if (!c.manifest.empty()) world.files.add_file(join_path(folder, "tessaro-install.txt"), c.manifest);
  // Plants the program only where nothing has its name yet, so the installed uninstaller and a
  // file planted just above keep their content.
  if (!world.files.exists(c.program)) world.files.add_file(c.program, "the running program");
  world.process.module_path = c.program;
  const sim::WorldState before = world.state();

  EXPECT_EQ(uninstall(false), 1);
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].text, no_installation_text);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

// The cases fail on different conditions. Those in Downloads and in Backup lie outside the install
// folder, even where the manifest names the running program. Those inside it run under a name that
// the manifest does not give to an uninstaller, or have a manifest that lists none.
INSTANTIATE_TEST_SUITE_P(
    Uninstall, NotOurs,
    testing::Values(
        // A browser saved a file of the manifest's name beside the downloaded setup; it even
        // names the setup as its uninstaller.
        OriginCase{"SetupInDownloadsNamedByAPlantedManifest", join_path(downloads, "tessaro-setup.exe"),
                   manifest_for("1.0.0", with_uninstaller(downloaded_files, "tessaro-setup.exe"), "Tessaro.lnk"),
                   downloaded_files},
        OriginCase{"SetupInDownloadsBesideAPlantedManifest", join_path(downloads, "tessaro-setup.exe"),
                   manifest_for("1.0.0", with_uninstaller(downloaded_files, "uninstall.exe")), downloaded_files},
        // A whole installation copied elsewhere, its uninstaller started there.
        OriginCase{"InstallationCopiedElsewhere", u"C:\\Users\\Ann\\Backup\\tessaro\\uninstall.exe",
                   manifest_for("1.0.0", release_files("new")), release_files("new")},
        // In the install folder, but not the uninstaller that the manifest names.
        OriginCase{"ACopyOfTheUninstaller", installed("uninstall-copy.exe"), "", {}},
        OriginCase{"TheSetupCopiedIntoTheInstallFolder", installed("tessaro-setup.exe"), "", {}},
        OriginCase{"AManifestWithoutUninstaller",
                   installed("uninstall.exe"),
                   manifest_for("1.0.0", {{program_role, "tessaro-desktop.exe", ""}, {file_role, "lib.dll", ""}}),
                   {}}),
    [](const auto& test) { return test.param.name; });

TEST_F(Uninstall, ThePerUserProgramsFolderUnknownStopsItBeforeAnything) {
  // Nor does an uninstall entry of ours name this folder.
  ASSERT_TRUE(world.registry.reg_delete_tree(to_wide(entry_key)));
  // With the entry deleted above, this lookup is the last way to prove where the program lies. Its
  // failure is then reported as an error, not as a missing installation.
  world.core.fail_operation(sim::Operation::sh_get_known_folder_path, sim::SimulatedShell::default_user_program_files,
                            win32_error::access_denied);
  // The system text ends in a line break that must not reach the message. The code in the message
  // is the same number read as signed: 0x80070005 is 2147942405, and less 4294967296 that gives
  // -2147024891.
  world.process.messages[{false, 0x80070005u}] = u"Access is denied.\r\n";
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(false), 1);
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].text, failed_text("Access is denied. (os error -2147024891)"));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  // Asked without KF_FLAG_CREATE: the uninstall creates no folder.
  ASSERT_FALSE(world.shell.requests().empty());
  // Requests made by the install stand earlier in the list; the last one belongs to the uninstall.
  EXPECT_EQ(world.shell.requests().back().flags, 0u);
}

const NativePath redirected_programs = u"C:\\Users\\Ann\\OneDrive\\Programs";

// The per-user programs folder moved after the install (redirected to another drive, or the
// shell cannot name it any more): the uninstall entry that the install wrote still names this
// folder and this uninstaller, so the installation goes.
TEST_F(Uninstall, AfterTheProgramsFolderMovedTheUninstallEntryProvesTheOrigin) {
  // One answer names a different folder, the other is an error instead of a folder. Each gets a
  // fresh world, since the first pass removes its installation.
  for (const sim::KnownFolderAnswer& answer :
       {sim::KnownFolderAnswer{redirected_programs}, sim::KnownFolderAnswer{HResult(0x80070005u)}}) {
    sim::SimulatedWindows moved;
    install_then_start_uninstaller(moved, payload);
    moved.files.add_directory(redirected_programs);
    // Set only after the install, which therefore went to the old place and wrote its entry for
    // it. Set earlier, the install would have followed the new answer.
    moved.shell.set_folder(known_folder::user_program_files, answer);
    EXPECT_EQ(run(moved, tessaro::Uninstall{.quiet = true}, Bytes{}), 0);
    sim::WorldState expected = after_a_clean_uninstall();
    // Adding the redirected folder also made its parent, and both outlast the uninstall. They go
    // at the end of the list, so it is sorted again before the comparison.
    expected.folders.insert(expected.folders.end(), {"C:\\Users\\Ann\\OneDrive", "C:\\Users\\Ann\\OneDrive\\Programs"});
    std::ranges::sort(expected.folders);
    EXPECT_EQ(moved.state(), expected) << sim::difference(expected, moved.state());
  }
}

// What the uninstall entry must say for it to prove the origin: this folder and this program.
TEST_F(Uninstall, AfterTheProgramsFolderMovedAnEntryNamingAnotherUninstallerProvesNothing) {
  // Each pass falsifies one value and leaves the other as the install wrote it. Since both runs
  // are refused, a match of only one of the two is not enough.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"InstallLocation", "C:\\Users\\Ann\\Elsewhere\\tessaro"},
           {"UninstallString", "\"C:\\Users\\Ann\\Downloads\\tessaro-setup.exe\" --uninstall"}}) {
    SCOPED_TRACE(name);
    sim::SimulatedWindows moved;
    install_then_start_uninstaller(moved, payload);
    moved.files.add_directory(redirected_programs);
    moved.shell.set_folder(known_folder::user_program_files, redirected_programs);
    moved.registry.set_string(entry_key, name, value);
    const sim::WorldState before = moved.state();
    EXPECT_EQ(run(moved, tessaro::Uninstall{.quiet = true}, Bytes{}), 1);
    EXPECT_EQ(moved.process.standard_error(), no_installation_text + "\n");
    EXPECT_EQ(moved.state(), before) << sim::difference(before, moved.state());
  }
}

TEST_F(Uninstall, TheInstallFolderIsRecognisedInOtherLetterCase) {
  // Folder and file name both differ in case from what was installed, so the comparison with the
  // install folder and the one with the manifest's uninstaller name must both ignore it. The
  // result has to equal that of the ordinary spelling.
  world.process.module_path = u"c:\\users\\ann\\appdata\\local\\programs\\TESSARO\\UNINSTALL.EXE";
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.state(), after_a_clean_uninstall()) << sim::difference(after_a_clean_uninstall(), world.state());
}

TEST_F(Uninstall, AnotherUninstallerLineBesideTheRunningOneIsRemoved) {
  std::vector<PayloadFile> files = release_files("new");
  // The manifest now has two uninstaller lines. Only the running one needs the move to the
  // temporary folder; the other can be deleted like an ordinary file. Skipping each line of that
  // role would leave uninstall-old.exe and its folder behind.
  files.push_back({uninstaller_role, "uninstall-old.exe", "an older uninstaller"});
  world.files.add_file(installed("uninstall-old.exe"), "an older uninstaller");
  world.files.add_file(installed("tessaro-install.txt"), manifest_for(SETUP_VERSION, files));
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.state(), after_a_clean_uninstall()) << sim::difference(after_a_clean_uninstall(), world.state());
}

TEST_F(Uninstall, UrlCommandInOtherLetterCaseIsRemoved) {
  // The registered command still means the installed program, in capitals. A comparison by exact
  // characters would take it for someone else's and leave the URL key behind.
  world.registry.set_string(command_key, "",
                            "\"C:\\USERS\\ANN\\APPDATA\\LOCAL\\PROGRAMS\\TESSARO\\TESSARO-DESKTOP.EXE\" -- \"%1\"");
  world.registry.set_string(entry_key, "InstallLocation", "c:\\users\\ann\\appdata\\local\\programs\\tessaro");
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_FALSE(world.registry.key_exists(url_key));
  EXPECT_FALSE(world.registry.key_exists(entry_key));
}

struct ElsewhereCase {
  std::string name;
  std::string command;   // the URL protocol's open command
  std::string location;  // the uninstall entry's InstallLocation
};

void PrintTo(const ElsewhereCase& c, std::ostream* out) { *out << c.name; }

class RegistrationElsewhere : public Uninstall, public testing::WithParamInterface<ElsewhereCase> {};

TEST_P(RegistrationElsewhere, IsKept) {
  // Both registrations are changed after the install, as another installation taking them over
  // would do. The program still runs from the real install folder, so the uninstall itself goes
  // ahead and only these two keys are left alone.
  world.registry.set_string(command_key, "", GetParam().command);
  world.registry.set_string(entry_key, "InstallLocation", GetParam().location);
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.registry.string_value(command_key, ""), GetParam().command);
  EXPECT_EQ(world.registry.string_value(entry_key, "InstallLocation"), GetParam().location);
  EXPECT_FALSE(world.files.exists(install_dir));
  // The shell hears that associations changed even though none of ours went.
  ASSERT_EQ(world.shell.change_notifications(), 2u);  // the install's and the uninstall's
  // Index 0 is the notice sent by the install, index 1 the one from the uninstall.
  EXPECT_EQ(world.shell.notifications()[1], (sim::ChangeNotification{0x08000000, 0}));
}

// The last two cases do point into the install folder, but in a form the setup does not write: no
// quotes, a trailing backslash, a missing closing quote, forward slashes. Apart from letter case
// the text has to match, and in doubt the registration is kept.
INSTANTIATE_TEST_SUITE_P(
    Uninstall, RegistrationElsewhere,
    testing::Values(ElsewhereCase{"OtherFolder", "\"C:\\Other\\tessaro-desktop.exe\" -- \"%1\"", "C:\\Other"},
                    ElsewhereCase{"Unquoted", install_dir_text + "\\tessaro-desktop.exe -- \"%1\"",
                                  install_dir_text + "\\"},
                    ElsewhereCase{"NoClosingQuote", "\"" + install_dir_text + "\\tessaro-desktop.exe",
                                  "C:/Users/Ann/AppData/Local/Programs/tessaro"}),
    [](const auto& test) { return test.param.name; });

// A value of a type the setup never writes, where the uninstall looks for its own registration.
struct ForeignTypeCase {
  std::string name;
  std::string key;
  std::string value_name;
  sim::RegistryData data;
  std::string other_key;  // the other registration, which is ours and goes
};

void PrintTo(const ForeignTypeCase& c, std::ostream* out) { *out << c.name; }

// Gives the bytes of a registry string: the low byte of each unit first, then a two-byte
// terminator. For example, u"%" is 0x0025 and becomes 25 00 00 00.
std::vector<std::byte> utf16_bytes(std::u16string_view text) {
  std::vector<std::byte> out;
  for (const char16_t unit : text) {
    out.push_back(static_cast<std::byte>(unit & 0xFF));
    out.push_back(static_cast<std::byte>(unit >> 8));
  }
  out.insert(out.end(), 2, std::byte{0});
  return out;
}

constexpr std::uint32_t reg_expand_sz = 2;
constexpr std::uint32_t reg_dword = 4;
// Expanded, this text would lead to the installed program. It is still to be kept, because the
// type alone shows that the setup did not write it.
const sim::RegistryData expandable_program{
    reg_expand_sz, utf16_bytes(u"\"%LOCALAPPDATA%\\Programs\\tessaro\\tessaro-desktop.exe\" -- \"%1\"")};
const sim::RegistryData expandable_folder{reg_expand_sz, utf16_bytes(u"%LOCALAPPDATA%\\Programs\\tessaro")};
// Four bytes with the low one first, which is the number 1.
const sim::RegistryData a_number{reg_dword, {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}}};

class ForeignType : public Uninstall, public testing::WithParamInterface<ForeignTypeCase> {};

// The strange value must neither be deleted nor stop the run. That the other key goes shows that
// the two registrations are judged separately.
TEST_P(ForeignType, IsLeftAsItIsAndTheUninstallGoesOn) {
  const ForeignTypeCase& c = GetParam();
  world.registry.set_value(c.key, c.value_name, c.data);
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.process.standard_error(), removed_text(user_data) + "\n");
  EXPECT_EQ(world.registry.value(c.key, c.value_name), c.data);
  EXPECT_FALSE(world.registry.key_exists(c.other_key));
  EXPECT_FALSE(world.files.exists(install_dir));
}

INSTANTIATE_TEST_SUITE_P(
    Uninstall, ForeignType,
    testing::Values(ForeignTypeCase{"ExpandableUrlCommand", command_key, "", expandable_program, entry_key},
                    ForeignTypeCase{"NumberAsUrlCommand", command_key, "", a_number, entry_key},
                    ForeignTypeCase{"ExpandableInstallLocation", entry_key, "InstallLocation", expandable_folder,
                                    url_key},
                    ForeignTypeCase{"NumberAsInstallLocation", entry_key, "InstallLocation", a_number, url_key}),
    [](const auto& test) { return test.param.name; });

TEST_F(Uninstall, MissingFilesAndShortcutAreSkippedAndLeftoversRemoved) {
  ASSERT_TRUE(world.files.delete_file(WideString(installed("lib.dll"))));
  ASSERT_TRUE(world.files.delete_file(WideString(shortcut_path())));
  // This entry has its regular file and a staged one at the same time; both have to go for the
  // folder to become empty.
  world.files.add_file(installed("THIRD-PARTY-NOTICES.txt.tessaro-new"), "staged");
  world.files.add_file(installed("tessaro-desktop.exe.tessaro-old"), "backup");
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_FALSE(world.files.exists(install_dir));
  EXPECT_EQ(world.process.standard_error(), removed_text(user_data) + "\n");
}

TEST_F(Uninstall, AStartMenuFolderThatIsGoneIsNotCreatedAgain) {
  ASSERT_TRUE(world.files.delete_file(WideString(shortcut_path())));
  // The shortcut has to be deleted first, since a folder that still holds something cannot be
  // removed.
  ASSERT_TRUE(world.files.remove_directory(WideString(programs_dir)));
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.process.standard_error(), removed_text(user_data) + "\n");
  EXPECT_FALSE(world.files.exists(programs_dir));
  EXPECT_FALSE(world.files.exists(install_dir));
}

// Held by a process that the Restart Manager did not report: waited for, then in use.
TEST_F(Uninstall, FileHeldForGoodStopsItAndARerunFinishes) {
  world.files.hold_open(installed("lib.dll"));
  EXPECT_EQ(uninstall(true), 6);
  EXPECT_EQ(
      world.process.standard_error(),
      test::install_dir_text + "\\lib.dll is in use by another program. Close that program, then start this again.\n");
  // The time slept equals the patience exactly, so the wait is neither cut short nor started a
  // second time for the same file.
  EXPECT_EQ(world.process.slept_milliseconds(), file_retry_patience_milliseconds);
  // The manifest, the uninstaller and both registrations are still there, and the second run below
  // depends on that: it reads the same manifest and needs the same running program.
  EXPECT_TRUE(world.files.exists(installed("tessaro-install.txt")));
  EXPECT_TRUE(world.files.exists(installed("uninstall.exe")));
  EXPECT_TRUE(world.registry.key_exists(url_key));
  EXPECT_TRUE(world.registry.key_exists(entry_key));

  world.files.release(installed("lib.dll"));
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.state(), after_a_clean_uninstall()) << sim::difference(after_a_clean_uninstall(), world.state());
}

// Every file is marked for deletion, several at once, before the first one goes: one that stays
// held fails the uninstall with its name, and nothing is removed, registrations included.
TEST_F(Uninstall, AFileThatStaysHeldFailsTheUninstallAndNothingGoes) {
  // The held file is a leftover, not a file the manifest lists. Leftovers therefore have to be
  // part of the check that comes before the first removal.
  world.files.add_file(installed("lib.dll.tessaro-new"), "staged");
  world.files.hold_open(installed("lib.dll.tessaro-new"));
  const sim::WorldState before = world.state();
  EXPECT_EQ(uninstall(true), 6);
  EXPECT_EQ(world.process.standard_error(),
            install_dir_text +
                "\\lib.dll.tessaro-new is in use by another program. Close that program, then start "
                "this again.\n");
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  // A file marked for deletion is held through an open handle, so giving up has to close the
  // handles gathered so far as well as keep the files.
  EXPECT_EQ(world.files.open_handles(), 0u);
  world.files.release(installed("lib.dll.tessaro-new"));
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_FALSE(world.files.exists(install_dir));
}

TEST_F(Uninstall, AFailureAtTheUninstallEntryKeepsWhatWentBeforeAndWhatComesAfter) {
  // Bound to the name of the uninstall entry's key, so the removal of the URL protocol, which uses
  // the same kind of operation, still succeeds.
  world.core.fail_operation(sim::Operation::reg_delete_tree, u"app.tessaro.desktop", win32_error::access_denied);
  // A failure halfway is not rolled back. The manifest and the uninstaller are left until last, so
  // a run that stops here still leaves the two files another run starts from.
  EXPECT_EQ(uninstall(true), 1);
  EXPECT_EQ(world.process.standard_error(), failed_text("Access is denied. (os error 5)") + "\n");
  // The files, the shortcut and the URL protocol went first ...
  EXPECT_EQ(world.files.list(install_dir), (std::vector<NativePath>{u"tessaro-install.txt", u"uninstall.exe"}));
  EXPECT_FALSE(world.files.exists(shortcut_path()));
  EXPECT_FALSE(world.registry.key_exists(url_key));
  // ... the uninstall entry, the shell's notice, the manifest and the move were still to come.
  EXPECT_TRUE(world.registry.key_exists(entry_key));
  EXPECT_EQ(world.shell.change_notifications(), 1u);  // the install's
  EXPECT_FALSE(world.files.exists(moved_uninstaller));
}

// Without LOCALAPPDATA no folder of the user's data is known: the question has an empty text
// where its path stood, and the last message says nothing of the data.
TEST_F(Uninstall, WithoutLocalAppDataThePathTextIsEmpty) {
  world.process.environment.clear();
  EXPECT_EQ(uninstall(false), 0);
  ASSERT_EQ(world.dialogs.shown().size(), 2u);
  EXPECT_EQ(world.dialogs.shown()[0].text, confirm_text(""));
  EXPECT_EQ(world.dialogs.shown()[1].text, "Tessaro has been removed.");
}

// The sentence about the user's data comes only when that folder is there; a link to a folder
// counts.
TEST(UninstallMessage, SaysWhereTheUsersDataStaysOnlyWhenItIsThere) {
  const NativePath data = u"C:\\Users\\Ann\\AppData\\Local\\tessaro";
  const NativePath elsewhere = u"C:\\Profiles\\Ann\\tessaro";
  // ASSERT_TRUE needs a function that returns nothing, and on failure it leaves only this lambda:
  // the failure is recorded, but the case goes on.
  const auto no_folder = [&](sim::SimulatedWindows& world) {
    ASSERT_TRUE(world.files.remove_directory(WideString(data)));
  };
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> prepare;
    std::string removed;
  };
  // The lambdas refer to the locals above by reference, which holds because the cases are used
  // only within this test.
  const Case cases[] = {
      {"there", [](sim::SimulatedWindows&) {}, removed_text(from_wide_lossy(data))},
      {"never made", no_folder, "Tessaro has been removed."},
      {"a file in its place",
       [&](sim::SimulatedWindows& world) {
         no_folder(world);
         // Something exists at the path, so a check for mere existence would wrongly announce the
         // user's data.
         world.files.add_file(data, "not a folder");
       },
       "Tessaro has been removed."},
      {"a link to a folder",
       [&](sim::SimulatedWindows& world) {
         no_folder(world);
         world.files.add_directory(elsewhere);
         // The folder made way first so that the link can take its name. The message gives the
         // path of the link, not that of its target.
         world.files.add_link(data, elsewhere, true);
       },
       removed_text(from_wide_lossy(data))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    install_then_start_uninstaller(world, payload_of(release_files("new")));
    c.prepare(world);
    EXPECT_EQ(run(world, tessaro::Uninstall{.quiet = true}, Bytes{}), 0);
    EXPECT_EQ(world.process.standard_error(), c.removed + "\n");
  }
}

TEST_F(Uninstall, WithoutTheNewerTemporaryPathCallTheOlderOneIsUsed) {
  // The older call must lead to the same temporary folder, so the moved copy is expected under the
  // same path as in the other tests.
  world.process.has_temp_path2 = false;
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.files.content(moved_uninstaller), "uninstall.exe new");
  EXPECT_FALSE(world.files.exists(install_dir));
}

// The running uninstaller cannot be deleted; when it cannot move away either, the folder stays
// holding it alone. Everything else is gone, so the run still succeeds.
struct StayCase {
  std::string name;
  void (*arrange)(sim::SimulatedWindows&);
};

void PrintTo(const StayCase& c, std::ostream* out) { *out << c.name; }

class UninstallerStays : public Uninstall, public testing::WithParamInterface<StayCase> {};

// The message is that of a full success and the manifest is gone too; the one file left is the
// uninstaller, with its content intact.
TEST_P(UninstallerStays, WithItsFolderAndNothingElse) {
  GetParam().arrange(world);
  EXPECT_EQ(uninstall(true), 0);
  EXPECT_EQ(world.process.standard_error(), removed_text(user_data) + "\n");
  EXPECT_EQ(world.files.list(install_dir), std::vector<NativePath>{u"uninstall.exe"});
  EXPECT_EQ(world.files.content(installed("uninstall.exe")), "uninstall.exe new");
  EXPECT_FALSE(world.files.exists(shortcut_path()));
  EXPECT_FALSE(world.registry.key_exists(url_key));
  EXPECT_FALSE(world.registry.key_exists(entry_key));
  // The folder is not even tried: it cannot be empty.
  EXPECT_EQ(world.core.count(sim::Operation::remove_directory), 0u);
}

// The move fails for three reasons: no temporary folder is known, it lies on another volume where
// a rename cannot reach, or its path leads to a folder that does not exist.
INSTANTIATE_TEST_SUITE_P(Uninstall, UninstallerStays,
                         testing::Values(StayCase{"NoTemporaryFolder",
                                                  [](sim::SimulatedWindows& w) { w.process.temp_folder.reset(); }},
                                         StayCase{"TemporaryFolderOnAnotherVolume",
                                                  [](sim::SimulatedWindows& w) {
                                                    constexpr Win32Code not_same_device = 17;  // ERROR_NOT_SAME_DEVICE
                                                    w.core.fail_operation(sim::Operation::move_file_replace,
                                                                          u"uninstall.exe", not_same_device);
                                                  }},
                                         StayCase{"TemporaryFolderGone",
                                                  [](sim::SimulatedWindows& w) {
                                                    w.process.temp_folder = u"C:\\Users\\Ann\\AppData\\Local\\Gone\\";
                                                  }}),
                         [](const auto& test) { return test.param.name; });

// The uninstallers that earlier uninstalls moved into the temporary folder go with the next
// run, install or uninstall, unless one still runs; nothing else there is touched.
TEST(MovedUninstallers, EarlierCopiesGoAndOnlyThose) {
  const Bytes payload = payload_of(release_files("new"));
  // The flag says whether the file must still be there after the run. A name counts only as the
  // exact prefix, one to ten digits and .exe: 4294967295, the largest 32-bit number, has ten
  // digits and goes, while 42949672950 has eleven and stays.
  const std::vector<std::pair<std::string, bool>> names{
      {"tessaro-uninstall-100.exe", false},         // an earlier copy: goes
      {"tessaro-uninstall-4294967295.exe", false},  // read-only, as the move kept it: goes too
      {"tessaro-uninstall-200.exe", true},          // still running
      {"Tessaro-Uninstall-300.EXE", true},          // not our spelling
      {"tessaro-uninstall-.exe", true},
      {"tessaro-uninstall-12a.exe", true},
      {"tessaro-uninstall-400.exe.txt", true},
      {"my-tessaro-uninstall-500.exe", true},
      {"tessaro-uninstall-42949672950.exe", true},  // more digits than a process id has
  };
  for (const bool uninstalling : {false, true}) {
    SCOPED_TRACE(uninstalling ? "uninstall" : "install");
    sim::SimulatedWindows world;
    if (uninstalling) install_then_start_uninstaller(world, payload);
    // Planted after the installation was made, because an install clears old copies as well and
    // would have removed them before the run under test.
    for (const auto& [name, stays] : names) world.files.add_file(join_path(temp_dir, name), name);
    world.files.set_attributes(join_path(temp_dir, "tessaro-uninstall-4294967295.exe"), file_attribute::read_only);
    // A running executable cannot be deleted.
    world.core.fail_operation(sim::Operation::delete_file, u"tessaro-uninstall-200.exe", win32_error::access_denied);
    // A folder and a link whose names fit the pattern in full. They show that the name is not
    // enough: only a plain file is removed, and the link's target must not be touched through it.
    world.files.add_directory(join_path(temp_dir, "tessaro-uninstall-600.exe"));
    world.files.add_file(u"C:\\Users\\Ann\\precious.txt", "the user's own");
    world.files.add_link(join_path(temp_dir, "tessaro-uninstall-700.exe"), u"C:\\Users\\Ann\\precious.txt", false,
                         false);

    // The run succeeds although one old copy could not be deleted: clearing them is a side task
    // whose failure does not change the exit code.
    EXPECT_EQ(uninstalling ? run(world, tessaro::Uninstall{.quiet = true}, Bytes{})
                           : run(world, Install{.quiet = true, .launch = false}, payload),
              0);
    for (const auto& [name, stays] : names) {
      EXPECT_EQ(world.files.exists(join_path(temp_dir, name)), stays) << name;
    }
    EXPECT_TRUE(world.files.is_directory(join_path(temp_dir, "tessaro-uninstall-600.exe")));
    EXPECT_EQ(world.files.content(u"C:\\Users\\Ann\\precious.txt"), "the user's own");
    EXPECT_TRUE(world.files.link_target(join_path(temp_dir, "tessaro-uninstall-700.exe")));
    // This run's own copy stays: it is the running program.
    EXPECT_EQ(world.files.exists(moved_uninstaller), uninstalling);
  }
}

}  // namespace
}  // namespace tessaro::test

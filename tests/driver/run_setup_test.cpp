// The setup driver on the simulated Windows: outcomes, messages, the lock and the start of
// the installed program.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "product.h"
#include "setup_world.h"
#include "system/dialog_api.h"

namespace tessaro::test {
namespace {

// The tests use this name from both sides: they plant a mutex under it to play another setup, and
// they compare it with the name the driver passes to create_mutex. It has to match the driver's
// name exactly, or the planted lock would block nothing.
const std::u16string lock_name = u"Local\\app.tessaro.desktop.setup";
// The three styles share the bit 0x00010000 and differ in the low byte. Tests compare the whole
// value, so a change to one flag in the driver fails them.
constexpr std::uint32_t error_box = 0x00010010;
constexpr std::uint32_t info_box = 0x00010040;
// Besides being checked itself, this value is how the interactive outcome test tells a question
// from a final message.
constexpr std::uint32_t question_box = 0x00010021;

// The frame around a reason for exit code 1: failed("payload damaged") gives "Tessaro could not be
// installed: payload damaged". There is no line break at the end; tests that read standard error
// append it.
std::string failed(std::string_view reason) { return "Tessaro could not be installed: " + std::string(reason); }

std::string newer_than_this(std::string_view installed) {
  return "Tessaro " + std::string(installed) + " is installed, which is newer than " + SETUP_VERSION +
         ". Nothing was changed. To go back to an older version, remove Tessaro first.";
}

// One row drives two tests, an interactive and a quiet run, which must end with the same exit code
// and the same text. A row therefore may not depend on the way the message is delivered.
struct OutcomeCase {
  std::string name;
  // Called on a fresh world before the driver starts, once for each of the two tests, so it must
  // be repeatable and keep no state between calls.
  std::function<void(sim::SimulatedWindows&)> prepare;
  Bytes payload;
  int exit_code;
  std::string text;     // the one message; empty for none
  std::uint32_t style;  // of that message's box
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OutcomeCase. A failure then prints the row's name instead of a dump of its bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

// Builds the table that both Outcome tests run through. The exit codes in it are 0 for success, 1
// for a failure with a reason, 4 for a newer version installed, 5 for a lock held elsewhere and 6
// for files still in use.
std::vector<OutcomeCase> outcome_cases() {
  const auto old_files = release_files("old");
  const auto nothing = [](sim::SimulatedWindows&) {};
  // The lambdas run long after this function has returned, so they capture by value; a reference
  // to old_files or to installed_old would dangle. The planted version is old enough to pass the
  // version check, so the rows that use it reach their own obstacle instead of ending with 4.
  const auto installed_old = [old_files](sim::SimulatedWindows& world) {
    plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  };
  Bytes trailing = payload_of(release_files("new"));
  // One byte after a complete payload is enough: the PayloadFormat row expects it to be refused as
  // trailing bytes, not ignored.
  trailing.push_back(std::byte{0});
  return {
      {"Success", nothing, payload_of(release_files("new")), 0, "", 0},
      {"NewerInstalled",
       [old_files](sim::SimulatedWindows& world) {
         plant_installation(world, manifest_for("2.0.0", old_files), old_files);
       },
       payload_of(release_files("new")), 4, newer_than_this("2.0.0"), info_box},
      // A later setup's manifest, with lines this one does not know: its version still counts.
      {"NewerInstalledWithAManifestOfALaterFormat",
       [old_files](sim::SimulatedWindows& world) {
         // The unknown line is appended to an otherwise normal manifest. The row expects 4 and the
         // version in the text, where a manifest that cannot be read at all ends with 1.
         plant_installation(world, manifest_for("3.1.0", old_files) + "signature 00ff\n", old_files);
       },
       payload_of(release_files("new")), 4, newer_than_this("3.1.0"), info_box},
      // The uninstaller started without "--uninstall", from a folder that is not its installation.
      {"NoPayload", nothing, Bytes{}, 1, "There is no installation of Tessaro in this folder", error_box},
      {"PayloadFormat", nothing, trailing, 1, failed("payload format: trailing bytes"), error_box},
      {"StillRunning",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         client_running_for_good(world);
       },
       payload_of(release_files("new")), 6, "Tessaro did not close. Close it yourself, then start this again.",
       error_box},
      // What stays is not our client: the programs that keep the files are named.
      {"OtherProgramsStay",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         other_program_holding(world, u"Backup Agent", "lib.dll");
         // This entry is a service and holds a different file than Backup Agent does, so the
         // expected text shows that names are gathered over all files and kinds of program, joined
         // with a comma.
         world.restart_manager.applications.push_back(
             {u"Windows Search", {installed("THIRD-PARTY-NOTICES.txt")}, std::nullopt, false, rm_app_type::service});
       },
       payload_of(release_files("new")), 6,
       "Files of Tessaro are still in use by Backup Agent, Windows Search. Close Backup Agent, Windows Search, then "
       "start this again.",
       error_box},
      {"TheClientAndAnotherProgramStay",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         other_program_holding(world, u"Backup Agent", "lib.dll");
         // Both obstacles are present, and the expected text speaks of the client alone: our own
         // program takes precedence over naming the others, although it is planted last here.
         client_running_for_good(world);
       },
       payload_of(release_files("new")), 6, "Tessaro did not close. Close it yourself, then start this again.",
       error_box},
      // Without the Restart Manager the files are probed: the first one held is named.
      {"TheProbeFindsAHeldFile",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         // With no session there is nobody to ask for names, so the message can only say "another
         // program".
         world.core.fail_operation(sim::Operation::rm_start_session, u"", win32_error::mod_not_found);
         world.files.hold_open(installed("lib.dll"));
         // A second held file, to show that the message names one file and does not list them all.
         world.files.hold_open(installed("THIRD-PARTY-NOTICES.txt"));
       },
       payload_of(release_files("new")), 6,
       test::install_dir_text + "\\lib.dll is in use by another program. Close that program, then start this again.",
       error_box},
      // The Restart Manager could not answer for all the files, but can for the one held.
      {"TheProbeFindsAHeldFileAndItsHolder",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         world.core.fail_operation(sim::Operation::rm_get_list, u"1", win32_error::io_device);
         world.files.hold_open(installed("lib.dll"));
         // Two separate settings for one situation: hold_open makes the file itself busy, while
         // this gives the Restart Manager a name to report. With only the first, as in
         // FileHeldForGood, the text falls back to "another program".
         other_program_holding(world, u"Backup Agent", "lib.dll");
       },
       payload_of(release_files("new")), 6,
       test::install_dir_text + "\\lib.dll is in use by Backup Agent. Close Backup Agent, then start this again.",
       error_box},
      {"LockHeld", [](sim::SimulatedWindows& world) { world.process.hold_mutex_elsewhere(lock_name); },
       payload_of(release_files("new")), 5, "Another setup of Tessaro is running. Wait until it has finished.",
       error_box},
      {"LockHeldByAnElevatedSetup",
       [](sim::SimulatedWindows& world) {
         // Windows answers access denied when the mutex exists but belongs to someone whose rights
         // we lack, so this error counts as a held lock and gives 5, not 1.
         world.core.fail_operation(sim::Operation::create_mutex, u"", win32_error::access_denied);
       },
       payload_of(release_files("new")), 5, "Another setup of Tessaro is running. Wait until it has finished.",
       error_box},
      {"LockNotCreatable",
       [](sim::SimulatedWindows& world) {
         // Any other reason is not taken for a running setup: path_not_found ends with 1 and shows
         // the system's own error text.
         world.core.fail_operation(sim::Operation::create_mutex, u"", win32_error::path_not_found);
       },
       payload_of(release_files("new")), 1, failed("The system cannot find the path specified. (os error 3)"),
       error_box},
      // Held by a process that the Restart Manager does not report: in use all the same, once
      // the setup has waited for it.
      {"FileHeldForGood",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         // No time is given, so the hold does not end and the driver's waiting has to give up. The
         // tests further down pass 60 and expect success in freeing the file.
         world.files.hold_open(installed("lib.dll"));
       },
       payload_of(release_files("new")), 6,
       test::install_dir_text + "\\lib.dll is in use by another program. Close that program, then start this again.",
       error_box},
      // A leftover staging file held by a program that the Restart Manager names for that file
      // (it was not asked about it before: no program runs from a staging name).
      {"FileHeldByANamedProgram",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         const NativePath leftover = installed("lib.dll.tessaro-new");
         // The file is held under its staging name, not as lib.dll, so the expected message must
         // carry the full name with ".tessaro-new".
         world.files.add_file(leftover, "left over");
         world.files.hold_open(leftover);
         world.restart_manager.applications.push_back({u"Text Editor", {leftover}});
       },
       payload_of(release_files("new")), 6,
       test::install_dir_text + "\\lib.dll.tessaro-new is in use by Text Editor. Close Text Editor, then start this "
                                "again.",
       error_box},
      {"ManifestUnreadable",
       [=](sim::SimulatedWindows& world) {
         installed_old(world);
         // The manifest exists but reading it fails. That must not be treated as "nothing
         // installed", which would let the setup go on over an installation of unknown version;
         // the run ends with 1 and names the path.
         world.core.fail_operation(sim::Operation::read_file, u"tessaro-install.txt", win32_error::io_device);
       },
       payload_of(release_files("new")), 1,
       failed("the install manifest " + install_dir_text +
              "\\tessaro-install.txt cannot be read: The request could not be performed because of an I/O device "
              "error. (os error 1117)"),
       error_box},
  };
}

class Outcome : public testing::TestWithParam<OutcomeCase> {};

// Runs the row with boxes allowed and without a launch, then checks the single message and what
// the run leaves behind.
TEST_P(Outcome, InteractiveRunShowsOneBoxCaptionedWithTheTitle) {
  const OutcomeCase& c = GetParam();
  sim::SimulatedWindows world;
  c.prepare(world);
  // The still-running case answers the closing question with OK; nothing else asks.
  EXPECT_EQ(run(world, Install{.quiet = false, .launch = false}, c.payload), c.exit_code);

  std::vector<sim::ShownBox> boxes = world.dialogs.shown();
  // Only StillRunning and its relatives can bring up the closing question. Dropping it from this
  // copy leaves the outcome's message, so one expectation fits every row.
  std::erase_if(boxes, [](const sim::ShownBox& box) { return box.style == question_box; });
  if (c.text.empty()) {
    EXPECT_TRUE(boxes.empty());
  } else {
    // An assertion that stops the test, because the lines below index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "Tessaro Setup");
    EXPECT_EQ(boxes[0].style, c.style);
  }
  EXPECT_EQ(world.process.standard_error(), "");
  // Holds for failing rows as well: every early way out of the driver has to close the handles it
  // opened.
  EXPECT_EQ(world.process.open_handles(), 0u);
  EXPECT_EQ(world.process.foreign_closes(), 0u);
  // With exit code 5 the lock belongs to someone else, and in LockHeld it rightly still exists
  // afterwards. In the other rows a mutex that remains would be the driver's own.
  if (c.exit_code != 5) {
    EXPECT_FALSE(world.process.mutex_exists(lock_name));
  }
}

TEST_P(Outcome, QuietRunWritesTheSameTextToStandardError) {
  const OutcomeCase& c = GetParam();
  sim::SimulatedWindows world;
  c.prepare(world);
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, c.payload), c.exit_code);
  EXPECT_TRUE(world.dialogs.shown().empty());
  // The quiet run adds exactly one line break to the text, and a successful install writes nothing
  // at all, not even an empty line.
  EXPECT_EQ(world.process.standard_error(), c.text.empty() ? "" : c.text + "\n");
  EXPECT_EQ(world.process.open_handles(), 0u);
  EXPECT_EQ(world.process.foreign_closes(), 0u);
}

// GoogleTest builds the test names from these row names, so each must be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Driver, Outcome, testing::ValuesIn(outcome_cases()),
                         [](const auto& test) { return test.param.name; });

TEST(Driver, BusyLockIsClosedBeforeTheMessageAndNothingChanges) {
  sim::SimulatedWindows world;
  world.process.hold_mutex_elsewhere(lock_name);
  // Taken after the foreign mutex is planted, so the comparison at the end covers just what the
  // run did.
  const sim::WorldState before = world.state();
  EXPECT_EQ(run(world, Install{.quiet = false, .launch = true}, payload_of(release_files("new"))), 5);

  const auto operations = world.core.operations();
  const auto closed = std::ranges::find(operations, "close_handle");
  const auto shown = std::ranges::find(operations, "message_box");
  // Both must be found first: a missing entry would give the end iterator, and the order check
  // below could then pass or fail for the wrong reason.
  ASSERT_NE(closed, operations.end());
  ASSERT_NE(shown, operations.end());
  // The iterators point into one list of operations in call order, so "less than" means "earlier".
  // A handle to a lock that another setup owns is given up before the box, which may stay open for
  // long; a lock of our own is kept through the box, see LockIsHeldDuringTheRunAndReleasedAfter.
  EXPECT_LT(closed, shown);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_TRUE(world.process.started().empty());
}

TEST(Driver, AnElevatedSetupsLockKeepsTheUninstallOutToo) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  const sim::WorldState before = world.state();
  // Planted after the installation is in place and the snapshot is taken, so it affects only the
  // uninstall run being tested.
  world.core.fail_operation(sim::Operation::create_mutex, u"", win32_error::access_denied);
  EXPECT_EQ(run(world, Uninstall{.quiet = true}, Bytes{}), 5);
  EXPECT_EQ(world.process.standard_error(), "Another setup of Tessaro is running. Wait until it has finished.\n");
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.process.foreign_closes(), 0u);
}

TEST(Driver, PayloadFormatErrorTouchesNothing) {
  sim::SimulatedWindows world;
  Bytes damaged = payload_of(release_files("new"));
  // Cutting off the last byte is the counterpart of the trailing byte in the PayloadFormat row:
  // one too few reads as "truncated", one too many as "trailing bytes".
  damaged.resize(damaged.size() - 1);
  const sim::WorldState before = world.state();
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = true}, damaged), 1);
  EXPECT_EQ(world.process.standard_error(), failed("payload format: truncated") + "\n");
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  // The install folder was not even looked up, which shows that the payload's format is checked
  // before anything about the computer is asked.
  EXPECT_EQ(world.core.count(sim::Operation::sh_get_known_folder_path), 0u);
}

TEST(Driver, CancelAtTheClosingQuestionIsSilentAndKeepsTheOldFiles) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, 0, false});
  // The scripted reply to the question. Cancelling has its own exit code, 3, so a caller can tell
  // it from a failure.
  world.dialogs.answers = {idcancel};
  const sim::WorldState before = world.state();

  EXPECT_EQ(run(world, Install{.quiet = false, .launch = true}, payload_of(release_files("new"))), 3);
  // Exactly one box is the silent part: after the question no further message reports the cancel.
  // Nothing may be changed before the answer either, as the state comparison below shows.
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].text,
            "Tessaro is running and has to close first. Open connections will end. Close Tessaro now?");
  EXPECT_EQ(world.dialogs.shown()[0].style, question_box);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_TRUE(world.process.started().empty());
}

// A request together with whether the installed program should start after it; the install itself
// succeeds in each case.
struct LaunchCase {
  std::string name;
  Install request;
  bool starts;
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

class Launch : public testing::TestWithParam<LaunchCase> {};

TEST_P(Launch, OnlyAnInteractiveInstallWithLaunchStartsTheProgram) {
  sim::SimulatedWindows world;
  EXPECT_EQ(run(world, GetParam().request, payload_of(release_files("new"))), 0);
  EXPECT_TRUE(world.dialogs.shown().empty());
  if (!GetParam().starts) {
    EXPECT_TRUE(world.process.started().empty());
    return;
  }
  ASSERT_EQ(world.process.started().size(), 1u);
  const sim::StartedProcess& started = world.process.started()[0];
  EXPECT_EQ(started.application, installed("tessaro-desktop.exe"));
  // The path is put in quotes as a whole, because Windows splits an unquoted command line at
  // spaces and an install path may contain them.
  EXPECT_EQ(started.command_line, u"\"" + installed("tessaro-desktop.exe") + u"\"");
  EXPECT_EQ(started.working_directory, install_dir);
  // Starting a process on Windows hands back handles to the process and its first thread. Both
  // have to be closed by the driver, while the program itself runs on.
  EXPECT_EQ(world.process.open_handles(), 0u);
  EXPECT_EQ(world.process.foreign_closes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, Launch,
    testing::Values(LaunchCase{"Interactive", {.quiet = false, .launch = true}, true},
                    LaunchCase{"NoLaunch", {.quiet = false, .launch = false}, false},
                    // "--quiet" alone: the command line never asks a quiet install to start the program.
                    LaunchCase{"Quiet", {.quiet = true, .launch = false}, false}),
    [](const auto& test) { return test.param.name; });

// The installation is complete by the time the program is started, so a failed start changes
// neither the exit code nor what the user sees.
TEST(Driver, ProgramThatCannotBeStartedStillSucceedsSilently) {
  sim::SimulatedWindows world;
  world.core.fail_operation(sim::Operation::create_process, u"", win32_error::file_not_found);
  EXPECT_EQ(run(world, Install{.quiet = false, .launch = true}, payload_of(release_files("new"))), 0);
  EXPECT_TRUE(world.dialogs.shown().empty());
  EXPECT_TRUE(world.process.started().empty());
  // Shows that the start was really tried, and that it was not repeated after the error. Without
  // this the test would also pass if the driver never launched anything.
  EXPECT_EQ(world.core.count(sim::Operation::create_process), 1u);
  EXPECT_EQ(world.process.open_handles(), 0u);
  EXPECT_EQ(world.process.foreign_closes(), 0u);
}

TEST(Driver, GermanUserGetsGermanTextsAndCaption) {
  sim::SimulatedWindows world;
  // The first language of the user's list decides here, although English is in the list too.
  world.process.ui_languages = {u"de-DE", u"en-US"};
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("2.0.0", old_files), old_files);
  EXPECT_EQ(run(world, Install{.quiet = false, .launch = true}, payload_of(release_files("new"))), 4);
  ASSERT_EQ(world.dialogs.shown().size(), 1u);
  EXPECT_EQ(world.dialogs.shown()[0].caption, "Tessaro einrichten");
  EXPECT_EQ(world.dialogs.shown()[0].text, std::string("Installiert ist Tessaro 2.0.0, neuer als ") + SETUP_VERSION +
                                               ". Es wurde nichts geändert. Für eine ältere Version entferne "
                                               "Tessaro zuerst.");

  sim::SimulatedWindows empty;
  // A bare "de" without a region must select German as well. The empty payload brings the message
  // of the NoPayload row, this time through standard error, so both ways of delivery are covered
  // in German.
  empty.process.ui_languages = {u"de"};
  EXPECT_EQ(run(empty, Install{.quiet = true, .launch = false}, Bytes{}), 1);
  EXPECT_EQ(empty.process.standard_error(), "In diesem Ordner gibt es keine Installation von Tessaro\n");
}

TEST(Driver, LockIsHeldDuringTheRunAndReleasedAfter) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("2.0.0", old_files), old_files);
  // A newer installed version suits this test because the run ends with a box after the lock has
  // been taken, without installing anything.
  EXPECT_EQ(run(world, Install{.quiet = false, .launch = true}, payload_of(release_files("new"))), 4);
  const auto& calls = world.core.calls();
  const auto mutex = std::ranges::find(calls, sim::Operation::create_mutex, &sim::CallRecord::operation);
  const auto box = std::ranges::find(calls, sim::Operation::message_box, &sim::CallRecord::operation);
  // This is the first handle closed in the whole run. As it comes after the box, no handle, the
  // lock's included, was closed before the user had seen the message.
  const auto release = std::ranges::find(calls, sim::Operation::close_handle, &sim::CallRecord::operation);
  // The box of the outcome is on screen while the lock is still held.
  ASSERT_NE(release, calls.end());
  EXPECT_LT(mutex, box);
  EXPECT_LT(box, release);
  EXPECT_EQ(mutex->subject, lock_name);
  EXPECT_FALSE(world.process.mutex_exists(lock_name));
}

// A scanner holds a leftover staging file of an earlier run for a moment: the install waits
// for it, as it waits for every file of its own, and succeeds.
TEST(Driver, AHeldLeftoverStagingFileIsWaitedFor) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  world.files.add_file(installed("lib.dll.tessaro-new"), "a leftover");
  // The hold ends at 60 on the simulated clock, so the test waits in no real time. The clock check
  // below proves that the run got past that moment by waiting and did not find a way around the
  // file.
  world.files.hold_open(installed("lib.dll.tessaro-new"), 60);
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 0);
  EXPECT_EQ(world.files.content(installed("lib.dll")), "lib.dll new");
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-new")));
  EXPECT_GE(world.core.now(), 60u);
  EXPECT_EQ(world.process.standard_error(), "");
}

// The payload of the files with the last one's (the uninstaller's) stream damaged.
Bytes with_damaged_uninstaller(const std::vector<PayloadFile>& files) {
  std::vector<EntryBytes> entries;
  for (const PayloadFile& file : files) entries.push_back(entry(file.role, file.name, file.content));
  // Flipping one bit keeps every length as it was, so the container still parses and the error is
  // "payload damaged", not a "payload format" error. Damage in the last entry lets the files
  // before it be staged first, which gives the cleanup something to remove.
  entries.back().stored.back() ^= std::byte{1};
  return container(entries);
}

// After a staging failure the staging files go even when a scanner holds one for a moment.
TEST(Driver, TheStagingCleanupAfterAFailureWaitsForAHeldFile) {
  sim::SimulatedWindows world;
  const auto files = release_files("new");
  // The hold is set on the name before the run creates the file, so it is the cleanup that meets
  // it.
  world.files.hold_open(installed("lib.dll.tessaro-new"), 60);
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, with_damaged_uninstaller(files)), 1);
  EXPECT_EQ(world.process.standard_error(), failed("payload damaged") + "\n");
  EXPECT_FALSE(world.files.exists(installed("lib.dll.tessaro-new")));
}

// A failed staging deletes each staging file once: nothing after it deletes them again.
TEST(Driver, AFailedStagingDeletesEachStagingFileOnce) {
  sim::SimulatedWindows world;
  const auto files = release_files("new");
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, with_damaged_uninstaller(files)), 1);
  std::map<std::u16string, int> deletions;
  for (const auto& call : world.core.calls()) {
    // Only the staging suffix counts; deletions of other names do not disturb the tally.
    if (call.operation == sim::Operation::delete_file && call.subject.ends_with(u".tessaro-new"))
      ++deletions[call.subject];
  }
  for (const PayloadFile& file : files) {
    // A file that was not deleted at all is caught too: the map then creates its entry with 0,
    // which is not 1.
    EXPECT_EQ(deletions[installed(file.name + ".tessaro-new")], 1) << file.name;
    EXPECT_FALSE(world.files.exists(installed(file.name + ".tessaro-new"))) << file.name;
  }
}

// An update that an earlier run left half done has a program running from its backup name:
// that file is offered for closing too.
TEST(Driver, TheCloseListNamesBackupNames) {
  sim::SimulatedWindows world;
  const auto old_files = release_files("old");
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  world.files.add_file(installed("tessaro-desktop.exe.tessaro-old"), "tessaro-desktop.exe older");
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 0);
  // Stops the test if nothing was registered, because front() on an empty list is undefined.
  ASSERT_FALSE(world.restart_manager.registrations().empty());
  const auto& registered = world.restart_manager.registrations().front();
  EXPECT_NE(std::ranges::find(registered, installed("tessaro-desktop.exe.tessaro-old")), registered.end());
  // The backup name comes in addition to the normal names and does not replace them.
  EXPECT_NE(std::ranges::find(registered, installed("lib.dll")), registered.end());
}

// The installed uninstaller started without "--uninstall" (a double click) asks its question
// and uninstalls; with "--quiet" it asks nothing.
TEST(Driver, TheUninstallerStartedWithoutUninstallUninstalls) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "interactive");
    // Each round needs its own world, since the first one removes the installation.
    sim::SimulatedWindows world;
    install_then_start_uninstaller(world, payload_of(release_files("new")));
    // The same request with an empty payload ends with 1 in the NoPayload row. Here the program
    // runs from its own installation, and that makes it an uninstall.
    EXPECT_EQ(run(world, Install{.quiet = quiet, .launch = !quiet}, Bytes{}), 0);
    EXPECT_FALSE(world.files.exists(installed("tessaro-install.txt")));
    EXPECT_FALSE(world.files.exists(installed("lib.dll")));
    if (quiet) {
      EXPECT_TRUE(world.dialogs.shown().empty());
      // Unlike a quiet install, a quiet removal reports its success. Only the beginning of the
      // text is checked.
      EXPECT_TRUE(world.process.standard_error().starts_with("Tessaro has been removed."));
    } else {
      // The question comes first and the result second; the order of the two boxes is part of the
      // check.
      ASSERT_EQ(world.dialogs.shown().size(), 2u);
      EXPECT_EQ(world.dialogs.shown()[0].style, question_box);
      EXPECT_TRUE(world.dialogs.shown()[0].text.starts_with("Remove Tessaro from this computer?"));
      EXPECT_EQ(world.dialogs.shown()[1].style, info_box);
    }
    // The interactive round asks for a launch, but after a removal there is no program to start.
    EXPECT_TRUE(world.process.started().empty());
  }
}

// A file where the install folder belongs is named in the message, and stays as it is.
TEST(Driver, AFileWhereTheInstallFolderBelongsIsNamed) {
  sim::SimulatedWindows world;
  // The path of the install folder itself is taken by a plain file. The setup must not delete or
  // replace it to make room, which the comparison of the states confirms.
  world.files.add_file(install_dir, "a file of the user's");
  const sim::WorldState before = world.state();
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 1);
  EXPECT_EQ(world.process.standard_error(),
            failed("file " + install_dir_text + " stands where the install folder belongs") + "\n");
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
}

}  // namespace
}  // namespace tessaro::test

// The progress window of interactive runs on the simulated Windows: what it says and shows,
// when a cancel still counts, and what a cancelled run leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "product.h"
#include "setup_world.h"
#include "text/native_path.h"

namespace tessaro::test {
namespace {

const Install interactive{.quiet = false, .launch = false};
const std::string setup_version = SETUP_VERSION;

void plant_old_release(sim::SimulatedWindows& world) {
  plant_installation(world, manifest_for("0.9.0", release_files("old")), release_files("old"));
}

void expect_rising_to_the_end(const std::vector<std::uint32_t>& positions) {
  ASSERT_FALSE(positions.empty());
  EXPECT_TRUE(std::ranges::is_sorted(positions, std::less_equal<>{})) << testing::PrintToString(positions);
  EXPECT_EQ(positions.back(), ProgressWindowApi::bar_range);
}

TEST(ProgressWindow, AnInstallOpensOneWindowThatSaysWhatHappensAndFillsItsBar) {
  struct Case {
    std::string name;
    std::vector<std::u16string> languages;
    std::optional<std::string> installed;  // the version found, if any
    std::string caption;
    std::string line;
    std::string cancel;
  };
  const std::vector<Case> cases = {
      {"first install", {u"en-US"}, std::nullopt, "Tessaro Setup", "Installing Tessaro " + setup_version, "Cancel"},
      {"erste Installation",
       {u"de-DE"},
       std::nullopt,
       "Tessaro einrichten",
       "Tessaro " + setup_version + " wird installiert",
       "Abbrechen"},
      {"reinstall", {u"en-US"}, setup_version, "Tessaro Setup", "Reinstalling Tessaro " + setup_version, "Cancel"},
      {"Neuinstallation",
       {u"de-DE"},
       setup_version,
       "Tessaro einrichten",
       "Tessaro " + setup_version + " wird neu installiert",
       "Abbrechen"},
      {"update", {u"en-GB"}, "0.9.0", "Tessaro Setup", "Updating Tessaro 0.9.0 to " + setup_version, "Cancel"},
      {"Aktualisierung",
       {u"de-AT"},
       "0.9.0",
       "Tessaro einrichten",
       "Tessaro wird von 0.9.0 auf " + setup_version + " aktualisiert",
       "Abbrechen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    world.process.ui_languages = c.languages;
    if (c.installed) plant_installation(world, manifest_for(*c.installed, release_files("old")), release_files("old"));
    EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 0);
    const auto record = world.progress_window.record();
    ASSERT_EQ(record.openings.size(), 1u);
    EXPECT_EQ(record.openings[0].caption, c.caption);
    EXPECT_EQ(record.openings[0].line, c.line);
    EXPECT_EQ(record.openings[0].cancel, c.cancel);
    EXPECT_EQ(record.openings[0].show_after, 500u);
    expect_rising_to_the_end(record.positions);
    EXPECT_TRUE(record.lines.empty());  // nothing was waited for
    EXPECT_TRUE(record.cancel_disabled);
    EXPECT_FALSE(record.open);
    // A run that takes no time on the virtual clock never shows it.
    EXPECT_FALSE(record.shown);
    EXPECT_EQ(world.files.content(installed("lib.dll")), "lib.dll new");
  }
}

// Many small files, where the renames and deletions are most of the calls: the bar moves through
// the swap and through the cleanup, and the line says what the run waits for on the way.
TEST(ProgressWindow, TheBarMovesThroughTheSwapAndTheCleanupOfAnUpdate) {
  std::vector<PayloadFile> old_files = release_files("old");
  std::vector<PayloadFile> new_files = release_files("new");
  for (int i = 0; i < 40; ++i) {
    const std::string name = "part" + std::to_string(i) + ".dat";
    old_files.push_back({file_role, name, name + " old"});
    new_files.push_back({file_role, name, name + " new"});
  }
  old_files.push_back({file_role, "dropped.dll", "dropped"});
  sim::SimulatedWindows world;
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  // Held for a moment when the swap reaches it, and when the cleanup does.
  world.files.hold_open(installed("part20.dat"), 300);
  world.files.hold_open(installed("dropped.dll"), 2000);
  EXPECT_EQ(run(world, interactive, payload_of(new_files)), 0);

  const auto record = world.progress_window.record();
  expect_rising_to_the_end(record.positions);
  const std::string line = "Updating Tessaro 0.9.0 to " + setup_version;
  using Change = sim::SimulatedProgressWindow::Record::LineChange;
  ASSERT_EQ(record.lines.size(), 4u);
  EXPECT_EQ(record.lines[0].line, "Waiting for part20.dat to be released");
  EXPECT_EQ(record.lines[1], (Change{line, record.lines[0].position}));
  EXPECT_EQ(record.lines[2].line, "Waiting for dropped.dll to be released");
  EXPECT_EQ(record.lines[3], (Change{line, record.lines[2].position}));
  // Staging makes four calls of each file's eleven here (create, write, flush, close; then two
  // renames, the backup's deletion and its share of the rest): the swap begins at about a third
  // of the bar, and the cleanup comes well after it and before the end.
  const std::uint32_t in_swap = record.lines[0].position;
  const std::uint32_t in_cleanup = record.lines[2].position;
  EXPECT_GT(in_swap, 300u);
  EXPECT_LT(in_swap, 700u);
  EXPECT_GT(in_cleanup, in_swap + 200);
  EXPECT_LT(in_cleanup, 1000u);
  const auto moves_after = [&](std::uint32_t p) {
    return std::ranges::count_if(record.positions, [&](std::uint32_t x) { return x > p; });
  };
  EXPECT_GE(moves_after(in_swap), 40);  // a step for each rename
  EXPECT_GE(moves_after(in_cleanup), 1);
}

// Files that already hold their entry's bytes are read instead of written and never moved: the
// bar still reaches its end, whether all files stay or some.
TEST(ProgressWindow, TheBarReachesItsEndOverFilesThatStay) {
  std::vector<PayloadFile> some_changed = release_files("new");
  some_changed[1].content = "lib.dll older";
  for (const auto& [name, installed_files] :
       {std::pair{"all stay", release_files("new")}, std::pair{"one changed", some_changed}}) {
    SCOPED_TRACE(name);
    sim::SimulatedWindows world;
    plant_installation(world, manifest_for(setup_version, installed_files), installed_files);
    EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 0);
    expect_rising_to_the_end(world.progress_window.record().positions);
  }
}

TEST(ProgressWindow, TheLineNamesTheProgramItWaitsForToClose) {
  sim::SimulatedWindows world;
  world.process.ui_languages = {u"de-DE"};
  plant_old_release(world);
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, 3, false});
  EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 0);
  const auto record = world.progress_window.record();
  ASSERT_EQ(record.lines.size(), 2u);
  EXPECT_EQ(record.lines[0].line, "Warten, bis Tessaro beendet ist");
  EXPECT_EQ(record.lines[1].line, "Tessaro wird von 0.9.0 auf " + setup_version + " aktualisiert");
  EXPECT_EQ(record.lines[0].position, 0u);  // before any file was touched
  expect_rising_to_the_end(record.positions);
}

// A file that already holds its bytes is done once compared: an update that keeps some and a
// reinstall that keeps all fill the bar as one that replaces them.
TEST(ProgressWindow, FilesThatStayCountAsDone) {
  for (const bool all_kept : {false, true}) {
    SCOPED_TRACE(all_kept ? "all stay" : "some stay");
    sim::SimulatedWindows world;
    std::vector<PayloadFile> old_files = release_files("new");
    if (!all_kept) old_files[1].content = "lib.dll old";
    plant_installation(world, manifest_for("0.9.0", old_files), old_files);
    EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 0);
    expect_rising_to_the_end(world.progress_window.record().positions);
  }
}

TEST(ProgressWindow, AnUninstallSaysRemovingOnceTheUserAgreed) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  EXPECT_TRUE(world.progress_window.record().openings.empty());  // the quiet install showed none
  EXPECT_EQ(run(world, Uninstall{}, {}), 0);
  const auto record = world.progress_window.record();
  ASSERT_EQ(record.openings.size(), 1u);
  EXPECT_EQ(record.openings[0].line, "Removing Tessaro");
  expect_rising_to_the_end(record.positions);
  EXPECT_FALSE(record.open);
  // Declined: no window at all.
  sim::SimulatedWindows declined;
  install_then_start_uninstaller(declined, payload_of(release_files("new")));
  declined.dialogs.answers = {idcancel};
  EXPECT_EQ(run(declined, Uninstall{}, {}), 3);
  EXPECT_TRUE(declined.progress_window.record().openings.empty());
}

TEST(ProgressWindow, QuietRunsAndRefusalsOpenNoWindow) {
  sim::SimulatedWindows quiet;
  EXPECT_EQ(run(quiet, Install{.quiet = true, .launch = false}, payload_of(release_files("new"))), 0);
  EXPECT_TRUE(quiet.progress_window.record().openings.empty());

  sim::SimulatedWindows newer;
  plant_installation(newer, manifest_for("9.0.0", release_files("old")), release_files("old"));
  EXPECT_EQ(run(newer, interactive, payload_of(release_files("new"))), 4);
  EXPECT_TRUE(newer.progress_window.record().openings.empty());
  ASSERT_EQ(newer.dialogs.shown().size(), 1u);
  EXPECT_FALSE(newer.dialogs.shown()[0].owned);
}

TEST(ProgressWindow, AWindowThatCannotOpenLeavesTheRunAsItWas) {
  sim::SimulatedWindows world;
  world.progress_window.can_open = false;
  world.progress_window.press_cancel_at = 0;
  plant_old_release(world);
  EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 0);
  EXPECT_EQ(world.files.content(installed("lib.dll")), "lib.dll new");
  EXPECT_TRUE(world.progress_window.record().positions.empty());
}

// A cancel before the first installed file changes: the run ends with 3 and no message, and
// the world is exactly as before it, with nothing staged.
struct CancelCase {
  std::string name;
  bool update;
  std::function<bool(sim::SimulatedWindows&)> press_when;
};

void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }

class CancelInTime : public testing::TestWithParam<CancelCase> {};

TEST_P(CancelInTime, LeavesExactlyTheOldStateAndEndsWithThree) {
  const CancelCase& c = GetParam();
  sim::SimulatedWindows world;
  // The per-user programs folder is the system's, which the shell makes when it is first asked.
  world.files.add_directory(*parent_folder(install_dir));
  if (c.update) plant_old_release(world);
  const sim::WorldState before = world.state();
  world.progress_window.press_cancel_when = [&] { return c.press_when(world); };
  EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 3);
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_TRUE(world.dialogs.shown().empty());
  EXPECT_TRUE(world.progress_window.record().pressed);
  EXPECT_FALSE(world.progress_window.record().open);
  EXPECT_EQ(world.files.open_handles(), 0u);
}

bool staged(sim::SimulatedWindows& world, std::string_view name) {
  return world.files.exists(installed(std::string(name) + ".tessaro-new"));
}

INSTANTIATE_TEST_SUITE_P(
    ProgressWindow, CancelInTime,
    testing::Values(CancelCase{"FirstInstallAtOnce", false, [](auto&) { return true; }},
                    CancelCase{"FirstInstallWhileStaging", false, [](auto& w) { return staged(w, "lib.dll"); }},
                    CancelCase{"FirstInstallAllStaged", false, [](auto& w) { return staged(w, "uninstall.exe"); }},
                    CancelCase{"UpdateAtOnce", true, [](auto&) { return true; }},
                    CancelCase{"UpdateWhileStaging", true,
                               [](auto& w) { return staged(w, "THIRD-PARTY-NOTICES.txt"); }},
                    CancelCase{"UpdateAllStaged", true, [](auto& w) { return staged(w, "uninstall.exe"); }}),
    [](const auto& test) { return test.param.name; });

TEST(ProgressWindow, TheLogSaysThatTheUserCancelled) {
  const NativePath log_path = u"C:\\Users\\Ann\\setup.log";
  sim::SimulatedWindows world;
  world.progress_window.press_cancel_at = 0;
  EXPECT_EQ(run(world, Install{.quiet = false, .launch = false, .log_path = "C:\\Users\\Ann\\setup.log"},
                payload_of(release_files("new"))),
            3);
  const std::string log = world.files.content(log_path).value_or("");
  // The last two lines, each after its time.
  EXPECT_TRUE(log.ends_with(" cancelled: by the user in the progress window\r\n     0 exit code 3\r\n")) << log;
}

TEST(ProgressWindow, ACancelAfterTheFirstReplacementChangesNothing) {
  sim::SimulatedWindows reference;
  sim::SimulatedWindows world;
  for (sim::SimulatedWindows* w : {&reference, &world}) {
    plant_old_release(*w);
    // The second name is held for a moment: the swap waits for it after the first has changed.
    w->files.hold_open(installed("lib.dll"), 300);
  }
  EXPECT_EQ(run(reference, interactive, payload_of(release_files("new"))), 0);
  // Pressed as the first name is moved aside, and so at every later moment.
  world.progress_window.press_cancel_when = [&] {
    return world.files.exists(installed("tessaro-desktop.exe.tessaro-old"));
  };
  EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 0);
  EXPECT_TRUE(world.progress_window.record().pressed);
  EXPECT_TRUE(world.progress_window.record().cancel_disabled);
  EXPECT_EQ(world.state(), reference.state()) << sim::difference(reference.state(), world.state());
  EXPECT_EQ(world.core.now(), reference.core.now());
  EXPECT_GE(world.core.now(), 300u);
}

TEST(ProgressWindow, APauseForAHeldFileEndsAtOnceOnCancel) {
  sim::SimulatedWindows world;
  plant_old_release(world);
  const sim::WorldState before = world.state();
  world.files.hold_open(installed("tessaro-desktop.exe"));  // the first name the swap moves
  world.progress_window.press_cancel_at = 700;
  EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 3);
  world.files.release(installed("tessaro-desktop.exe"));
  EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
  EXPECT_EQ(world.core.now(), 700u);  // not the whole patience
  EXPECT_TRUE(world.dialogs.shown().empty());
}

TEST(ProgressWindow, AWaitForTheProgramToCloseEndsAtOnceOnCancel) {
  sim::SimulatedWindows world;
  plant_old_release(world);
  const sim::WorldState before = world.state();
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, std::nullopt, false});
  world.progress_window.press_cancel_at = 1000;
  EXPECT_EQ(run(world, interactive, payload_of(release_files("new"))), 3);  // the question answered OK
  EXPECT_EQ(world.state(), before);
  EXPECT_EQ(world.core.now(), 1000u);           // not 75 polls of 200 ms
  ASSERT_EQ(world.dialogs.shown().size(), 1u);  // the question, and no closing message
}

TEST(ProgressWindow, TheClosingMessageIsOwnedByAWindowOnScreenAndStandsAloneOtherwise) {
  // A file held for good: the run waits its whole patience with the window on screen.
  sim::SimulatedWindows slow;
  plant_old_release(slow);
  slow.files.hold_open(installed("lib.dll"));
  EXPECT_EQ(run(slow, interactive, payload_of(release_files("new"))), 6);
  ASSERT_EQ(slow.dialogs.shown().size(), 1u);
  EXPECT_EQ(
      slow.dialogs.shown()[0].text,
      test::install_dir_text + "\\lib.dll is in use by another program. Close that program, then start this again.");
  EXPECT_TRUE(slow.dialogs.shown()[0].owned);
  EXPECT_TRUE(slow.progress_window.record().shown);
  EXPECT_FALSE(slow.progress_window.record().open);
  // Cancel is disabled once lib.dll's turn came: tessaro-desktop.exe had been replaced.
  EXPECT_TRUE(slow.progress_window.record().cancel_disabled);

  // A quick failure: the window goes before the message, which no window owns.
  sim::SimulatedWindows quick;
  quick.core.fail_operation(sim::Operation::create_file, u"lib.dll.tessaro-new", win32_error::disk_full);
  EXPECT_EQ(run(quick, interactive, payload_of(release_files("new"))), 1);
  ASSERT_EQ(quick.dialogs.shown().size(), 1u);
  EXPECT_FALSE(quick.dialogs.shown()[0].owned);
  EXPECT_FALSE(quick.progress_window.record().shown);
  const auto operations = quick.core.operations();
  const auto closed = std::ranges::find(operations, "progress_window_close");
  ASSERT_NE(closed, operations.end());
  EXPECT_LT(closed - operations.begin(), std::ranges::find(operations, "message_box") - operations.begin());
}

TEST(ProgressWindow, TheUninstallMessageIsOwnedWhenTheWindowShowed) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  // A leftover staging file held for a second slows the removal down.
  world.files.add_file(installed("lib.dll.tessaro-new"), "left");
  world.files.hold_open(installed("lib.dll.tessaro-new"), 1000);
  world.progress_window.press_cancel_at = 600;  // too late: the removal has begun
  EXPECT_EQ(run(world, Uninstall{}, {}), 0);
  const auto& boxes = world.dialogs.shown();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(boxes[0].owned);  // the question, before the work
  EXPECT_TRUE(boxes[1].owned);   // "removed", after a second of it
  EXPECT_FALSE(world.files.exists(installed("lib.dll")));
}

}  // namespace
}  // namespace tessaro::test

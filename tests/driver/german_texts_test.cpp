// What a German user reads: the exact German texts of the refusals, the failures and the
// uninstall, each in the run that shows it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "setup_world.h"

namespace tessaro::test {
namespace {

// Runs the setup against a simulated Windows whose UI language is de-DE and compares complete
// German texts. Quiet install failures are table driven: a case alters a fresh world, hands its
// payload to the run, and states the exit code and the standard error to expect. The uninstall
// tests install first and switch to German afterwards, then read dialogs and progress window for
// an interactive run, or standard error for a quiet one.
struct GermanQuietCase {
  // Becomes the suffix of the test's name, so it has to be unique in the table and made of
  // characters GoogleTest accepts there.
  std::string name;
  std::function<void(sim::SimulatedWindows&)> prepare;
  Bytes payload;
  // 5 for a lock held elsewhere, 1 for a malformed payload, 6 for a client that keeps running or a
  // file still in use.
  int exit_code;
  // Without the final newline, which the test appends before comparing.
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const GermanQuietCase& c, std::ostream* out) { *out << c.name; }

std::vector<GermanQuietCase> german_quiet_cases() {
  Bytes trailing = payload_of(release_files("new"));
  // One byte past a well-formed payload is enough for a refusal, even a zero that might pass for
  // padding.
  trailing.push_back(std::byte{0});
  return {
      {"LockHeld",
       [](sim::SimulatedWindows& world) { world.process.hold_mutex_elsewhere(u"Local\\app.tessaro.desktop.setup"); },
       payload_of(release_files("new")), 5, "Eine andere Installation von Tessaro läuft. Warte, bis sie fertig ist."},
      {"PayloadFormat", [](sim::SimulatedWindows&) {}, trailing, 1,
       "Tessaro konnte nicht installiert werden: payload format: trailing bytes"},
      {"StillRunning",
       [](sim::SimulatedWindows& world) {
         const auto old_files = release_files("old");
         plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
         client_running_for_good(world);
       },
       payload_of(release_files("new")), 6,
       "Tessaro wurde nicht beendet. Beende es selbst und starte den Vorgang dann erneut."},
      {"OtherProgramsStay",
       [](sim::SimulatedWindows& world) {
         const auto old_files = release_files("old");
         plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
         // Two holders of two different files end up in one message, joined by a comma in both
         // places where the text names them.
         other_program_holding(world, u"Sicherung", "lib.dll");
         other_program_holding(world, u"Virenscanner", "tessaro-desktop.exe");
       },
       payload_of(release_files("new")), 6,
       "Dateien von Tessaro werden noch von Sicherung, Virenscanner verwendet. Beende Sicherung, Virenscanner und "
       "starte den Vorgang dann erneut."},
      {"FileHeld",
       [](sim::SimulatedWindows& world) {
         const auto old_files = release_files("old");
         plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
         // No application is listed with the restart manager here, so the text can only speak of
         // another program.
         world.files.hold_open(installed("lib.dll"));
       },
       payload_of(release_files("new")), 6,
       install_dir_text + "\\lib.dll wird von einem anderen Programm verwendet. Beende dieses Programm und starte den "
                          "Vorgang dann erneut."},
      {"FileHeldByANamedProgram",
       [](sim::SimulatedWindows& world) {
         const auto old_files = release_files("old");
         plant_installation(world, manifest_for("1.0.0-alpha", old_files), old_files);
         // The held file is a leftover under the staging name of lib.dll, not an installed file,
         // and the message gives that full name.
         const NativePath leftover = installed("lib.dll.tessaro-new");
         world.files.add_file(leftover, "left over");
         world.files.hold_open(leftover);
         // Holding the file open makes it busy; this entry supplies the name that the message
         // shows.
         world.restart_manager.applications.push_back({u"Texteditor", {leftover}});
       },
       payload_of(release_files("new")), 6,
       install_dir_text + "\\lib.dll.tessaro-new wird von Texteditor verwendet. Beende Texteditor und starte "
                          "den Vorgang dann erneut."},
  };
}

class GermanQuietRun : public testing::TestWithParam<GermanQuietCase> {};

TEST_P(GermanQuietRun, WritesTheGermanTextToStandardError) {
  const GermanQuietCase& c = GetParam();
  sim::SimulatedWindows world;
  world.process.ui_languages = {u"de-DE"};
  c.prepare(world);
  EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, c.payload), c.exit_code);
  // Compares the whole stream, so an extra line or a second message fails the case too.
  EXPECT_EQ(world.process.standard_error(), c.text + "\n");
}

INSTANTIATE_TEST_SUITE_P(German, GermanQuietRun, testing::ValuesIn(german_quiet_cases()),
                         [](const auto& test) { return test.param.name; });

TEST(German, AnInteractiveUninstallAsksShowsItsProgressAndSaysWhereTheDataStays) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  // Set after the install, so the texts follow the language in force when the uninstall runs.
  world.process.ui_languages = {u"de-DE"};
  EXPECT_EQ(run(world, Uninstall{}, Bytes{}), 0);
  // Fatal on a mismatch, because the next checks index both boxes: the question first, the closing
  // message second.
  ASSERT_EQ(world.dialogs.shown().size(), 2u);
  EXPECT_EQ(world.dialogs.shown()[0].text,
            "Tessaro von diesem Computer entfernen? Deine Hosts, Schlüssel und Einstellungen bleiben in "
            "C:\\Users\\Ann\\AppData\\Local\\tessaro.");
  EXPECT_EQ(world.dialogs.shown()[1].text,
            "Tessaro wurde entfernt. Deine Hosts, Schlüssel und Einstellungen liegen weiter in "
            "C:\\Users\\Ann\\AppData\\Local\\tessaro. Lösche den Ordner, wenn du sie nicht mehr brauchst.");
  for (const sim::ShownBox& box : world.dialogs.shown()) EXPECT_EQ(box.caption, "Tessaro einrichten");
  const auto record = world.progress_window.record();
  ASSERT_EQ(record.openings.size(), 1u);
  EXPECT_EQ(record.openings[0].line, "Tessaro wird entfernt");
  EXPECT_EQ(record.openings[0].cancel, "Abbrechen");
}

// Without the folder of the user's data the last message says nothing of it; outside an
// installation the uninstaller says that there is none.
TEST(German, AnUninstallWithoutTheUsersDataAndOneOutsideAnInstallation) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  // Has to succeed, or the closing message would still name the data folder and the short text
  // below would not match.
  ASSERT_TRUE(world.files.remove_directory(WideString(u"C:\\Users\\Ann\\AppData\\Local\\tessaro")));
  world.process.ui_languages = {u"de-DE"};
  EXPECT_EQ(run(world, Uninstall{.quiet = true}, Bytes{}), 0);
  // A quiet uninstall that succeeds also reports on standard error, with exit code 0.
  EXPECT_EQ(world.process.standard_error(), "Tessaro wurde entfernt.\n");

  sim::SimulatedWindows outside;
  outside.process.ui_languages = {u"de-DE"};
  // The uninstaller goes by the folder it runs from; this new world has no installation there, so
  // the run ends with 1.
  outside.process.module_path = u"C:\\Users\\Ann\\Downloads\\uninstall.exe";
  EXPECT_EQ(run(outside, Uninstall{.quiet = true}, Bytes{}), 1);
  EXPECT_EQ(outside.process.standard_error(), "In diesem Ordner gibt es keine Installation von Tessaro\n");
}

}  // namespace
}  // namespace tessaro::test

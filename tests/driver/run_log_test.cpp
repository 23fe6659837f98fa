// "--log PATH" on the simulated Windows: what the log holds for an install, an update, an
// uninstall and the refusals, that it changes nothing else, and that a log that cannot be
// made stops the run before anything changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "product.h"
#include "setup_world.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

// Runs whole installs and uninstalls against a simulated Windows and reads back the log they
// wrote. A test prepares a sim::SimulatedWindows, calls run with logged_install or
// logged_uninstall, and passes the world to log_lines, which drops the times that timed_log_lines
// has checked. Faults, held files and planted installations have to be in place before the run
// they are meant for. Tests that compare two worlds first erase the log from a copy of the state,
// so that the log itself does not count as a difference. The path is held twice because the
// simulated files take a NativePath, while the options and the keys of a WorldState take narrow
// text.
const NativePath log_file = u"C:\\Users\\Ann\\Downloads\\setup.log";
// Must name the same file as log_file: runs write to this one and timed_log_lines reads the other,
// so a change to one alone makes the log look absent.
const std::string log_text = "C:\\Users\\Ann\\Downloads\\setup.log";
const std::string programs_text = "C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

// The options other than log_path are those of the plain installs below, Install{.quiet = true,
// .launch = false}, so a comparison of the two differs in the log alone.
Install logged_install() { return Install{.quiet = true, .launch = false, .log_path = log_text}; }
Uninstall logged_uninstall() { return Uninstall{.quiet = true, .log_path = log_text}; }

// A line's time: the milliseconds since the start of the run, right-aligned in six places
// (wider once the run has lasted 1000 s), then one blank.
struct TimedLine {
  std::uint64_t milliseconds = 0;
  std::string text;
};

// Splits one line into time and text, or returns nothing if the time field is malformed. With "
// 0 exit code 0" the first digit is at 5 and the blank at 6, which gives 0 and "exit code 0".
// "1234567 x" is also accepted, because a number that starts in column 0 may be wider than six
// places.
std::optional<TimedLine> timed(const std::string& line) {
  const std::size_t digits = line.find_first_not_of(' ');
  // For an empty or all-blank line digits is npos, and a search that starts there yields npos too,
  // so both values can be tested together afterwards.
  const std::size_t blank = line.find(' ', digits);
  // A blank before column 6 means that the field is too narrow. A blank after it is allowed only
  // without padding: " 1234567 x" has its blank at 8 but its first digit at 1, and is refused.
  if (digits == std::string::npos || blank == std::string::npos || blank < 6 || (blank > 6 && digits > 0)) {
    return std::nullopt;
  }
  const std::string number = line.substr(digits, blank - digits);
  // The columns alone do not prove a time: "create the folder" has its first blank at 6 and would
  // pass the test above. Checking for digits refuses it, and also keeps std::stoull from throwing
  // on text that is no number.
  if (number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return TimedLine{std::stoull(number), line.substr(blank + 1)};
}

// The log's lines with their times; every one must end with CR LF, and no time is earlier than
// the one before.
std::vector<TimedLine> timed_log_lines(const sim::SimulatedWindows& world) {
  // EXPECT is used because an ASSERT cannot return from a function that has a result. A log that
  // does not exist is therefore a recorded failure and an empty vector, so callers check for
  // emptiness before they use front() or back().
  const auto content = world.files.content(log_file);
  EXPECT_TRUE(content) << "no log";
  std::vector<TimedLine> lines;
  if (!content) return lines;
  std::size_t start = 0;
  while (start < content->size()) {
    const std::size_t end = content->find("\r\n", start);
    if (end == std::string::npos) {
      // Reading stops at a broken line, but the lines before it are still returned, so a caller's
      // own messages can show how far the log was good.
      ADD_FAILURE() << "a line without CR LF: " << content->substr(start);
      break;
    }
    const auto line = timed(content->substr(start, end - start));
    if (!line) {
      ADD_FAILURE() << "a line without its time: " << content->substr(start, end - start);
      break;
    }
    // Equal times are allowed, since several lines may fall in one millisecond. A time that goes
    // back is recorded as a failure, yet the line is kept and reading goes on.
    if (!lines.empty() && line->milliseconds < lines.back().milliseconds) {
      ADD_FAILURE() << "a time earlier than the one before: " << content->substr(start, end - start);
    }
    lines.push_back(*line);
    // Skips CR and LF, so the next search starts at the first character of the following line.
    // When the log ends with CR LF, start then equals the size and the loop ends.
    start = end + 2;
  }
  return lines;
}

// The log's lines without their times.
std::vector<std::string> log_lines(const sim::SimulatedWindows& world) {
  std::vector<std::string> texts;
  // The texts can be moved out because the vector is a temporary that lives until the loop ends
  // and that nobody else sees.
  for (TimedLine& line : timed_log_lines(world)) texts.push_back(std::move(line.text));
  return texts;
}

// Goes by the prefix alone. Outcomes that a run expects carry other prefixes, such as "absent: ",
// "exists: " or "not empty: ", and so are not counted.
bool starts_with_failed(const std::string& line) { return line.starts_with("failed: "); }

// Compares whole lines, so the prefix matters: "failed: delete the file X" does not satisfy a
// search for "delete the file X", and a case line with counts does not match one without them.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::ranges::find(lines, line) != lines.end();
}

// Joins the lines for failure messages, so that a test that misses a line shows the whole log it
// searched.
std::string all_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(RunLog, AnInstallLogsItsHeaderEveryChangeAndItsExitCode) {
  sim::SimulatedWindows world;
  // run gets its options ready-made from logged_install, so the arguments have to be set
  // separately for the header's command line to have the expected text.
  world.process.arguments = {u"tessaro-setup.exe", u"--quiet", u"--log", u"C:\\Users\\Ann\\Downloads\\setup.log"};
  EXPECT_EQ(run(world, logged_install(), payload_of(release_files("new"))), 0);

  const std::vector<std::string> lines = log_lines(world);
  // Five header lines and at least one more. This has to be an ASSERT, because begin() + 5 below
  // would go past the end of a shorter log.
  ASSERT_GE(lines.size(), 6u);
  const std::vector<std::string> header(lines.begin(), lines.begin() + 5);
  EXPECT_EQ(header, (std::vector<std::string>{
                        std::string("Tessaro Setup ") + SETUP_VERSION + ": install",
                        "command line: tessaro-setup.exe --quiet --log C:\\Users\\Ann\\Downloads\\setup.log",
                        "Windows 10.0.19045",
                        "language: English",
                        "install folder: " + install_dir_text,
                    }));
  // These lines are looked for anywhere in the log, so their order is not tested. The "absent: "
  // line belongs here because a first install finds no key of its own to delete.
  for (const std::string& expected : std::vector<std::string>{
           "create the folder " + install_dir_text,
           "create the file " + install_dir_text + "\\tessaro-desktop.exe.tessaro-new",
           "move " + install_dir_text + "\\tessaro-desktop.exe.tessaro-new to " + install_dir_text +
               "\\tessaro-desktop.exe",
           "set the value HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop\\"
           "InstallLocation = \"" +
               install_dir_text + "\"",
           "absent: delete the key HKCU\\Software\\Classes\\tessaro with its subkeys",
           "create the key HKCU\\Software\\Classes\\tessaro\\shell\\open\\command",
           "save the shortcut " + programs_text + "\\Tessaro.lnk",
           "tell the shell that file associations changed",
           "take the lock Local\\app.tessaro.desktop.setup",
       }) {
    EXPECT_TRUE(has_line(lines, expected)) << expected << "\nin\n" << all_of(lines);
  }
  EXPECT_EQ(lines.back(), "exit code 0");
}

// Each run says which case it is, and a run that goes as planned has no failed line: the
// names the run expects to be missing are logged as absent.
TEST(RunLog, SaysWhichCaseTheRunIsAndACleanRunHasNoFailedLine) {
  // One kind of run: prepare sets up what is installed beforehand, uninstall picks the kind of
  // run, and case_line is the full text that has to appear.
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> prepare;
    bool uninstall;
    int exit_code;
    std::string case_line;
  };
  const auto old_files = release_files("old");
  const Bytes payload = payload_of(release_files("new"));
  const std::string version = SETUP_VERSION;
  // The installed version decides between reinstall, update and refusal, and the files' bytes
  // decide the counts. The reinstall plants the old bytes under the present version, so all 4
  // files count as replaced although the version stays the same.
  const Case cases[] = {
      {"first install", [](sim::SimulatedWindows&) {}, false, 0, "case: first install of " + version},
      {"reinstall",
       [&](sim::SimulatedWindows& world) { plant_installation(world, manifest_for(version, old_files), old_files); },
       false, 0, "case: reinstall of " + version + ": 0 files unchanged, 4 replaced, 0 added, 0 removed"},
      {"update",
       [&](sim::SimulatedWindows& world) { plant_installation(world, manifest_for("0.9.0", old_files), old_files); },
       false, 0, "case: update from 0.9.0 to " + version + ": 0 files unchanged, 4 replaced, 0 added, 0 removed"},
      {"refused",
       [&](sim::SimulatedWindows& world) { plant_installation(world, manifest_for("99.0.0", old_files), old_files); },
       false, 4, "case: refused over 99.0.0"},
      {"uninstall", [&](sim::SimulatedWindows& world) { install_then_start_uninstaller(world, payload); }, true, 0,
       "case: uninstall of " + version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    c.prepare(world);
    // An uninstall has no files to unpack, so it gets an empty payload.
    EXPECT_EQ(c.uninstall ? run(world, logged_uninstall(), Bytes{}) : run(world, logged_install(), payload),
              c.exit_code);
    const std::vector<std::string> lines = log_lines(world);
    // Counts the line instead of merely finding it, so a run that states its case twice fails as
    // well.
    EXPECT_EQ(std::ranges::count(lines, c.case_line), 1) << c.case_line << "\nin\n" << all_of(lines);
    EXPECT_EQ(std::ranges::count_if(lines, starts_with_failed), 0) << all_of(lines);
  }
  // A first install has no folder to list yet. The attempt has to show up as absent, since a
  // "failed: " line would break the rule that a clean run has none.
  sim::SimulatedWindows world;
  EXPECT_EQ(run(world, logged_install(), payload), 0);
  EXPECT_TRUE(has_line(log_lines(world), "absent: list the folder " + install_dir_text)) << all_of(log_lines(world));
}

// What a successful run expects is no failure: a dropped folder that holds the user's file is
// kept, a backup that an earlier run left is found in the way of the move and deleted. Every
// path is written with one separator.
TEST(RunLog, ASuccessfulRunLogsNoFailureForWhatItExpects) {
  // files is the release that the install brings and stays empty for the uninstall. expected holds
  // lines that must be present in any order; other lines may stand between them.
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> prepare;
    bool uninstall;
    std::vector<PayloadFile> files;
    std::vector<std::string> expected;
  };
  const std::string dir = install_dir_text;
  const Case cases[] = {
      {"a dropped folder with the user's file",
       [](sim::SimulatedWindows& world) {
         // An ASSERT in a lambda leaves just the lambda. The run below still takes place after a
         // failed preparation, but the test already counts as failed.
         ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
         // With this file in it the folder is not empty even after old.bin has been deleted, so
         // the removal is refused and the folder is reported as kept.
         world.files.add_file(installed("legacy\\notes.txt"), "mine");
       },
       false,
       nested_release_files("new"),
       {"not empty: remove the folder " + dir + "\\legacy",
        "kept: " + dir + "\\legacy holds files that are not the installation's",
        "delete the file " + dir + "\\legacy\\old.bin"}},
      {"a backup that an earlier run left",
       [](sim::SimulatedWindows& world) {
         ASSERT_EQ(quiet_install(world, release_files("old")), 0);
         // Takes the name to which the update wants to move the present lib.dll. The first move
         // therefore reports "exists: ", and the leftover is deleted.
         world.files.add_file(installed("lib.dll.tessaro-old"), "left by an earlier run");
       },
       false,
       release_files("new"),
       {"exists: move " + dir + "\\lib.dll to " + dir + "\\lib.dll.tessaro-old",
        "delete the file " + dir + "\\lib.dll.tessaro-old"}},
      {"a file that becomes a folder",
       [](sim::SimulatedWindows& world) { ASSERT_EQ(quiet_install(world, docs_as_file("old")), 0); },
       false,
       docs_as_folder("new"),
       {"move " + dir + "\\docs to " + dir + "\\docs.tessaro-old", "create the folder " + dir + "\\docs"}},
      {"a folder that becomes a file",
       [](sim::SimulatedWindows& world) { ASSERT_EQ(quiet_install(world, docs_as_folder("old")), 0); },
       false,
       docs_as_file("new"),
       {"move " + dir + "\\docs to " + dir + "\\docs.tessaro-old",
        "remove the folder " + dir + "\\docs.tessaro-old\\guide"}},
      {"an uninstall that keeps the user's file",
       [](sim::SimulatedWindows& world) {
         install_then_start_uninstaller(world, payload_of(nested_release_files("new")));
         // One file deep in the tree keeps three folders: plugins\x64 holds it, so plugins is not
         // empty, and so neither is the install folder. Each of them gets its own "kept: " line.
         world.files.add_file(installed("plugins\\x64\\mine.cfg"), "mine");
       },
       true,
       {},
       {"delete the file " + dir + "\\plugins\\x64\\agent.dll",
        "not empty: remove the folder " + dir + "\\plugins\\x64",
        "kept: " + dir + "\\plugins\\x64 holds files that are not the installation's",
        "kept: " + dir + "\\plugins holds files that are not the installation's",
        "kept: " + dir + " holds files that are not the installation's"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    c.prepare(world);
    EXPECT_EQ(c.uninstall ? run(world, logged_uninstall(), Bytes{}) : run(world, logged_install(), payload_of(c.files)),
              0);
    const std::vector<std::string> lines = log_lines(world);
    for (const std::string& expected : c.expected) {
      EXPECT_TRUE(has_line(lines, expected)) << expected << "\nin\n" << all_of(lines);
    }
    EXPECT_EQ(std::ranges::count_if(lines, starts_with_failed), 0) << all_of(lines);
    // Names in the payload may use '/', as in plugins/x64/agent.dll. A slash in any line would
    // mean that a name reached the log without being turned into a Windows path.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.contains('/'); }), 0)
        << all_of(lines);
  }
}

// A run refused after it read the old manifest says which case it was: at the version gate, and
// when it found something not its own where one of its folders belongs.
TEST(RunLog, ARefusedRunThatReadTheManifestHasItsCaseLine) {
  sim::SimulatedWindows world;
  // Installs with the same setup, so the version on record equals SETUP_VERSION and the next run
  // is a reinstall.
  ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  // A plain file now has the name of a folder that the new release needs. The run must refuse and
  // not replace it.
  world.files.add_file(installed("themes"), "the user's own");
  EXPECT_EQ(run(world, logged_install(), payload_of(nested_release_files("new"))), 1);
  const std::vector<std::string> lines = log_lines(world);
  // The line is compared whole, so this also shows that a refused run gives its case without the
  // counts of unchanged, replaced, added and removed files.
  EXPECT_TRUE(has_line(lines, std::string("case: reinstall of ") + SETUP_VERSION)) << all_of(lines);
  EXPECT_TRUE(has_line(lines, "error: Tessaro could not be installed: " + install_dir_text +
                                  "\\themes is not a folder, but a folder of the installation belongs there"))
      << all_of(lines);
}

// A folder that the update drops and that became a link is left with what it points to, and
// the log names it.
TEST(RunLog, ADroppedFolderThatIsALinkIsNamed) {
  sim::SimulatedWindows world;
  ASSERT_EQ(quiet_install(world, older_nested_release_files()), 0);
  const NativePath elsewhere = u"C:\\Users\\Ann\\Documents\\legacy";
  // The link's target holds a file with the same name as one in the dropped folder. A setup that
  // followed the link while deleting legacy\old.bin would delete the user's file.
  world.files.add_directory(elsewhere);
  world.files.add_file(join_path(elsewhere, "old.bin"), "the user's own");
  // The order matters: the file goes first because a folder that is not empty cannot be removed,
  // and the folder goes next because the link needs its name.
  ASSERT_TRUE(world.files.delete_file(to_wide(installed("legacy\\old.bin"))));
  ASSERT_TRUE(world.files.remove_directory(to_wide(installed("legacy"))));
  world.files.add_link(installed("legacy"), elsewhere, true);
  EXPECT_EQ(run(world, logged_install(), payload_of(nested_release_files("new"))), 0);
  const std::vector<std::string> lines = log_lines(world);
  EXPECT_TRUE(has_line(lines, "left alone: " + install_dir_text + "\\legacy is a link, not the setup's"))
      << all_of(lines);
  // The log line alone would not prove that the target was left alone, so the user's file is read
  // back through its own path.
  EXPECT_EQ(world.files.content(join_path(elsewhere, "old.bin")), "the user's own");
}

// An HRESULT is written in hex on every line that shows one, the header's included.
TEST(RunLog, AnHresultIsWrittenInHexOnEveryLine) {
  sim::SimulatedWindows world;
  world.core.fail_operation(sim::Operation::sh_get_known_folder_path, u"", 0x80070057u);
  // The system text ends in CR LF. The expected line below has the text without it, followed by
  // the code, so one message cannot break a log line in two.
  world.process.messages[{false, 0x80070057u}] = u"The parameter is incorrect.\r\n";
  EXPECT_EQ(run(world, logged_install(), payload_of(release_files("new"))), 1);
  const std::vector<std::string> lines = log_lines(world);
  EXPECT_TRUE(has_line(lines, "install folder: unknown (0x80070057)")) << all_of(lines);
  EXPECT_TRUE(has_line(lines, "failed: find FOLDERID_UserProgramFiles: The parameter is incorrect. (0x80070057)"))
      << all_of(lines);
  // The two numbers are 0x80070057 written in decimal, once as a signed and once as an unsigned
  // 32-bit value. Either one in a line means that the code was printed without the hex form.
  for (const std::string& line : lines) {
    if (line.starts_with("error: ")) continue;  // the message as the user reads it
    EXPECT_FALSE(line.contains("-2147024809") || line.contains("2147942487")) << line;
  }
}

// A manifest that cannot be used is named in the log with the first fault in it; the version
// it names still decides whether the install may go on.
TEST(RunLog, SaysWhyAManifestIsNotUsed) {
  // appended is put after a manifest that is otherwise good, so the fault is on its last line and
  // everything before it, the version included, can still be read.
  struct Case {
    const char* name;
    std::string appended;  // to a manifest of the old release
    std::string version;
    int exit_code;
    std::vector<std::string> lines;  // in this order
  };
  const auto old_files = release_files("old");
  const Bytes payload = payload_of(release_files("new"));
  const std::string version = SETUP_VERSION;
  const std::size_t last_line = 2 + old_files.size() + 2;  // comment, version, the files, shortcut, this
  const std::string line = "line " + std::to_string(last_line) + ": ";
  // The version of an unusable manifest still counts: 99.0.0 is refused with exit code 4. With
  // 0.9.0 or the present version the install goes ahead, but as a first install, not as an update
  // or a reinstall.
  const Case cases[] = {
      {"a newer one of a later format",
       "checksum sha256 00ff\n",
       "99.0.0",
       4,
       {"manifest not used: " + line + "unknown checksum", "case: refused over 99.0.0"}},
      {"an older one with a name outside the folder",
       "file ../x.txt\n",
       "0.9.0",
       0,
       {"manifest not used: " + line + "invalid file ../x.txt", "case: first install of " + version}},
      {"one of the same version",
       "file ../x.txt\n",
       version,
       0,
       {"manifest not used: " + line + "invalid file ../x.txt", "case: first install of " + version}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    plant_installation(world, manifest_for(c.version, old_files) + c.appended, old_files);
    EXPECT_EQ(run(world, logged_install(), payload), c.exit_code);
    const std::vector<std::string> lines = log_lines(world);
    auto at = lines.begin();
    for (const std::string& expected : c.lines) {
      // Each search starts where the last one ended, so the lines have to appear in the given
      // order. A line that is not found leaves at on the end, and the searches after it fail too.
      at = std::find(at, lines.end(), expected);
      EXPECT_NE(at, lines.end()) << expected << "\nin\n" << all_of(lines);
    }
  }
  sim::SimulatedWindows world;
  // Without a version line no single line is at fault, so the message has no line number. The
  // install still goes ahead.
  plant_installation(world, "file tessaro-desktop.exe\n", old_files);
  EXPECT_EQ(run(world, logged_install(), payload), 0);
  EXPECT_TRUE(has_line(log_lines(world), "manifest not used: no version line")) << all_of(log_lines(world));
}

// An install over an installation names each file that already held its bytes once, and its
// case line counts what it did to the files, in groups of three digits.
TEST(RunLog, NamesEachUnchangedFileOnceAndCountsTheFiles) {
  // old_version, old_files and old_folders describe what is planted, and new_files is what the run
  // brings. unchanged is compared as a whole list, so the order and a name logged twice matter as
  // well.
  struct Case {
    const char* name;
    std::string old_version;
    std::vector<PayloadFile> old_files;
    std::vector<std::string> old_folders;
    std::vector<PayloadFile> new_files;
    std::vector<std::string> unchanged;  // as the log names them
    std::string case_line;
  };
  const std::string version = SETUP_VERSION;
  const std::vector<PayloadFile> nested = nested_release_files("new");
  std::vector<PayloadFile> older = older_nested_release_files();
  // Giving two of the older files the bytes of the new release makes exactly these two unchanged.
  // With 4 replaced and 2 added, the counts of the case line add up to the 8 files of the new
  // release.
  older[0].content = nested[0].content;  // the program
  older[2].content = nested[2].content;  // plugins/x64/agent.dll
  std::vector<PayloadFile> many = release_files("new");
  std::vector<std::string> many_names;
  for (const PayloadFile& file : many) many_names.push_back(file.name);
  // The 1200 parts and the 4 files of the release make 1,204, a count large enough to need the
  // comma that groups its digits.
  for (int i = 0; i < 1200; ++i) {
    many.push_back({file_role, "part-" + std::to_string(i), std::to_string(i)});
    many_names.push_back(many.back().name);
  }
  const Case cases[] = {
      {"an update",
       "0.9.0",
       older,
       older_nested_folders(),
       nested,
       {"tessaro-desktop.exe", "plugins\\x64\\agent.dll"},
       "case: update from 0.9.0 to " + version + ": 2 files unchanged, 4 replaced, 2 added, 2 removed"},
      {"a reinstall of many files",
       version,
       many,
       {},
       many,
       many_names,
       "case: reinstall of " + version + ": 1,204 files unchanged, 0 replaced, 0 added, 0 removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedWindows world;
    // The older folders go into the manifest together with the files, so the planted installation
    // is described as completely as one that a setup had made.
    plant_installation(world, manifest_for(c.old_version, c.old_files, "Tessaro.lnk", c.old_folders), c.old_files);
    EXPECT_EQ(run(world, logged_install(), payload_of(c.new_files)), 0);
    const std::vector<std::string> lines = log_lines(world);
    EXPECT_EQ(std::ranges::count(lines, c.case_line), 1) << all_of(lines);
    std::vector<std::string> unchanged;
    for (const std::string& line : lines) {
      // The prefix "unchanged: " is 11 characters long; what follows it is the name relative to
      // the install folder, written with backslashes.
      if (line.starts_with("unchanged: ")) unchanged.push_back(line.substr(11));
    }
    EXPECT_EQ(unchanged, c.unchanged);
  }
}

// The times count from the start of the run: a wait for a file that another program holds
// shows in them.
TEST(RunLog, EachLineCarriesTheMillisecondsSinceTheStartOfTheRun) {
  const auto old_files = release_files("old");
  sim::SimulatedWindows world;
  plant_installation(world, manifest_for("0.9.0", old_files), old_files);
  // Moves the clock before the run. If the times counted from the start of the system, the first
  // line would show at least 60000 and not 0.
  world.core.advance(60'000);  // the system has been up a minute before the setup starts
  // The file becomes free after 1500 ms, so an install that replaces it has to wait that long. The
  // last line's time must show the wait.
  world.files.hold_open(installed("lib.dll"), 1500);
  EXPECT_EQ(run(world, logged_install(), payload_of(release_files("new"))), 0);
  const std::vector<TimedLine> lines = timed_log_lines(world);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().milliseconds, 0u);
  EXPECT_GE(lines.back().milliseconds, 1500u);
  // The upper limit catches a last line whose time includes the minute before the run.
  EXPECT_LT(lines.back().milliseconds, 60'000u);
}

// On one thread or several (the staging, the probes, the link checks and the deletions of many
// files run at once), a logged run leaves what a plain run on one thread leaves.
TEST(RunLog, TheLogChangesNothingElseWhateverTheThreads) {
  // run takes a flag that turns the log on, so the same scenario can be played twice with no other
  // difference in its options.
  struct Scenario {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> prepare;
    std::function<int(sim::SimulatedWindows&, bool)> run;
  };
  const Bytes payload = payload_of(release_files("new"));
  const auto old_files = release_files("old");
  const Scenario scenarios[] = {
      {"first install", [](sim::SimulatedWindows&) {},
       [&](sim::SimulatedWindows& world, bool logged) {
         return run(world, logged ? logged_install() : Install{.quiet = true, .launch = false}, payload);
       }},
      {"reinstall",
       [&](sim::SimulatedWindows& world) {
         // Prepared without a log, so that the log found afterwards can come from no other run
         // than the one under test.
         EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload), 0);
       },
       [&](sim::SimulatedWindows& world, bool logged) {
         return run(world, logged ? logged_install() : Install{.quiet = true, .launch = false}, payload);
       }},
      {"reinstall",
       [&](sim::SimulatedWindows& world) {
         EXPECT_EQ(run(world, Install{.quiet = true, .launch = false}, payload), 0);
       },
       [&](sim::SimulatedWindows& world, bool logged) {
         return run(world, logged ? logged_install() : Install{.quiet = true, .launch = false}, payload);
       }},
      {"update",
       [&](sim::SimulatedWindows& world) { plant_installation(world, manifest_for("0.9.0", old_files), old_files); },
       [&](sim::SimulatedWindows& world, bool logged) {
         return run(world, logged ? logged_install() : Install{.quiet = true, .launch = false}, payload);
       }},
      {"uninstall", [&](sim::SimulatedWindows& world) { install_then_start_uninstaller(world, payload); },
       [](sim::SimulatedWindows& world, bool logged) {
         // Both runs are quiet, so their standard error can be compared too.
         return run(world, logged ? logged_uninstall() : Uninstall{.quiet = true}, Bytes{});
       }},
  };
  for (const Scenario& s : scenarios) {
    for (const unsigned processors : {1u, 4u}) {
      SCOPED_TRACE(std::string(s.name) + " on " + std::to_string(processors) + " processor(s)");
      // Both worlds are new and are prepared alike. Using one world twice would turn the second
      // run into another case, such as a reinstall after a first install.
      sim::SimulatedWindows plain;
      s.prepare(plain);
      const int plain_code = s.run(plain, false);
      sim::SimulatedWindows logged;
      s.prepare(logged);
      // Set after the preparation, so that threads started() counts below come from the logged run
      // and not from an install that prepared it.
      logged.threads.set_processors(processors);
      EXPECT_EQ(s.run(logged, true), plain_code);
      sim::WorldState without_log = logged.state();
      // state() gave a copy, so the log is removed from the comparison and not from the world
      // itself.
      without_log.files.erase(log_text);
      EXPECT_EQ(without_log, plain.state()) << sim::difference(plain.state(), without_log);
      EXPECT_EQ(logged.process.standard_error(), plain.process.standard_error());
      // Also covers the handle of the log, which has to be closed by the time the run returns.
      EXPECT_EQ(logged.files.open_handles(), 0u);
      // With one processor no thread may be started, and with four at least one must be. Otherwise
      // the second pass would not test logging from several threads at all.
      EXPECT_EQ(logged.threads.started() > 0, processors > 1);
    }
  }
}

// With several threads the staging's file calls reach the log at once: the install still leaves
// what it leaves on one thread, and the log names every staging file.
TEST(RunLog, AnInstallOnSeveralThreadsLogsEveryStagingFile) {
  const auto files = release_files("new");
  const Bytes payload = payload_of(files);
  sim::SimulatedWindows alone;
  EXPECT_EQ(run(alone, Install{.quiet = true, .launch = false}, payload), 0);
  sim::SimulatedWindows threaded;
  threaded.threads.set_processors(4);
  EXPECT_EQ(run(threaded, logged_install(), payload), 0);

  sim::WorldState without_log = threaded.state();
  without_log.files.erase(log_text);
  EXPECT_EQ(without_log, alone.state()) << sim::difference(alone.state(), without_log);
  // Without this check the test would still pass if the install had quietly done all its work on
  // one thread.
  EXPECT_GT(threaded.threads.started(), 0u);
  // The shell hears of it once.
  EXPECT_EQ(threaded.shell.notifications(), alone.shell.notifications());
  EXPECT_EQ(threaded.shell.change_notifications(), 1u);
  const std::vector<std::string> lines = log_lines(threaded);
  // Threads may reach the log in any order, so each staging file is looked up by itself and no
  // order is expected among them.
  for (const PayloadFile& f : files) {
    const std::string expected = "create the file " + install_dir_text + "\\" + f.name + ".tessaro-new";
    EXPECT_TRUE(has_line(lines, expected)) << expected << "\nin\n" << all_of(lines);
  }
  EXPECT_EQ(lines.back(), "exit code 0");
}

// The logging port passes every result on unchanged: a run in which one operation on one
// subject fails ends exactly as it does without a log, for every operation the run makes.
struct TransparencyCase {
  const char* name;
  bool uninstall;
  // Ignored when uninstall is set: that preparation installs the release itself before it starts
  // the uninstaller.
  bool installed_before;
};

// GoogleTest finds this by the argument's type and prints the case by its name; without it a
// failure would show the bytes of the struct.
void PrintTo(const TransparencyCase& c, std::ostream* out) { *out << c.name; }

class EveryFailure : public testing::TestWithParam<TransparencyCase> {};

// Works in two passes. A plain run first records which operations on which subjects can fail; then
// each of them is made to fail in a fresh pair of worlds, one with and one without a log, and the
// two outcomes are compared.
TEST_P(EveryFailure, EndsAsItDoesWithoutALog) {
  const TransparencyCase& c = GetParam();
  const Bytes payload = payload_of(release_files("new"));
  const auto old_files = release_files("old");
  const auto prepare = [&](sim::SimulatedWindows& world) {
    if (c.uninstall) {
      install_then_start_uninstaller(world, payload);
    } else if (c.installed_before) {
      plant_installation(world, manifest_for("0.9.0", old_files), old_files);
    }
  };
  const auto run_it = [&](sim::SimulatedWindows& world, bool logged) {
    if (c.uninstall) return run(world, logged ? logged_uninstall() : Uninstall{.quiet = true}, Bytes{});
    return run(world, logged ? logged_install() : Install{.quiet = true, .launch = false}, payload);
  };
  std::vector<std::pair<sim::Operation, std::u16string>> planted;
  {
    sim::SimulatedWindows world;
    prepare(world);
    // The preparation makes calls as well. Remembering their number limits the list to the calls
    // of the run itself.
    const std::size_t before = world.core.calls().size();
    // The list comes from a run without a log, so no failure of the log's own file is planted.
    // Such a failure is meant to stop a run and would make the two worlds differ; LogNotCreatable
    // tests it.
    run_it(world, false);
    for (std::size_t i = before; i < world.core.calls().size(); ++i) {
      const sim::CallRecord& call = world.core.calls()[i];
      const std::pair<sim::Operation, std::u16string> key{call.operation, call.subject};
      // A fault is planted by operation and subject, so a pair that occurs several times needs
      // just one pass.
      if (call.fallible && std::ranges::find(planted, key) == planted.end()) planted.push_back(key);
    }
  }
  // Guards against a list that is empty or nearly so, with which the loop below would pass without
  // testing much.
  ASSERT_GT(planted.size(), 10u);
  for (const auto& [operation, subject] : planted) {
    SCOPED_TRACE(std::string(sim::operation_name(operation)) + " " + from_wide_lossy(subject));
    sim::SimulatedWindows plain;
    prepare(plain);
    // Planted after the preparation, so that the fault strikes the run under test and not the
    // install that comes before an uninstall.
    plain.core.fail_operation(operation, subject, win32_error::access_denied);
    const int plain_code = run_it(plain, false);
    sim::SimulatedWindows logged;
    prepare(logged);
    logged.core.fail_operation(operation, subject, win32_error::access_denied);
    EXPECT_EQ(run_it(logged, true), plain_code);
    // The lock is taken before the log is made. If it cannot be had there is no log to read, and
    // the states must be equal without erasing anything.
    if (operation == sim::Operation::create_mutex) {
      // Without the lock the run never reaches its log.
      EXPECT_FALSE(logged.files.exists(log_file));
      EXPECT_EQ(logged.state(), plain.state()) << sim::difference(plain.state(), logged.state());
      continue;
    }
    sim::WorldState without_log = logged.state();
    without_log.files.erase(log_text);
    EXPECT_EQ(without_log, plain.state()) << sim::difference(plain.state(), without_log);
    EXPECT_EQ(logged.process.standard_error(), plain.process.standard_error());
    const std::vector<std::string> lines = log_lines(logged);
    ASSERT_FALSE(lines.empty());
    // A run that fails still has to close its log with the exit code it returns, whichever
    // operation failed.
    EXPECT_EQ(lines.back(), "exit code " + std::to_string(plain_code));
    // Stops at the first pair that goes wrong, since the same cause would probably fail many more
    // and bury the first message.
    if (HasFailure()) break;
  }
}

// The last argument names each test after its case, for example
// Runs/EveryFailure.EndsAsItDoesWithoutALog/Update. GoogleTest accepts just letters, digits and
// underscores there, so the names have no blanks.
INSTANTIATE_TEST_SUITE_P(Runs, EveryFailure,
                         testing::Values(TransparencyCase{"FirstInstall", false, false},
                                         TransparencyCase{"Update", false, true},
                                         TransparencyCase{"Uninstall", true, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RunLog, AnUninstallLogsTheFolderItRemovesAndWhatItIgnored) {
  sim::SimulatedWindows world;
  install_then_start_uninstaller(world, payload_of(release_files("new")));
  // The shortcut has to go first, because a folder that still holds a file cannot be removed.
  // Without the folder, the search for the Start menu's programs fails during the uninstall.
  ASSERT_TRUE(world.files.delete_file(WideString(shortcut_path())));
  ASSERT_TRUE(world.files.remove_directory(WideString(programs_dir)));
  // Makes the newer function unavailable, so the uninstaller has to ask the older one. The log
  // reports that as absent and not as a failure.
  world.process.has_temp_path2 = false;
  world.process.messages[{false, 145}] = u"The directory is not empty.\r\n";
  world.process.messages[{false, 0x80070003u}] = u"The system cannot find the path specified.\r\n";
  // Not a file of the installation, so the uninstall must leave it, and the install folder with
  // it.
  world.files.add_file(installed("notes.txt"), "the user's own");

  EXPECT_EQ(run(world, logged_uninstall(), Bytes{}), 0);
  const std::vector<std::string> lines = log_lines(world);
  // The exit code is 0 although one line says "failed: ". The "ignored: " line gives the reason:
  // without the programs folder there is no shortcut to remove.
  for (const std::string& expected : std::vector<std::string>{
           std::string("Tessaro Setup ") + SETUP_VERSION + ": uninstall",
           "install folder: " + install_dir_text,
           "delete the file " + install_dir_text + "\\tessaro-desktop.exe",
           "failed: find FOLDERID_Programs: The system cannot find the path specified. (0x80070003)",
           std::string("ignored: the Start-menu programs folder is missing, so no shortcut is there"),
           "absent: GetTempPath2W (GetTempPathW is asked instead)",
           "the uninstaller's moved copy is C:\\Users\\Ann\\AppData\\Local\\Temp\\tessaro-uninstall-4242.exe",
           "not empty: remove the folder " + install_dir_text,
           "kept: " + install_dir_text + " holds files that are not the installation's",
           "tell: Tessaro has been removed. Your hosts, keys and settings are still in "
           "C:\\Users\\Ann\\AppData\\Local\\tessaro. Delete that folder if you no longer need them.",
           std::string("exit code 0"),
       }) {
    EXPECT_TRUE(has_line(lines, expected)) << expected << "\nin\n" << all_of(lines);
  }
}

TEST(RunLog, RefusalsAreInTheLogWithTheirExitCode) {
  // prepare sets up the obstacle, and expected holds the lines that explain it. The exit code is
  // checked twice, as the result of run and as the last line of the log.
  struct Refusal {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> prepare;
    int exit_code;
    std::vector<std::string> expected;
  };
  const auto old_files = release_files("old");
  const Refusal refusals[] = {
      {"downgrade",
       [&](sim::SimulatedWindows& world) { plant_installation(world, manifest_for("2.0.0", old_files), old_files); },
       4,
       {std::string("tell: Tessaro 2.0.0 is installed, which is newer than ") + SETUP_VERSION +
        ". Nothing was changed. To go back to an older version, remove Tessaro first."}},
      {"still running",
       [&](sim::SimulatedWindows& world) {
         plant_installation(world, manifest_for("0.9.0", old_files), old_files);
         world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, std::nullopt});
       },
       6,
       {"closing: Tessaro", "ask the programs of Restart Manager session 1 to shut down"}},
      {"shell holds a file",
       [&](sim::SimulatedWindows& world) {
         plant_installation(world, manifest_for("0.9.0", old_files), old_files);
         world.restart_manager.applications = {
             {u"Tessaro", {installed("tessaro-desktop.exe")}, 0},
             {u"Windows Explorer", {installed("lib.dll")}, std::nullopt, false, rm_app_type::explorer}};
       },
       6,
       {"closing: Tessaro", "ask the programs of Restart Manager session 2 to shut down"}},
      {"failed move",
       [&](sim::SimulatedWindows& world) {
         plant_installation(world, manifest_for("0.9.0", old_files), old_files);
         // The subject is just the end of the path. The same failure appears in two forms: the log
         // line names both paths and ends in "(error 5)", while the message for the user has no
         // path and ends in "(os error 5)".
         world.core.fail_operation(sim::Operation::move_file, u"lib.dll.tessaro-new", win32_error::access_denied);
       },
       1,
       {"failed: move " + install_dir_text + "\\lib.dll.tessaro-new to " + install_dir_text +
            "\\lib.dll: Access is denied. (error 5)",
        "error: Tessaro could not be installed: Access is denied. (os error 5)"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    sim::SimulatedWindows world;
    r.prepare(world);
    EXPECT_EQ(run(world, logged_install(), payload_of(release_files("new"))), r.exit_code);
    const std::vector<std::string> lines = log_lines(world);
    for (const std::string& expected : r.expected) {
      EXPECT_TRUE(has_line(lines, expected)) << expected << "\nin\n" << all_of(lines);
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit code " + std::to_string(r.exit_code));
  }
}

// The shell-link objects are logged through their wrappers, which release what they wrap.
TEST(RunLog, EveryFailingShortcutCallIsLoggedWithItsHresult) {
  // Pairs each call that builds the shortcut with the words the log uses for it, which follow
  // "failed: " and come before the system's message.
  const std::pair<sim::Operation, std::string> steps[] = {
      {sim::Operation::co_initialize_ex, "initialise COM"},
      {sim::Operation::co_create_shell_link, "create a shell link"},
      {sim::Operation::set_path, "set the shortcut's target " + install_dir_text + "\\tessaro-desktop.exe"},
      {sim::Operation::set_description, "set the shortcut's description"},
      {sim::Operation::query_property_store, "ask for IPropertyStore"},
      {sim::Operation::set_string_value, "set the shortcut's property to app.tessaro.desktop"},
      {sim::Operation::commit, "commit the shortcut's properties"},
      {sim::Operation::query_persist_file, "ask for IPersistFile"},
      {sim::Operation::save, "save the shortcut " + programs_text + "\\Tessaro.lnk"},
  };
  for (const auto& [operation, what] : steps) {
    SCOPED_TRACE(sim::operation_name(operation));
    sim::SimulatedWindows world;
    // One call fails per world, so the run stops at a different point each time, with a different
    // set of objects still to be released.
    world.core.fail_operation(operation, u"", 0x80070005u);
    world.process.messages[{false, 0x80070005u}] = u"Access is denied.\r\n";
    EXPECT_EQ(run(world, logged_install(), payload_of(release_files("new"))), 1);
    const std::vector<std::string> lines = log_lines(world);
    EXPECT_TRUE(has_line(lines, "failed: " + what + ": Access is denied. (0x80070005)")) << all_of(lines);
    // The first check finds an object that was never released, the second one that was released
    // too often. A wrapper that logs must not change the count in either direction.
    EXPECT_EQ(world.com.outstanding_references(), 0u);
    EXPECT_EQ(world.com.extra_releases(), 0u);
  }
}

TEST(RunLog, AnEarlierLogIsReplaced) {
  sim::SimulatedWindows world;
  // The planted text has no time field: its first blank is at 3, so timed would refuse it. Had the
  // log been appended to or not cut to length, log_lines would fail on the old text.
  world.files.add_file(log_file, "the log of another run\r\n");
  EXPECT_EQ(run(world, logged_install(), payload_of(release_files("new"))), 0);
  const std::vector<std::string> lines = log_lines(world);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), std::string("Tessaro Setup ") + SETUP_VERSION + ": install");
}

// Each line is flushed as it is written: wherever a run stops, the log holds whole lines, the
// header first, and every line that was written before the stop.
TEST(RunLog, ACrashAnywhereLeavesTheLinesWrittenBeforeIt) {
  // First plays a run without a crash to get the full log and the number of fallible calls, then
  // repeats it with a crash at each call after the log was made. The log of a stopped run has to
  // be the beginning of the full one.
  const Bytes payload = payload_of(release_files("new"));
  std::vector<std::string> complete;
  std::size_t calls = 0;
  std::size_t created = 0;  // the fallible call that made the log
  {
    sim::SimulatedWindows world;
    run(world, logged_install(), payload);
    complete = log_lines(world);
    calls = world.core.fallible_calls();
    std::size_t call = 0;
    for (const sim::CallRecord& record : world.core.calls()) {
      // Skips the calls that cannot fail, because crash_at is given numbers from the same count as
      // fallible_calls().
      if (!record.fallible) continue;
      ++call;
      if (record.operation == sim::Operation::create_file && record.subject == log_file) created = call;
    }
  }
  // If the call that made the log were not found, the loop would start at call 1 and stop runs
  // before they have a log, which log_lines reports as a failure.
  ASSERT_GT(created, 0u);
  std::size_t kept = 0;
  for (std::size_t at = created + 1; at <= calls; ++at) {
    SCOPED_TRACE("crash at call " + std::to_string(at));
    sim::SimulatedWindows world;
    world.core.crash_at(at);
    run(world, logged_install(), payload);
    // Throws away what was written but not flushed, as a real stop would. Without this step a line
    // that was never flushed would still be read back, and the test would prove nothing about
    // flushing.
    world.files.lose_unflushed();
    world.core.clear_faults();
    const std::vector<std::string> lines = log_lines(world);
    // Has to come first and has to be an ASSERT: std::equal with three iterators reads as many
    // elements of complete as lines has, and would run past its end if lines were longer.
    ASSERT_LE(lines.size(), complete.size());
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), complete.begin())) << all_of(lines);
    // A later stop never keeps fewer lines: what was written stays.
    EXPECT_GE(lines.size(), kept);
    kept = lines.size();
    if (HasFailure()) break;
  }
  // Stopped at its very last call, the run has lost at most the lines after it.
  EXPECT_GE(kept + 2, complete.size());
}

// path is what --log is given, and reason is the system's message with its code, exactly as it
// stands in the line on standard error.
struct LogFailure {
  const char* name;
  std::function<void(sim::SimulatedWindows&)> prepare;
  std::string path;
  std::string reason;
};

void PrintTo(const LogFailure& c, std::ostream* out) { *out << c.name; }

class LogNotCreatable : public testing::TestWithParam<LogFailure> {};

// Runs both kinds, an install and an uninstall, with a log path that cannot be used. Everything
// has to be as it was before the run, the lock included.
TEST_P(LogNotCreatable, StopsTheRunBeforeAnythingChanges) {
  const LogFailure& c = GetParam();
  for (const bool uninstall : {false, true}) {
    SCOPED_TRACE(uninstall ? "uninstall" : "install");
    sim::SimulatedWindows world;
    // Comes before c.prepare, because a denied or held log file belongs to the run under test and
    // not to the install that precedes an uninstall.
    if (uninstall) install_then_start_uninstaller(world, payload_of(release_files("new")));
    c.prepare(world);
    // Taken after the preparation, so the planted file of an earlier log belongs to the state that
    // must not change.
    const sim::WorldState before = world.state();
    const int code = uninstall ? run(world, Uninstall{.quiet = true, .log_path = c.path}, Bytes{})
                               : run(world, Install{.quiet = true, .launch = false, .log_path = c.path},
                                     payload_of(release_files("new")));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(world.process.standard_error(),
              "The log file " + c.path + " could not be created: " + c.reason + ". Nothing was changed.\n");
    EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
    // An uninstall counts 2 because the install that prepared it took the lock once already. The
    // lock comes before the log, so that a second setup cannot touch the log of one that is
    // running.
    EXPECT_EQ(world.core.count(sim::Operation::create_mutex), uninstall ? 2u : 1u) << "the lock was not taken first";
    // A run that stops at its log must still give up the lock, or the next setup would be turned
    // away as busy.
    EXPECT_FALSE(world.process.mutex_exists(u"Local\\app.tessaro.desktop.setup"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Log, LogNotCreatable,
    testing::Values(
        LogFailure{"MissingFolder", [](sim::SimulatedWindows&) {}, "C:\\Users\\Ann\\Nowhere\\setup.log",
                   "The system cannot find the path specified. (os error 3)"},
        LogFailure{"EarlierLogHeldOpen",
                   [](sim::SimulatedWindows& world) {
                     world.files.add_file(log_file, "held");
                     world.files.hold_open(log_file);
                   },
                   log_text,
                   "The process cannot access the file because it is being used by another process. (os error 32)"},
        LogFailure{"AccessDenied",
                   [](sim::SimulatedWindows& world) {
                     world.core.fail_operation(sim::Operation::create_file, u"setup.log", win32_error::access_denied);
                   },
                   log_text, "Access is denied. (os error 5)"}),
    [](const auto& test) { return std::string(test.param.name); });

// A log may never take the place of a file of the installation, nor touch one in a run that
// cannot go ahead: at each name of the installation, at the shortcut and at the running setup
// or uninstaller, every kind of run ends without having changed anything. A run that holds the
// lock refuses the path with one line on standard error; a busy run never gets to the path.
TEST(RunLog, ALogAtAPlaceOfTheInstallationChangesNothing) {
  const Bytes payload = payload_of(release_files("new"));
  const auto old_files = release_files("old");
  struct Run {
    const char* name;
    std::function<void(sim::SimulatedWindows&)> prepare;
    bool uninstall;
    int exit_code;
  };
  // Makes some of the names below exist already, among them a leftover backup and the shortcut. In
  // a first install none of them exists, so the refusal has to go by the name and not by what is
  // found there.
  const auto installed_old = [&](sim::SimulatedWindows& world) {
    plant_installation(world, manifest_for("0.9.0", old_files), old_files);
    world.files.add_file(installed("lib.dll.tessaro-old"), "a backup left behind");
    world.files.add_file(shortcut_path(), "the shortcut");
  };
  const Run runs[] = {
      {"first install", [](sim::SimulatedWindows&) {}, false, 2},
      {"update", installed_old, false, 2},
      {"busy",
       [&](sim::SimulatedWindows& world) {
         installed_old(world);
         // With the lock held elsewhere the run ends with 5 and never looks at the path, so it is
         // the one case that expects another message.
         world.process.hold_mutex_elsewhere(u"Local\\app.tessaro.desktop.setup");
       },
       false, 5},
      {"uninstall", [&](sim::SimulatedWindows& world) { install_then_start_uninstaller(world, payload); }, true, 2},
  };
  const std::string folder = install_dir_text + "\\";
  // Covers more than exact names: LIB.DLL differs in case, one path uses '/', notes.txt is merely
  // inside the folder, and the folder itself is on the list. A comparison of plain text would let
  // some of these through.
  const std::string places[] = {
      install_dir_text,
      folder + "tessaro-desktop.exe",
      folder + "LIB.DLL",
      folder + "lib.dll.tessaro-old",
      folder + "uninstall.exe.tessaro-new",
      folder + "tessaro-install.txt",
      folder + "tessaro-install.txt.tessaro-new",
      folder + "notes.txt",
      "C:/Users/Ann/AppData/Local/Programs/tessaro/THIRD-PARTY-NOTICES.txt",
      programs_text + "\\Tessaro.lnk",
  };
  for (const Run& r : runs) {
    std::vector<std::string> all(std::begin(places), std::end(places));
    // The running program: the setup, or the installed uninstaller.
    all.push_back(r.uninstall ? folder + "Uninstall.exe" : "C:\\Users\\Ann\\Downloads\\tessaro-setup.exe");
    for (const std::string& place : all) {
      SCOPED_TRACE(std::string(r.name) + ": --log " + place);
      sim::SimulatedWindows world;
      r.prepare(world);
      // An install has to run from the setup's own path for the last place to mean the running
      // program. For the uninstall the preparation has started the installed uninstaller.
      if (!r.uninstall) world.process.module_path = setup_path;
      const sim::WorldState before = world.state();
      // A file that was created and deleted again would leave the state equal, so the calls are
      // counted too. The counts are taken before the run because the preparation makes such calls
      // itself.
      const std::size_t creates = world.core.count(sim::Operation::create_file);
      // There are two ways to delete a file here, directly or by opening it marked for deletion,
      // and both have to stay unused.
      const auto deletes = [&] {
        return world.core.count(sim::Operation::delete_file) +
               world.core.count(sim::Operation::open_marked_for_deletion);
      };
      const std::size_t deletes_before = deletes();
      const int code = r.uninstall ? run(world, Uninstall{.quiet = true, .log_path = place}, Bytes{})
                                   : run(world, Install{.quiet = true, .launch = false, .log_path = place}, payload);
      EXPECT_EQ(code, r.exit_code);
      EXPECT_EQ(world.state(), before) << sim::difference(before, world.state());
      const std::string expected =
          r.exit_code == 5
              ? "Another setup of Tessaro is running. Wait until it has finished.\n"
              : "The log file " + place + " would take the place of a file of Tessaro. Nothing was changed.\n";
      EXPECT_EQ(world.process.standard_error(), expected);
      EXPECT_EQ(world.core.count(sim::Operation::create_file), creates);
      EXPECT_EQ(deletes(), deletes_before);
      // Leaves both loops at once; a break would go on with the next kind of run.
      if (HasFailure()) return;
    }
  }
}

// Beside the installation the log goes where it was asked, in a plain run as in an uninstall.
TEST(RunLog, ALogBesideTheInstallationIsMade) {
  // Both paths begin with the text of the install folder, as in ...\tessaro.log and
  // ...\tessaro2\x.log, but neither is inside it. A check that compared just the beginning of the
  // text would wrongly refuse them.
  for (const std::string& place : {install_dir_text + ".log", install_dir_text + "2\\x.log"}) {
    SCOPED_TRACE(place);
    sim::SimulatedWindows world;
    // The folder has to exist beforehand, because a log in a folder that does not exist stops the
    // run, as the MissingFolder case shows.
    world.files.add_directory(install_dir + u"2");
    EXPECT_EQ(run(world, Install{.quiet = true, .launch = false, .log_path = place}, payload_of(release_files("new"))),
              0);
    // value_or turns a log that was not made into an empty text, so the test fails on its
    // expectation and not by an exception.
    EXPECT_TRUE(world.files.content(native_path(place)).value_or("").ends_with("exit code 0\r\n"));
  }
}

}  // namespace
}  // namespace tessaro::test

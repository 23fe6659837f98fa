#include "running/close_running_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_retry.h"
#include "install_folder.h"
#include "messages/catalogue.h"
#include "scripted_ui.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_restart_manager.h"
#include "simulation_core.h"
#include "system/result.h"
#include "text/wide_text.h"
#include "ui/quiet_ui.h"

namespace tessaro {
namespace {

const NativePath folder = test::install_dir;
const NativePath program = folder + u"\\tessaro.exe";
const NativePath library = folder + u"\\lib\\crypto.dll";
const std::string english_question =
    "Tessaro is running and has to close first. Open connections will end. Close Tessaro now?";

using Expected = Result<void, StepError>;

// The lines a run writes to its log.
struct LineLog final : RunLog {
  std::vector<std::string> lines;
  void write_line(std::string_view line) override { lines.emplace_back(line); }
  bool has(std::string_view line) const { return std::ranges::find(lines, line) != lines.end(); }
};

class ClosingTest : public testing::Test {
 protected:
  ClosingTest() {
    files.add_file(program, "MZ");
    files.add_file(library, "dll");
  }

  void TearDown() override {
    EXPECT_EQ(restart_manager.open_sessions(), 0u) << "a session was left open";
    EXPECT_LE(restart_manager.most_open_sessions(), 1u) << "two sessions were open at once";
    EXPECT_EQ(restart_manager.misuses(), 0u);
    EXPECT_EQ(files.open_handles(), 0u);
    // Every other pause is one of the 200 ms between polls.
    EXPECT_EQ(process.slept_milliseconds() - probe_milliseconds, 200 * (process.sleeps() - probe_pauses));
    EXPECT_TRUE(ui.messages.empty()) << "closing shows no message of its own";
  }

  // The probe meets a file held for good: it waits its whole patience for it, once.
  void probe_waits_for_a_held_file() {
    probe_milliseconds = file_retry_patience_milliseconds;
    for (std::uint32_t waited = 0, pause = file_retry_first_pause_milliseconds; waited < probe_milliseconds;
         pause = std::min(2 * pause, file_retry_longest_pause_milliseconds)) {
      waited += std::min(pause, probe_milliseconds - waited);
      ++probe_pauses;
    }
  }

  CloseOutcome run(const std::string& question = english_question) {
    return run_closing_procedure({restart_manager, files, process, log}, ui, question, folder, paths);
  }
  Expected close(const std::string& question = english_question) {
    return close_running_program({restart_manager, files, process, log}, ui, question, folder, paths);
  }

  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedRestartManager restart_manager{core};
  sim::SimulatedProcess process{core};
  ScriptedUi ui;
  LineLog log;
  std::vector<NativePath> paths{program, library};
  std::uint32_t probe_milliseconds = 0;
  std::size_t probe_pauses = 0;
};

TEST_F(ClosingTest, NoFilesMeansNoCallAndNoQuestion) {
  paths.clear();
  restart_manager.applications = {{u"Tessaro", {program}}};

  EXPECT_TRUE(close());
  EXPECT_TRUE(core.calls().empty());
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ClosingTest, NothingRunningAsksNothing) {
  restart_manager.applications = {{u"Notepad", {u"C:\\Users\\Ann\\notes.txt"}}};

  EXPECT_EQ(run(), CloseOutcome{close_outcome::NothingRunning{}});
  EXPECT_TRUE(ui.questions.empty());
  // The process list is read once as well: the install folder's canonical name, then the snapshot.
  EXPECT_EQ(core.operations(),
            (std::vector<std::string>{"rm_start_session", "rm_register_resources", "rm_get_list", "final_path_name",
                                      "list_processes", "current_process_id", "rm_end_session"}));
  EXPECT_EQ(restart_manager.registrations(), std::vector<std::vector<NativePath>>{paths});
}

TEST_F(ClosingTest, DeclinedIsCancelledAndNothingIsShutDown) {
  restart_manager.applications = {{u"Tessaro", {program}}};
  ui.answer = false;

  const Expected result = close();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), StepError{Cancelled{}});
  EXPECT_EQ(ui.questions, std::vector<std::string>{english_question});
  EXPECT_TRUE(restart_manager.shut_down_sessions().empty());
  EXPECT_EQ(restart_manager.sessions_started(), 1u);
  EXPECT_EQ(process.sleeps(), 0u);
}

TEST_F(ClosingTest, AsksTheQuestionInTheUsersLanguageWithoutNamingTheApplications) {
  restart_manager.applications = {{u"Tessaro", {program}}, {u"Tessaro Helper", {library}}};
  ui.answer = false;

  EXPECT_EQ(run(message(Lang::German, "installer.running")), CloseOutcome{close_outcome::Declined{}});
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Tessaro läuft und muss zuerst beendet werden. Offene Verbindungen "
                                                   "werden getrennt. Tessaro jetzt beenden?"});
}

TEST_F(ClosingTest, ShutsDownTheSessionTheUserAgreedToAndChecksInNewOnes) {
  restart_manager.applications = {{u"Tessaro", {program}, 1}};

  EXPECT_EQ(run(), CloseOutcome{close_outcome::Closed{}});
  EXPECT_EQ(ui.questions, std::vector<std::string>{english_question});
  EXPECT_EQ(restart_manager.shut_down_sessions(), std::vector<std::uint32_t>{1});
  const std::vector<std::string> query{"rm_start_session", "rm_register_resources", "rm_get_list", "rm_get_list",
                                       "rm_end_session"};
  const std::vector<std::string> process_list{"list_processes", "current_process_id"};
  std::vector<std::string> expected{"rm_start_session", "rm_register_resources", "rm_get_list", "rm_get_list",
                                    "final_path_name"};
  expected.insert(expected.end(), process_list.begin(), process_list.end());
  expected.insert(expected.end(), {"rm_shutdown", "rm_end_session"});
  expected.insert(expected.end(), query.begin(), query.end());  // the check: still there
  expected.insert(expected.end(), process_list.begin(), process_list.end());
  expected.push_back("sleep");
  expected.insert(expected.end(), {"rm_start_session", "rm_register_resources", "rm_get_list", "rm_end_session"});
  expected.insert(expected.end(), process_list.begin(), process_list.end());
  EXPECT_EQ(core.operations(), expected);
  EXPECT_EQ(restart_manager.registrations(), std::vector<std::vector<NativePath>>(3, paths));
}

TEST_F(ClosingTest, AQuietRunClosesTheApplicationsWithoutAQuestionOrALine) {
  restart_manager.applications = {{u"Tessaro", {program}, 2}};
  QuietUi quiet{process};

  EXPECT_EQ(run_closing_procedure({restart_manager, files, process}, quiet, english_question, folder, paths),
            CloseOutcome{close_outcome::Closed{}});
  EXPECT_EQ(restart_manager.shut_down_sessions(), std::vector<std::uint32_t>{1});
  EXPECT_EQ(process.sleeps(), 2u);
  EXPECT_EQ(process.standard_error(), "");
}

struct Waiting {
  const char* name;
  std::vector<sim::ScriptedApplication> applications;
  CloseOutcome outcome;
  std::size_t pauses;
};

void PrintTo(const Waiting& c, std::ostream* out) { *out << c.name; }

class WaitingForTheApplications : public ClosingTest, public testing::WithParamInterface<Waiting> {};

TEST_P(WaitingForTheApplications, EndsAtTheFirstEmptyListOrAfterSeventyFivePauses) {
  restart_manager.applications = GetParam().applications;

  EXPECT_EQ(run(), GetParam().outcome);
  EXPECT_EQ(process.sleeps(), GetParam().pauses);
  // The first query, the check right after the shutdown, and one query after each pause.
  EXPECT_EQ(restart_manager.sessions_started(), 2 + GetParam().pauses);
  EXPECT_EQ(ui.questions.size(), 1u);
}

const std::optional<std::size_t> never = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Applications, WaitingForTheApplications,
    testing::Values(
        Waiting{"GoneAtOnce", {{u"Tessaro", {program}, 0}}, close_outcome::Closed{}, 0},
        Waiting{"GoneAfterThreePolls", {{u"Tessaro", {program}, 3}}, close_outcome::Closed{}, 3},
        Waiting{"GoneAtTheLastPoll", {{u"Tessaro", {program}, 75}}, close_outcome::Closed{}, 75},
        Waiting{"NeverGone", {{u"Tessaro", {program}, never}}, close_outcome::StillRunning{{"Tessaro"}}, 75},
        Waiting{"Refusing", {{u"Tessaro", {program}, 0, true}}, close_outcome::StillRunning{{"Tessaro"}}, 75},
        // The names are those of the 75th query: the helper that left at that poll is not among them.
        Waiting{"NamesOfTheLastQuery",
                {{u"Tessaro", {program}, never}, {u"Tessaro Helper", {library}, 75}, {u"Tessaro Agent", {library}, 76}},
                close_outcome::StillRunning{{"Tessaro", "Tessaro Agent"}},
                75}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, StillRunningCarriesTheNamesToTheCaller) {
  restart_manager.applications = {{u"Tessaro", {program}, never}};

  const Expected result = close();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), StepError{StillRunning{{"Tessaro"}}});
}

// The processes that run a program file of the install folder are found from the process list,
// with or without the Restart Manager, and closed through their windows like its applications.
struct Finding {
  const char* name;
  std::vector<sim::ScriptedApplication> applications;
  std::vector<sim::ScriptedProcess> processes;
  CloseOutcome outcome;
  std::vector<std::string> found;  // the log's "running:" lines
  std::size_t questions;
  std::size_t pauses;
  std::size_t close_requests;  // to the windows of the first scripted process
};

void PrintTo(const Finding& c, std::ostream* out) { *out << c.name; }

class FindingTheRunningClient : public ClosingTest, public testing::WithParamInterface<Finding> {};

TEST_P(FindingTheRunningClient, AsksOnceClosesThroughTheWindowsAndLogsWhatEachCheckFound) {
  const Finding& c = GetParam();
  restart_manager.applications = c.applications;
  process.processes = c.processes;

  EXPECT_EQ(run(), c.outcome);
  std::vector<std::string> found;
  std::ranges::copy_if(log.lines, std::back_inserter(found),
                       [](const std::string& line) { return line.starts_with("running: "); });
  EXPECT_EQ(found, c.found);
  EXPECT_EQ(ui.questions.size(), c.questions);
  EXPECT_EQ(process.sleeps(), c.pauses);
  if (!c.processes.empty()) {
    EXPECT_EQ(process.close_requests(c.processes[0].id), c.close_requests);
  }
}

const NativePath other_program = u"C:\\Program Files\\Other\\other.exe";
const NativePath program_in_other_letters = u"C:\\USERS\\ann\\AppData\\LOCAL\\programs\\TESSARO\\Tessaro.EXE";
// The Restart Manager's first application runs as process 1000.
constexpr std::uint32_t listed_process = 1000;

INSTANTIATE_TEST_SUITE_P(
    Checks, FindingTheRunningClient,
    testing::Values(Finding{"ByTheProcessListOnly",
                            {},
                            {{412, program, 1, 2}},
                            close_outcome::Closed{},
                            {"running: tessaro.exe (pid 412), found by the process list"},
                            1,
                            2,
                            1},
                    Finding{"ByTheRestartManagerOnly",
                            {{u"Tessaro", {program}, 1}},
                            {},
                            close_outcome::Closed{},
                            {"running: Tessaro (pid 1000), found by the Restart Manager"},
                            1,
                            1,
                            0},
                    Finding{"ByBoth",
                            {{u"Tessaro", {program}, 0}},
                            {{listed_process, program, 1, 1}},
                            close_outcome::Closed{},
                            {"running: Tessaro (pid 1000), found by the Restart Manager and the process list"},
                            1,
                            1,
                            1},
                    Finding{"ByNeither",
                            {{u"Notepad", {u"C:\\Users\\Ann\\notes.txt"}}},
                            {{77, other_program}},
                            close_outcome::NothingRunning{},
                            {"running: nothing, found by neither the Restart Manager nor the process list"},
                            0,
                            0,
                            0},
                    Finding{"AProgramOfTheFolderInOtherLetters",
                            {},
                            {{412, program_in_other_letters, 1, 0}},
                            close_outcome::Closed{},
                            {"running: Tessaro.EXE (pid 412), found by the process list"},
                            1,
                            0,
                            1},
                    Finding{"OneInsideAndOneOutside",
                            {},
                            {{412, library, 2, 1}, {77, other_program}},
                            close_outcome::Closed{},
                            {"running: crypto.dll (pid 412), found by the process list"},
                            1,
                            1,
                            2},
                    Finding{"ASystemProcessThatHidesItsProgram",
                            {},
                            {{4, program, 1, 0, true}},
                            close_outcome::NothingRunning{},
                            {"running: nothing, found by neither the Restart Manager nor the process list"},
                            0,
                            0,
                            0},
                    Finding{"NeverClosing",
                            {},
                            {{412, program, 1, never}},
                            close_outcome::StillRunning{{"tessaro.exe"}, true},
                            {"running: tessaro.exe (pid 412), found by the process list"},
                            1,
                            75,
                            1},
                    // Without a window there is nothing to ask: it stays, and is named.
                    Finding{"WithoutAWindow",
                            {},
                            {{412, program, 0, 0}},
                            close_outcome::StillRunning{{"tessaro.exe"}, true},
                            {"running: tessaro.exe (pid 412), found by the process list"},
                            1,
                            75,
                            0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, WithoutTheRestartManagerTheProcessListDecidesAndNothingIsProbed) {
  core.fail_operation(sim::Operation::rm_start_session, u"", 126);  // ERROR_MOD_NOT_FOUND
  process.processes = {{412, program, 1, 3}};
  files.hold_open(program);  // the running program holds its own file

  EXPECT_EQ(run(), CloseOutcome{close_outcome::Closed{}});
  EXPECT_EQ(ui.questions, std::vector<std::string>{english_question});
  EXPECT_EQ(process.close_requests(412), 1u);
  EXPECT_EQ(process.sleeps(), 3u);
  EXPECT_EQ(core.count(sim::Operation::create_file), 0u);
  EXPECT_TRUE(log.has("running: tessaro.exe (pid 412), found by the process list"));
  EXPECT_TRUE(log.has("closing: tessaro.exe"));
}

TEST_F(ClosingTest, TheSetupInTheInstallFolderIsNotAskedToClose) {
  process.module_path = folder + u"\\uninstall.exe";

  EXPECT_EQ(run(), CloseOutcome{close_outcome::NothingRunning{}});
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ClosingTest, DeclinedClosesNoWindow) {
  process.processes = {{412, program}};
  ui.answer = false;

  EXPECT_EQ(run(), CloseOutcome{close_outcome::Declined{}});
  EXPECT_EQ(process.close_requests(412), 0u);
  EXPECT_EQ(core.count(sim::Operation::top_level_windows), 0u);
}

// Once the user agreed, a process of the folder that a later check finds (a client that was
// still starting) has its windows asked too, each window once.
TEST_F(ClosingTest, AProcessFoundWhileWaitingIsAskedToCloseOnce) {
  restart_manager.applications = {{u"Tessaro", {program}, 0}};
  process.processes = {{412, library, 1, 2}};
  core.fail_operation(sim::Operation::list_processes, u"", 5, 1);  // not seen before the question

  EXPECT_EQ(run(), CloseOutcome{close_outcome::Closed{}});
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(process.close_requests(412), 1u);
  // Asked at the check right after the shutdown; gone two polls after that one.
  EXPECT_EQ(process.sleeps(), 3u);
}

TEST_F(ClosingTest, WithoutAQuestionNoWindowIsAskedToClose) {
  // Explorer alone is waited for without a question; a process of the folder that shows up
  // meanwhile is not asked to close.
  restart_manager.applications = {{u"Windows Explorer", {program}, never, false, rm_app_type::explorer}};
  process.processes = {{412, library, 1, 0}};
  core.fail_operation(sim::Operation::list_processes, u"", 5, 1);

  EXPECT_EQ(run(), (CloseOutcome{close_outcome::StillRunning{{"Windows Explorer", "crypto.dll"}, true}}));
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(process.close_requests(412), 0u);
}

TEST_F(ClosingTest, AWindowListThatFailsAfterTheQuestionIsAnIoError) {
  process.processes = {{412, program, 1, never}};
  core.fail_operation(sim::Operation::top_level_windows, u"", 1400);

  EXPECT_EQ(close(), Expected(std::unexpect, IoError::os(1400)));
  EXPECT_EQ(process.sleeps(), 0u);
}

TEST_F(ClosingTest, AProcessListThatFailsBeforeTheQuestionLeavesItToTheRestartManager) {
  restart_manager.applications = {{u"Tessaro", {program}, 1}};
  core.fail_operation(sim::Operation::list_processes, u"", 5, 1);

  EXPECT_EQ(run(), CloseOutcome{close_outcome::Closed{}});
  EXPECT_TRUE(log.has("ignored: the process list cannot be read; the Restart Manager's answer decides alone"));
  EXPECT_EQ(restart_manager.shut_down_sessions(), std::vector<std::uint32_t>{1});
  EXPECT_EQ(process.sleeps(), 1u);
}

// Who holds a file that stayed in use: the Restart Manager's applications for that one file, and
// the install folder's processes that run it.
struct Holding {
  const char* name;
  std::vector<sim::ScriptedApplication> applications;
  std::vector<sim::ScriptedProcess> processes;
  std::vector<std::string> holders;
};

void PrintTo(const Holding& c, std::ostream* out) { *out << c.name; }

class NamingTheHolders : public ClosingTest, public testing::WithParamInterface<Holding> {};

TEST_P(NamingTheHolders, OfTheOneFile) {
  restart_manager.applications = GetParam().applications;
  process.processes = GetParam().processes;
  FileInUse held{program, {}};

  name_holders({restart_manager, files, process, log}, folder, held);

  EXPECT_EQ(held, (FileInUse{program, GetParam().holders}));
  EXPECT_EQ(restart_manager.registrations(), std::vector<std::vector<NativePath>>{{program}});
  EXPECT_TRUE(restart_manager.shut_down_sessions().empty());
  EXPECT_EQ(process.close_requests(412), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, NamingTheHolders,
    testing::Values(Holding{"Nobody", {{u"Notepad", {library}}}, {{412, library}}, {}},
                    Holding{"ByTheRestartManager", {{u"Virus Scanner", {program}}}, {}, {"Virus Scanner"}},
                    Holding{"ByTheProcessList", {}, {{412, program_in_other_letters}}, {"Tessaro.EXE"}},
                    Holding{"ByBoth",
                            {{u"Tessaro", {program}}, {u"Backup", {program}}},
                            {{listed_process, program}, {412, program}},
                            {"Tessaro", "Backup", "tessaro.exe"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, KnownHoldersAreNotAskedAgain) {
  FileInUse held{program, {"Tessaro"}};

  name_holders({restart_manager, files, process, log}, folder, held);

  EXPECT_EQ(held.holders, std::vector<std::string>{"Tessaro"});
  EXPECT_TRUE(core.calls().empty());
}

// Explorer, services and critical processes are never asked to shut down: the user keeps the
// taskbar, the system its processes; what holds a file after the wait is still running.
struct Holders {
  const char* name;
  std::vector<sim::ScriptedApplication> applications;
  CloseOutcome outcome;
  std::vector<bool> asked_to_close;  // per application
  std::size_t questions;
  std::vector<std::uint32_t> shut_down_sessions;
  std::size_t pauses;
};

void PrintTo(const Holders& c, std::ostream* out) { *out << c.name; }

class ApplicationTypes : public ClosingTest, public testing::WithParamInterface<Holders> {};

TEST_P(ApplicationTypes, OnlyOrdinaryApplicationsAreAskedToShutDown) {
  const Holders& c = GetParam();
  restart_manager.applications = c.applications;

  EXPECT_EQ(run(), c.outcome);
  for (std::size_t app = 0; app < c.applications.size(); ++app) {
    EXPECT_EQ(restart_manager.was_asked_to_close(app), c.asked_to_close[app]) << "application " << app;
  }
  EXPECT_EQ(ui.questions.size(), c.questions);
  EXPECT_EQ(restart_manager.shut_down_sessions(), c.shut_down_sessions);
  EXPECT_EQ(process.sleeps(), c.pauses);
}

sim::ScriptedApplication holding(const char16_t* name, const NativePath& file, std::uint32_t type,
                                 std::optional<std::size_t> closes_after_polls = 0) {
  return {name, {file}, closes_after_polls, false, type};
}

INSTANTIATE_TEST_SUITE_P(
    Types, ApplicationTypes,
    testing::Values(Holders{"ExplorerAlone",
                            {holding(u"Windows Explorer", library, rm_app_type::explorer)},
                            close_outcome::StillRunning{{"Windows Explorer"}},
                            {false},
                            0,
                            {},
                            75},
                    Holders{"ServiceAlone",
                            {holding(u"Windows Search", program, rm_app_type::service)},
                            close_outcome::StillRunning{{"Windows Search"}},
                            {false},
                            0,
                            {},
                            75},
                    Holders{"CriticalAlone",
                            {holding(u"Client Server Runtime Process", program, rm_app_type::critical)},
                            close_outcome::StillRunning{{"Client Server Runtime Process"}},
                            {false},
                            0,
                            {},
                            75},
                    // Every ordinary kind is shut down in the very session the user agreed to.
                    Holders{"OrdinaryKinds",
                            {holding(u"Tessaro", program, rm_app_type::main_window),
                             holding(u"Tessaro Agent", library, rm_app_type::other_window),
                             holding(u"tessaro-cli", library, rm_app_type::console),
                             holding(u"Helper", library, rm_app_type::unknown)},
                            close_outcome::Closed{},
                            {true, true, true, true},
                            1,
                            {1},
                            0},
                    // A session of the ordinary processes alone is shut down; the shell keeps the file.
                    Holders{"ProgramBesideExplorer",
                            {holding(u"Tessaro", program, rm_app_type::main_window),
                             holding(u"Windows Explorer", library, rm_app_type::explorer, never)},
                            close_outcome::StillRunning{{"Windows Explorer"}},
                            {true, false},
                            1,
                            {2},
                            75},
                    Holders{"ProgramBesideTheSystem",
                            {holding(u"Windows Search", library, rm_app_type::service),
                             holding(u"Tessaro", program, rm_app_type::main_window, 2),
                             holding(u"Client Server Runtime Process", library, rm_app_type::critical)},
                            close_outcome::StillRunning{{"Windows Search", "Client Server Runtime Process"}},
                            {false, true, false},
                            1,
                            {2},
                            75}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, TheShutdownSessionHoldsOnlyTheOrdinaryProcesses) {
  restart_manager.applications = {holding(u"Windows Explorer", library, rm_app_type::explorer),
                                  holding(u"Tessaro", program, rm_app_type::main_window)};

  EXPECT_EQ(close(), Expected(std::unexpect, StillRunning{{"Windows Explorer"}}));
  ASSERT_GE(restart_manager.registrations().size(), 2u);
  EXPECT_TRUE(restart_manager.registrations()[1].empty()) << "no file in the shutdown session";
  EXPECT_EQ(restart_manager.process_registrations()[1],
            std::vector<RmUniqueProcess>{sim::SimulatedRestartManager::process_of(1)});
}

TEST_F(ClosingTest, AShutdownSessionThatCannotStartIsAnIoError) {
  restart_manager.applications = {holding(u"Windows Explorer", library, rm_app_type::explorer),
                                  holding(u"Tessaro", program, rm_app_type::main_window)};
  core.fail_operation(sim::Operation::rm_start_session, u"2", 1816);

  EXPECT_EQ(close(), Expected(std::unexpect, IoError::os(1816)));
  EXPECT_FALSE(restart_manager.was_asked_to_close(0));
  EXPECT_FALSE(restart_manager.was_asked_to_close(1));
  EXPECT_EQ(process.sleeps(), 0u);
}

// Failures before the question: the Restart Manager's answer is dropped and the files are
// probed instead, without a question and without closing anything.
struct EarlyFailure {
  const char* name;
  std::optional<sim::Operation> operation;  // failing in the first session; none: RmGetList never settles
  std::uint32_t code;
};

void PrintTo(const EarlyFailure& c, std::ostream* out) { *out << c.name; }

class FirstQueryFailing : public ClosingTest, public testing::WithParamInterface<EarlyFailure> {
 protected:
  void plant() {
    if (GetParam().operation) {
      core.fail_operation(*GetParam().operation, u"1", GetParam().code);
    } else {
      restart_manager.answer_more_data(5);
    }
  }
};

TEST_P(FirstQueryFailing, ProbesTheFilesAndNamesThoseInUse) {
  const NativePath missing = folder + u"\\gone.dll";
  paths = {program, missing, library};
  restart_manager.applications = {{u"Tessaro", {program}}};
  files.hold_open(library);
  plant();
  probe_waits_for_a_held_file();

  EXPECT_EQ(run(), (CloseOutcome{close_outcome::InUse{{library, {}}}}));
  EXPECT_TRUE(log.has("in use: " + from_wide_lossy(library)));
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(restart_manager.shut_down_sessions().empty());
  // The Restart Manager is asked once more, about the held file alone.
  EXPECT_EQ(core.count(sim::Operation::rm_start_session), 2u);
  const bool start_failed = GetParam().operation == sim::Operation::rm_start_session;
  if (!start_failed) {
    ASSERT_FALSE(restart_manager.registrations().empty());
    EXPECT_EQ(restart_manager.registrations().back(), std::vector<NativePath>{library});
  }
  EXPECT_EQ(core.count(sim::Operation::create_file), 3u + probe_pauses);
}

TEST_P(FirstQueryFailing, NothingInUseIsSuccess) {
  restart_manager.applications = {{u"Tessaro", {program}}};
  plant();

  EXPECT_EQ(run(), CloseOutcome{close_outcome::NothingRunning{}});
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(files.content(program), "MZ");
}

INSTANTIATE_TEST_SUITE_P(Calls, FirstQueryFailing,
                         testing::Values(EarlyFailure{"StartSession", sim::Operation::rm_start_session, 5},
                                         EarlyFailure{"RegisterResources", sim::Operation::rm_register_resources, 87},
                                         EarlyFailure{"GetList", sim::Operation::rm_get_list, 1460},
                                         EarlyFailure{"ListKeepsChanging", std::nullopt, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, AFailedProbeIsNeverBlamedOnTheRestartManager) {
  // With the Restart Manager missing, a locked file is named, and nobody is known to hold it.
  core.fail_operation(sim::Operation::rm_start_session, u"", 126);  // ERROR_MOD_NOT_FOUND
  core.fail_operation(sim::Operation::create_file, program, 33);
  probe_waits_for_a_held_file();

  const Expected result = close();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (StepError{FileInUse{program, {}}}));
}

// A first question that failed for all the files may be answered for the one held: its holder is
// named then, and never asked to close.
TEST_F(ClosingTest, TheProbeNamesTheHolderThatTheRestartManagerListsForTheHeldFile) {
  core.fail_operation(sim::Operation::rm_get_list, u"1", 1460);
  restart_manager.applications = {{u"Backup Agent", {library}, never}};
  files.hold_open(library);
  probe_waits_for_a_held_file();

  EXPECT_EQ(close(), Expected(std::unexpect, FileInUse{library, {"Backup Agent"}}));
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_TRUE(restart_manager.shut_down_sessions().empty());
}

// Failures after the user agreed: reported with their code, and no probe.
struct LateFailure {
  const char* name;
  sim::Operation operation;
  const char16_t* session;  // the session whose call fails: 2 is the check, 3 the first poll
  std::uint32_t code;
  std::size_t pauses;
};

void PrintTo(const LateFailure& c, std::ostream* out) { *out << c.name; }

class QueryFailingAfterTheShutdown : public ClosingTest, public testing::WithParamInterface<LateFailure> {};

TEST_P(QueryFailingAfterTheShutdown, IsAnIoErrorWithTheCode) {
  const LateFailure& c = GetParam();
  restart_manager.applications = {{u"Tessaro", {program}, never}};
  core.fail_operation(c.operation, c.session, c.code);

  const Expected result = close();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), StepError{IoError::os(c.code)});
  EXPECT_EQ(process.sleeps(), c.pauses);
  EXPECT_EQ(core.count(sim::Operation::create_file), 0u);
  EXPECT_EQ(restart_manager.shut_down_sessions(), std::vector<std::uint32_t>{1});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, QueryFailingAfterTheShutdown,
    testing::Values(LateFailure{"StartAtTheCheck", sim::Operation::rm_start_session, u"2", 5, 0},
                    LateFailure{"RegisterAtTheFirstPoll", sim::Operation::rm_register_resources, u"3", 87, 1},
                    LateFailure{"GetListAtTheTenthPoll", sim::Operation::rm_get_list, u"12", 1460, 10},
                    LateFailure{"StartAtTheLastPoll", sim::Operation::rm_start_session, u"77", 1816, 75}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ClosingTest, AListThatKeepsChangingAfterTheShutdownIsAnIoErrorWithItsText) {
  restart_manager.applications = {{u"Tessaro", {program}, never}};
  restart_manager.answer_more_data(5, 2);

  const Expected result = close();

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), StepError{IoError::fault(IoFault::RunningListKeptChanging)});
  EXPECT_EQ(core.count(sim::Operation::create_file), 0u);
  EXPECT_EQ(process.sleeps(), 0u);
}

}  // namespace
}  // namespace tessaro

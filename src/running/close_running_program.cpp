#include "running/close_running_program.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>

#include "files/same_path.h"
#include "messages/reason_text.h"
#include "running/files_in_use.h"
#include "running/processes_in_folder.h"
#include "running/running_programs.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// A program that holds files of the installation, as the two checks found it: the Restart
// Manager, and the process list, which finds the processes that run a program file of the
// install folder (the only check that works where the Restart Manager is a stub).
struct RunningProgram {
  std::string name;  // the Restart Manager's name; else the name of the program file
  std::uint32_t process_id = 0;
  bool listed = false;     // by the Restart Manager
  bool in_folder = false;  // by the process list
};

std::vector<RunningProgram> merged(std::span<const AffectedProgram> listed,
                                   std::span<const ProcessInFolder> in_folder) {
  std::vector<RunningProgram> programs;
  for (const AffectedProgram& program : listed) programs.push_back({program.name, program.process.process_id, true});
  for (const ProcessInFolder& process : in_folder) {
    const auto same = std::ranges::find(programs, process.process_id, &RunningProgram::process_id);
    if (same != programs.end()) {
      same->in_folder = true;
    } else {
      const NativePath name = final_component(process.image).value_or(process.image);
      programs.push_back({from_wide_lossy(name), process.process_id, false, true});
    }
  }
  return programs;
}

std::vector<std::string> names_of(std::span<const RunningProgram> programs) {
  std::vector<std::string> names;
  for (const RunningProgram& program : programs) names.push_back(program.name);
  return names;
}

// "tessaro-desktop.exe (pid 412), found by the process list"
std::string found_line(const RunningProgram& program) {
  const char* by = !program.in_folder ? "the Restart Manager"
                   : program.listed   ? "the Restart Manager and the process list"
                                      : "the process list";
  return program.name + " (pid " + std::to_string(program.process_id) + "), found by " + by;
}

void note_findings(RunLog& log, std::span<const RunningProgram> programs, bool restart_manager_answered) {
  if (programs.empty()) {
    log.note("running", restart_manager_answered ? "nothing, found by neither the Restart Manager nor the process list"
                                                 : "nothing, found by the process list");
  }
  for (const RunningProgram& program : programs) log.note("running", found_line(program));
}

// What the checks after the first one ask: the Restart Manager only when it answered the
// first question, and the process list with the install folder's names. Once the user agreed,
// the windows of the folder's processes that each check finds are asked to close, each window
// once: a client that was still starting shows its window later.
struct Checks {
  std::vector<NativePath> folder_forms;
  bool ask_restart_manager = true;
  bool user_agreed = false;
  std::set<WindowHandle> asked_windows;
};

std::vector<std::uint32_t> ids_in_folder(std::span<const RunningProgram> programs) {
  std::vector<std::uint32_t> ids;
  for (const RunningProgram& program : programs) {
    if (program.in_folder) ids.push_back(program.process_id);
  }
  return ids;
}

// One check after the request to close: who still holds the files.
Result<std::vector<RunningProgram>, IoError> check_again(ClosingSystem system, Checks& checks,
                                                         std::span<const NativePath> paths) {
  std::vector<AffectedProgram> listed;
  if (checks.ask_restart_manager) {
    auto queried = query_running_programs(system.restart_manager, paths);
    if (!queried) return std::unexpected(queried.error());
    listed = std::move(*queried);
  }
  const auto in_folder = find_processes_in_folder(system.process, checks.folder_forms);
  if (!in_folder) return std::unexpected(IoError::os(in_folder.error()));
  std::vector<RunningProgram> running = merged(listed, *in_folder);
  if (!checks.user_agreed) return running;
  if (auto asked = ask_windows_to_close(system.process, ids_in_folder(running), checks.asked_windows); !asked) {
    return std::unexpected(IoError::os(asked.error()));
  }
  return running;
}

// The message names one file; the log names each.
CloseOutcome probe_files(ClosingSystem system, const NativePath& folder, std::span<const NativePath> paths) {
  system.log.note("ignored", "the Restart Manager could not tell who holds the files; they are probed instead");
  const std::vector<NativePath> in_use =
      find_files_in_use(system.files, system.process, paths, system.log, system.threads);
  if (in_use.empty()) return close_outcome::NothingRunning{};
  for (const NativePath& path : in_use) system.log.note("in use", from_wide_lossy(path));
  FileInUse held{in_use.front(), {}};
  name_holders(system, folder, held);
  return close_outcome::InUse{std::move(held)};
}

// Our own client stays when one of the programs runs a program file of the install folder.
close_outcome::StillRunning still_running(std::span<const RunningProgram> programs) {
  return {names_of(programs), std::ranges::any_of(programs, &RunningProgram::in_folder)};
}

// From the request to close on: checks until nobody holds the files, for at most
// close_poll_limit pauses. The one place where the setup waits for programs to close.
CloseOutcome wait_until_closed(ClosingSystem system, Checks& checks, std::span<const NativePath> paths) {
  auto latest = check_again(system, checks, paths);
  if (!latest) return close_outcome::Failed{latest.error()};
  WaitNotice wait(system.progress);
  for (int polls = 0;; ++polls) {
    if (latest->empty()) return close_outcome::Closed{};
    if (polls == close_poll_limit) {
      for (const RunningProgram& program : *latest) system.log.note("still running", found_line(program));
      return still_running(*latest);
    }
    wait.say({WaitingFor::Kind::Program, joined_names(names_of(*latest))});
    if (system.progress.pause(system.process, close_poll_pause_milliseconds)) return close_outcome::Declined{};
    latest = check_again(system, checks, paths);
    if (!latest) return close_outcome::Failed{latest.error()};
  }
}

// The listed programs that the setup may ask to shut down.
std::vector<AffectedProgram> closable_programs(std::span<const AffectedProgram> programs) {
  std::vector<AffectedProgram> closable;
  std::ranges::copy_if(programs, std::back_inserter(closable), may_be_shut_down);
  return closable;
}

// Shuts down only the processes of the given programs: a session of their own, in which
// neither the files nor anything else that holds them is registered.
Result<void, IoError> shut_down_processes(RestartManagerApi& restart_manager,
                                          std::span<const AffectedProgram> programs) {
  std::vector<RmUniqueProcess> processes;
  for (const AffectedProgram& program : programs) processes.push_back(program.process);
  const auto session = start_session_with(restart_manager, {}, processes);
  if (!session) return std::unexpected(session.error());
  restart_manager.rm_shutdown(*session);
  restart_manager.rm_end_session(*session);
  return {};
}

// The first question to the Restart Manager, in a session that stays open for the shutdown the
// user may agree to; none when it cannot answer.
struct FirstAnswer {
  std::uint32_t session = 0;
  std::vector<AffectedProgram> programs;
};

std::optional<FirstAnswer> ask_restart_manager(RestartManagerApi& restart_manager, std::span<const NativePath> paths) {
  const auto session = start_session_with(restart_manager, paths);
  if (!session) return std::nullopt;
  auto programs = list_affected_programs(restart_manager, *session);
  if (!programs) {
    restart_manager.rm_end_session(*session);
    return std::nullopt;
  }
  return FirstAnswer{*session, std::move(*programs)};
}

// The processes of the install folder, asked once before the question; a list that cannot be
// read finds nothing, and the Restart Manager's answer decides alone.
std::vector<ProcessInFolder> processes_before_the_question(ClosingSystem system, const Checks& checks) {
  auto found = find_processes_in_folder(system.process, checks.folder_forms);
  if (found) return std::move(*found);
  system.log.note("ignored", "the process list cannot be read; the Restart Manager's answer decides alone");
  return {};
}

// Asks the programs the user agreed to close: the Restart Manager's through a shutdown, the
// processes of the install folder through their windows.
Result<void, IoError> request_close(ClosingSystem system, Checks& checks, const FirstAnswer* answer,
                                    std::span<const AffectedProgram> closable,
                                    std::span<const ProcessInFolder> in_folder) {
  RestartManagerApi& restart_manager = system.restart_manager;
  if (answer != nullptr && !closable.empty() && closable.size() == answer->programs.size()) {
    restart_manager.rm_shutdown(answer->session);
    restart_manager.rm_end_session(answer->session);
  } else {
    // RmShutdown would stop everything the session lists, the shell included.
    if (answer != nullptr) restart_manager.rm_end_session(answer->session);
    if (!closable.empty()) {
      if (auto shut = shut_down_processes(restart_manager, closable); !shut) return shut;
    }
  }
  std::vector<std::uint32_t> ids;
  for (const ProcessInFolder& process : in_folder) ids.push_back(process.process_id);
  if (auto asked = ask_windows_to_close(system.process, ids, checks.asked_windows); !asked) {
    return std::unexpected(IoError::os(asked.error()));
  }
  return {};
}

using CloseResult = Result<void, StepError>;

struct ToResult {
  CloseResult operator()(const close_outcome::NothingRunning&) const { return {}; }
  CloseResult operator()(const close_outcome::Closed&) const { return {}; }
  CloseResult operator()(const close_outcome::Declined&) const { return std::unexpected(Cancelled{}); }
  CloseResult operator()(const close_outcome::StillRunning& still) const {
    return std::unexpected(StillRunning{still.names, still.ours});
  }
  CloseResult operator()(const close_outcome::InUse& in_use) const { return std::unexpected(in_use.file); }
  CloseResult operator()(const close_outcome::Failed& failed) const { return std::unexpected(failed.error); }
};

}  // namespace

CloseOutcome run_closing_procedure(ClosingSystem system, Ui& ui, const std::string& question, const NativePath& folder,
                                   std::span<const NativePath> paths) {
  if (paths.empty()) return close_outcome::NothingRunning{};
  RestartManagerApi& restart_manager = system.restart_manager;

  // Failures up to the question are not reported: the other check, or the probe, decides.
  const std::optional<FirstAnswer> answer = ask_restart_manager(restart_manager, paths);
  Checks checks{folder_forms(system.files, folder), answer.has_value()};
  const std::vector<ProcessInFolder> in_folder = processes_before_the_question(system, checks);
  const std::vector<AffectedProgram> listed = answer ? answer->programs : std::vector<AffectedProgram>{};
  const std::vector<RunningProgram> running = merged(listed, in_folder);
  note_findings(system.log, running, answer.has_value());
  if (!answer && in_folder.empty()) return probe_files(system, folder, paths);
  if (running.empty()) {
    restart_manager.rm_end_session(answer->session);
    return close_outcome::NothingRunning{};
  }
  const std::vector<AffectedProgram> closable = closable_programs(listed);
  if (closable.empty() && in_folder.empty()) {
    // Only the shell or the system holds the files: nothing to ask about or to close, but
    // they may let go of them while we wait.
    restart_manager.rm_end_session(answer->session);
    system.log.note("waiting",
                    "only Explorer, services or system processes hold the files: " + joined_names(names_of(running)));
    return wait_until_closed(system, checks, paths);
  }
  // The question does not name the applications.
  if (!ui.confirm(question)) {
    if (answer) restart_manager.rm_end_session(answer->session);
    return close_outcome::Declined{};
  }
  std::vector<std::string> closing = tessaro::names_of(closable);
  for (const RunningProgram& program : running) {
    if (program.in_folder && !program.listed) closing.push_back(program.name);
  }
  system.log.note("closing", joined_names(closing));
  checks.user_agreed = true;
  if (auto asked = request_close(system, checks, answer ? &*answer : nullptr, closable, in_folder); !asked) {
    return close_outcome::Failed{asked.error()};
  }
  return wait_until_closed(system, checks, paths);
}

void name_holders(ClosingSystem system, const NativePath& folder, FileInUse& held) {
  if (!held.holders.empty()) return;
  const auto listed = query_running_programs(system.restart_manager, std::span(&held.path, 1));
  std::vector<ProcessInFolder> running_it;
  if (auto in_folder = find_processes_in_folder(system.process, folder_forms(system.files, folder))) {
    std::ranges::copy_if(*in_folder, std::back_inserter(running_it),
                         [&](const ProcessInFolder& process) { return same_components(process.image, held.path); });
  }
  held.holders = names_of(merged(listed ? *listed : std::vector<AffectedProgram>{}, running_it));
}

Result<void, StepError> close_running_program(ClosingSystem system, Ui& ui, const std::string& question,
                                              const NativePath& folder, std::span<const NativePath> paths) {
  return std::visit(ToResult{}, run_closing_procedure(system, ui, question, folder, paths));
}

}  // namespace tessaro

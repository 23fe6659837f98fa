#include "running/close_running_program.h"

#include <algorithm>
#include <iterator>

#include "messages/reason_text.h"
#include "running/files_in_use.h"
#include "running/running_programs.h"

namespace tessaro {
namespace {

CloseOutcome probe_files(ClosingSystem system, std::span<const NativePath> paths) {
  system.log.note("ignored", "the Restart Manager could not tell who holds the files; they are probed instead");
  std::vector<std::string> in_use = find_files_in_use(system.files, system.process, paths, system.log, system.threads);
  if (in_use.empty()) return close_outcome::NothingRunning{};
  return close_outcome::StillRunning{std::move(in_use)};
}

// From the request to close on: polls in fresh sessions until the list is empty, for at
// most close_poll_limit pauses.
CloseOutcome wait_until_closed(ClosingSystem system, std::span<const NativePath> paths) {
  auto latest = query_running_programs(system.restart_manager, paths);
  if (!latest) return close_outcome::Failed{latest.error()};
  WaitNotice wait(system.progress);
  for (int polls = 0;; ++polls) {
    if (latest->empty()) return close_outcome::Closed{};
    if (polls == close_poll_limit) return close_outcome::StillRunning{names_of(*latest)};
    wait.say({WaitingFor::Kind::Program, joined_names(names_of(*latest))});
    if (system.progress.pause(system.process, close_poll_pause_milliseconds)) return close_outcome::Declined{};
    latest = query_running_programs(system.restart_manager, paths);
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
std::expected<void, IoError> shut_down_processes(RestartManagerApi& restart_manager,
                                                 std::span<const AffectedProgram> programs) {
  std::vector<RmUniqueProcess> processes;
  for (const AffectedProgram& program : programs) processes.push_back(program.process);
  const auto session = start_session_with(restart_manager, {}, processes);
  if (!session) return std::unexpected(session.error());
  restart_manager.rm_shutdown(*session);
  restart_manager.rm_end_session(*session);
  return {};
}

using CloseResult = std::expected<void, StepError>;

struct ToResult {
  CloseResult operator()(const close_outcome::NothingRunning&) const { return {}; }
  CloseResult operator()(const close_outcome::Closed&) const { return {}; }
  CloseResult operator()(const close_outcome::Declined&) const { return std::unexpected(Cancelled{}); }
  CloseResult operator()(const close_outcome::StillRunning& still) const {
    return std::unexpected(StillRunning{still.names});
  }
  CloseResult operator()(const close_outcome::Failed& failed) const { return std::unexpected(failed.error); }
};

}  // namespace

CloseOutcome run_closing_procedure(ClosingSystem system, Ui& ui, const std::string& question,
                                   std::span<const NativePath> paths) {
  if (paths.empty()) return close_outcome::NothingRunning{};
  RestartManagerApi& restart_manager = system.restart_manager;

  // Failures up to the question are not reported: the probe decides instead.
  const auto session = start_session_with(restart_manager, paths);
  if (!session) return probe_files(system, paths);
  const auto running = list_affected_programs(restart_manager, *session);
  if (!running) {
    restart_manager.rm_end_session(*session);
    return probe_files(system, paths);
  }
  if (running->empty()) {
    restart_manager.rm_end_session(*session);
    return close_outcome::NothingRunning{};
  }
  const std::vector<AffectedProgram> closable = closable_programs(*running);
  if (closable.empty()) {
    // Only the shell or the system holds the files: nothing to ask about or to close, but
    // they may let go of them while we wait.
    restart_manager.rm_end_session(*session);
    system.log.note("waiting", "only Explorer, services or system processes hold the files: " +
                                   joined_names(names_of(*running)));
    return wait_until_closed(system, paths);
  }
  // The question does not name the applications.
  if (!ui.confirm(question)) {
    restart_manager.rm_end_session(*session);
    return close_outcome::Declined{};
  }
  system.log.note("closing", joined_names(names_of(closable)));
  if (closable.size() == running->size()) {
    restart_manager.rm_shutdown(*session);
    restart_manager.rm_end_session(*session);
  } else {
    // RmShutdown would stop everything the session lists, the shell included.
    restart_manager.rm_end_session(*session);
    if (auto shut = shut_down_processes(restart_manager, closable); !shut) return close_outcome::Failed{shut.error()};
  }
  return wait_until_closed(system, paths);
}

std::expected<void, StepError> close_running_program(ClosingSystem system, Ui& ui, const std::string& question,
                                                     std::span<const NativePath> paths) {
  return std::visit(ToResult{}, run_closing_procedure(system, ui, question, paths));
}

}  // namespace tessaro

#include "running/close_running_program.h"

#include "running/files_in_use.h"
#include "running/running_programs.h"

namespace tessaro {
namespace {

CloseOutcome probe_files(ClosingSystem system, std::span<const NativePath> paths) {
  std::vector<std::string> in_use = find_files_in_use(system.files, system.process, paths);
  if (in_use.empty()) return close_outcome::NothingRunning{};
  return close_outcome::StillRunning{std::move(in_use)};
}

// From the request to close on: polls in fresh sessions until the list is empty, for at
// most close_poll_limit pauses.
CloseOutcome wait_until_closed(ClosingSystem system, std::span<const NativePath> paths) {
  auto latest = query_running_programs(system.restart_manager, paths);
  if (!latest) return close_outcome::Failed{latest.error()};
  for (int polls = 0;; ++polls) {
    if (latest->empty()) return close_outcome::Closed{};
    if (polls == close_poll_limit) return close_outcome::StillRunning{std::move(*latest)};
    system.process.sleep(close_poll_pause_milliseconds);
    latest = query_running_programs(system.restart_manager, paths);
    if (!latest) return close_outcome::Failed{latest.error()};
  }
}

using CloseResult = std::expected<void, InstallError>;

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

CloseOutcome run_closing_procedure(ClosingSystem system, Ui& ui, Lang lang, std::span<const NativePath> paths) {
  if (paths.empty()) return close_outcome::NothingRunning{};
  const std::string question = message(lang, "installer.running");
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
  // The question does not name the applications.
  if (!ui.confirm(question)) {
    restart_manager.rm_end_session(*session);
    return close_outcome::Declined{};
  }
  restart_manager.rm_shutdown(*session);
  restart_manager.rm_end_session(*session);
  return wait_until_closed(system, paths);
}

std::expected<void, InstallError> close_running_program(ClosingSystem system, Ui& ui, Lang lang,
                                                        std::span<const NativePath> paths) {
  return std::visit(ToResult{}, run_closing_procedure(system, ui, lang, paths));
}

}  // namespace tessaro

#pragma once
// The simulated Restart Manager: scripted applications that hold files and close some
// number of polls after a shutdown request, or never; sessions counted and checked.
//
// Sessions are numbered from 1 in the order they are started. RmShutdown asks the
// applications listed in its session to close; for each of them the sessions started
// after that request are its polls, numbered from 0: an application that closes after N
// polls is listed in polls 0 .. N-1 and is gone from poll N on (N = 0: gone at once).
//
// Application i runs as the process process_of(i). A session lists the applications that
// hold a registered file and those whose process is registered, as the system does; a
// shutdown asks every listed application to close, Explorer, services and critical
// processes included, so a test sees whether the caller kept them out of it.
//
// Every call is recorded in the core under its port name; the subject of each is the
// session number as decimal text (for rm_start_session, the number the new session gets),
// so a test can fail a call of one session with fail_operation(op, u"3", code).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "simulation_core.h"
#include "system/restart_manager_api.h"

namespace tessaro::sim {

struct ScriptedApplication {
  std::u16string name;                                // strAppName as UTF-16 units; more than 256 are cut to 256
  std::vector<NativePath> files;                      // the files it holds (compared without regard to ASCII case)
  std::optional<std::size_t> closes_after_polls = 0;  // none: accepts the request but never closes
  bool refuses = false;                               // ignores the shutdown request: stays for good
  std::uint32_t type = rm_app_type::main_window;      // ApplicationType
};

class SimulatedRestartManager final : public RestartManagerApi {
 public:
  explicit SimulatedRestartManager(SimulationCore& core) : core_(core) {}

  // --- what a test sets up ---
  std::vector<ScriptedApplication> applications;
  // RmGetList answers ERROR_MORE_DATA this many times in a row, starting with its first call
  // in the given session (numbered from 1), each time asking for one entry more than offered.
  void answer_more_data(std::size_t times, std::size_t from_session = 1);
  // A successful RmGetList reports this many entries more than it has (and fills only those
  // that exist and fit).
  std::uint32_t overstated_entries = 0;

  // --- what a test reads ---
  std::size_t sessions_started() const { return sessions_started_; }
  std::size_t open_sessions() const { return open_.size(); }
  // The largest number of sessions that were open at the same time.
  std::size_t most_open_sessions() const { return most_open_; }
  // The sessions that were shut down, in order.
  const std::vector<std::uint32_t>& shut_down_sessions() const { return shut_down_; }
  // The files registered, one list per successful RmRegisterResources, in order.
  const std::vector<std::vector<NativePath>>& registrations() const { return registrations_; }
  // The processes registered, one list per successful RmRegisterResources, in order.
  const std::vector<std::vector<RmUniqueProcess>>& process_registrations() const { return process_registrations_; }
  // Whether a shutdown asked application `app` (its index) to close.
  bool was_asked_to_close(std::size_t app) const;
  static RmUniqueProcess process_of(std::size_t app);
  // Faults of the caller: calls with a session that is not open, RmStartSession with a key
  // buffer that was not cleared, RmGetList with a capacity other than the array's size.
  std::size_t misuses() const { return misuses_; }

  // --- RestartManagerApi ---
  Win32Result<> rm_start_session(std::uint32_t& session, std::span<char16_t, rm_session_key_units> key) override;
  Win32Result<> rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                      std::span<const RmUniqueProcess> processes) override;
  Win32Result<> rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                            std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) override;
  void rm_shutdown(std::uint32_t session) override;
  void rm_end_session(std::uint32_t session) override;

 private:
  bool is_open(std::uint32_t session) const;
  bool has_closed(std::size_t app, std::uint32_t session) const;
  // The indexes of the applications that hold a file registered in the session and are there.
  std::vector<std::size_t> affected(std::uint32_t session) const;

  SimulationCore& core_;
  std::vector<std::vector<NativePath>> session_files_;           // index = session number - 1
  std::vector<std::vector<RmUniqueProcess>> session_processes_;  // index = session number - 1
  // Per application: the number of sessions started when a shutdown asked it to close.
  std::vector<std::optional<std::size_t>> asked_to_close_;
  std::set<std::uint32_t> open_;
  std::size_t sessions_started_ = 0;
  std::size_t most_open_ = 0;
  std::vector<std::uint32_t> shut_down_;
  std::vector<std::vector<NativePath>> registrations_;
  std::vector<std::vector<RmUniqueProcess>> process_registrations_;
  std::size_t more_data_left_ = 0;
  std::size_t more_data_from_session_ = 1;
  std::size_t misuses_ = 0;
};

}  // namespace tessaro::sim

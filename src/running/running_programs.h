#pragma once
// Asking the Restart Manager which applications hold some files.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "system/restart_manager_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

// One application that a session lists.
struct AffectedProgram {
  std::string name;  // strAppName as UTF-8 (unpaired surrogates become U+FFFD)
  RmUniqueProcess process;
  std::uint32_t app_type = rm_app_type::unknown;
  friend bool operator==(const AffectedProgram&, const AffectedProgram&) = default;
};

std::vector<std::string> names_of(std::span<const AffectedProgram> programs);

// Whether the setup may ask the program to shut down. Explorer is the user's taskbar and
// desktop, a service or a critical process belongs to the system: none of them is ours to
// stop, so they are only waited for.
bool may_be_shut_down(const AffectedProgram& program);

// Starts a session with a cleared key and registers the files and processes in it. When the
// registration fails the session is ended before the error is returned.
Result<std::uint32_t, IoError> start_session_with(RestartManagerApi& restart_manager, std::span<const NativePath> paths,
                                                  std::span<const RmUniqueProcess> processes = {});

// The applications listed in an open session, in the order RmGetList gives them. RmGetList
// is asked at most five times, growing the array to the size it asks for; then the list kept
// changing (the I/O fault RunningListKeptChanging).
Result<std::vector<AffectedProgram>, IoError> list_affected_programs(RestartManagerApi& restart_manager,
                                                                     std::uint32_t session);

// One whole session: start, register the files, list the applications, end.
Result<std::vector<AffectedProgram>, IoError> query_running_programs(RestartManagerApi& restart_manager,
                                                                     std::span<const NativePath> paths);

}  // namespace tessaro

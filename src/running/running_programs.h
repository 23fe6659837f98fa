#pragma once
// Asking the Restart Manager which applications hold some files.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "messages/errors.h"
#include "system/restart_manager_api.h"
#include "system/wide_string.h"

namespace tessaro {

// The message of an RmGetList exchange that never settled.
inline constexpr const char* list_kept_changing_message = "the list of running programs kept changing";

// Starts a session with a cleared key and registers the files in it. When the registration
// fails the session is ended before the error is returned.
std::expected<std::uint32_t, IoError> start_session_with(RestartManagerApi& restart_manager,
                                                         std::span<const NativePath> paths);

// The names of the applications listed in an open session, in the order RmGetList gives
// them, as UTF-8 (unpaired surrogates become U+FFFD). RmGetList is asked at most five
// times, growing the array to the size it asks for.
std::expected<std::vector<std::string>, IoError> list_affected_programs(RestartManagerApi& restart_manager,
                                                                        std::uint32_t session);

// One whole session: start, register the files, list the applications, end.
std::expected<std::vector<std::string>, IoError> query_running_programs(RestartManagerApi& restart_manager,
                                                                        std::span<const NativePath> paths);

}  // namespace tessaro

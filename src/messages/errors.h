#pragma once
// Every failure of an install or an uninstall, as plain values.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "system/process_api.h"
#include "system/wide_string.h"

namespace tessaro {

// An operating-system error: a Win32 error code, or an HRESULT carried as its 32-bit pattern.
struct OsError {
  std::uint32_t code;
  friend bool operator==(const OsError&, const OsError&) = default;
};

// An I/O error: the system's code, or an error with a message of its own.
struct IoError {
  std::variant<OsError, std::string> cause;

  static IoError os(std::uint32_t code) { return IoError{OsError{code}}; }
  static IoError with_message(std::string text) { return IoError{std::move(text)}; }
  friend bool operator==(const IoError&, const IoError&) = default;
};

// A file-system error that means "not found": ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_INVALID_DRIVE, ERROR_BAD_NETPATH, ERROR_BAD_NET_NAME.
constexpr bool is_not_found(std::uint32_t code) {
  return code == 2 || code == 3 || code == 15 || code == 53 || code == 67;
}

// The message of a write that took no byte.
inline constexpr const char* write_zero_message = "failed to write whole buffer";
// The message of an allocation that the system refused.
inline constexpr const char* out_of_memory_message = "out of memory";

struct NewerInstalled {
  std::string installed;  // verbatim from the old manifest
  friend bool operator==(const NewerInstalled&, const NewerInstalled&) = default;
};
struct Cancelled {
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
struct StillRunning {
  std::vector<std::string> names;
  friend bool operator==(const StillRunning&, const StillRunning&) = default;
};
struct NoPayload {
  friend bool operator==(const NoPayload&, const NoPayload&) = default;
};
enum class BadPayloadKind { Format, Damaged, WrongSize };
struct BadPayload {
  BadPayloadKind kind;
  std::string detail;  // only for Format

  static BadPayload format(std::string detail) { return {BadPayloadKind::Format, std::move(detail)}; }
  static BadPayload damaged() { return {BadPayloadKind::Damaged, {}}; }
  static BadPayload wrong_size() { return {BadPayloadKind::WrongSize, {}}; }
  friend bool operator==(const BadPayload&, const BadPayload&) = default;
};
struct UnusablePath {
  NativePath path;
  friend bool operator==(const UnusablePath&, const UnusablePath&) = default;
};
struct NoInstallation {
  friend bool operator==(const NoInstallation&, const NoInstallation&) = default;
};
// A folder stands where the installation keeps one of its files; no file operation may touch
// what it holds.
struct FolderInTheWay {
  NativePath path;
  friend bool operator==(const FolderInTheWay&, const FolderInTheWay&) = default;
};
// The install manifest is there but cannot be read: without it nothing is known about what
// is installed, so nothing is changed.
struct UnreadableManifest {
  NativePath path;
  IoError error;
  friend bool operator==(const UnreadableManifest&, const UnreadableManifest&) = default;
};
// Every file is in place and recorded, but a later step failed; `missing` names what it
// would have made ("the uninstall entry").
struct Incomplete {
  std::string missing;
  IoError error;
  friend bool operator==(const Incomplete&, const Incomplete&) = default;
};

using InstallError = std::variant<NewerInstalled, Cancelled, StillRunning, NoPayload, BadPayload, UnusablePath, IoError,
                                  FolderInTheWay, UnreadableManifest, Incomplete>;
using UninstallError = std::variant<NoInstallation, Cancelled, StillRunning, IoError, UnreadableManifest>;

// The English text of a reason, as it fills {reason}. The system is asked for the text
// of an operating-system error.
std::string reason_text(ProcessApi& system, const InstallError& error);
std::string reason_text(ProcessApi& system, const UninstallError& error);
// The text of a payload fault; it needs nothing from the system.
std::string bad_payload_text(const BadPayload& reason);
// The display text of an I/O error.
std::string io_error_text(ProcessApi& system, const IoError& error);
// The system's message for an error code, then " (os error N)". N, like every code in
// these texts, is the code read as a signed 32-bit number: a Win32 code shows as itself,
// an HRESULT as the negative number it is (0x80070005 is -2147024891). A code with bit
// 0x10000000 set carries an NT status, whose text ntdll holds. When the system has no
// text, or only one that is not valid UTF-16, the message says so instead.
std::string os_error_text(ProcessApi& system, std::uint32_t code);

// A code as the user reads it: the signed 32-bit value, so that Win32 codes read as
// themselves and an HRESULT as the negative number it is.
std::string display_code(std::uint32_t code);
// The names joined with ", ".
std::string joined_names(const std::vector<std::string>& names);

// An error of closing the running program during an uninstall, as an uninstall reason.
UninstallError to_uninstall_error(const InstallError& error);

}  // namespace tessaro

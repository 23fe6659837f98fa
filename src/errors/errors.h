#pragma once
// Every failure of an install or an uninstall, as plain values; their English texts are
// messages/reason_text.h.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "system/wide_string.h"
#include "system/win32_types.h"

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

// A file-system error that means "not found".
constexpr bool is_not_found(Win32Code code) {
  using namespace win32_error;
  return code == file_not_found || code == path_not_found || code == invalid_drive || code == bad_netpath ||
         code == bad_net_name;
}

// The message of a write that took no byte.
inline constexpr const char* write_zero_message = "failed to write whole buffer";
// The message of an allocation that the system refused.
inline constexpr const char* out_of_memory_message = "out of memory";
// The message of anything else the runtime threw; what it says follows after ": ".
inline constexpr const char* internal_error_message = "internal error";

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
// A link (symbolic link, junction, mount point) stands where the installation keeps one of
// its files, or one of its folders: what it points to is not the setup's, so no file
// operation may go through it.
struct LinkInTheWay {
  NativePath path;
  bool folder = false;  // a folder of the installation belongs there
  friend bool operator==(const LinkInTheWay&, const LinkInTheWay&) = default;
};
// Something other than a folder stands where the install folder belongs: a file, or a link.
struct InstallFolderInTheWay {
  NativePath path;
  bool link = false;
  friend bool operator==(const InstallFolderInTheWay&, const InstallFolderInTheWay&) = default;
};
// A file, or anything else that is not a folder, stands where the installation keeps one of
// its folders.
struct NotAFolder {
  NativePath path;
  friend bool operator==(const NotAFolder&, const NotAFolder&) = default;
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
                                  FolderInTheWay, NotAFolder, LinkInTheWay, InstallFolderInTheWay, UnreadableManifest,
                                  Incomplete>;
using UninstallError = std::variant<NoInstallation, Cancelled, StillRunning, IoError, UnreadableManifest>;

}  // namespace tessaro

#pragma once
// Every failure of an install or an uninstall, as plain values that say what happened (kinds,
// names, paths, codes); their English texts are messages/reason_text.h.

#include <cstdint>
#include <optional>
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

// A failure for which the system gave no code.
enum class IoFault {
  WriteTookNothing,         // a write that took no byte
  OutOfMemory,              // an allocation that the system refused
  NoInterface,              // a COM object that lacks the interface asked for
  NoKnownFolder,            // a known folder reported success without a path
  ProgramPathHasNoFolder,   // the running program's own path has none
  RunningListKeptChanging,  // RmGetList asked for more room on every attempt
  ShortcutLeadsElsewhere,   // a saved link read back with another target than the program's
};

// An I/O error: the system's code, or a failure that has none.
struct IoError {
  std::variant<OsError, IoFault> cause;

  static IoError os(std::uint32_t code) { return IoError{OsError{code}}; }
  static IoError fault(IoFault fault) { return IoError{fault}; }
  friend bool operator==(const IoError&, const IoError&) = default;
};

// A file-system error that means "not found".
constexpr bool is_not_found(Win32Code code) {
  using namespace win32_error;
  return code == file_not_found || code == path_not_found || code == invalid_drive || code == bad_netpath ||
         code == bad_net_name;
}

// Anything the runtime threw that is not a refused allocation: what() of a std::exception,
// nothing for anything else.
struct InternalError {
  std::optional<std::string> what;
  friend bool operator==(const InternalError&, const InternalError&) = default;
};

struct NewerInstalled {
  std::string installed;  // verbatim from the old manifest
  friend bool operator==(const NewerInstalled&, const NewerInstalled&) = default;
};
struct Cancelled {
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
// Programs that still hold files of the installation once the setup's patience is spent, by
// name. When one of them runs a program file of the install folder, it is our own client that
// did not close; otherwise only other programs keep the files.
struct StillRunning {
  std::vector<std::string> names;
  bool ours = false;
  friend bool operator==(const StillRunning&, const StillRunning&) = default;
};
// A file of the installation that another program keeps open after the setup's patience, and
// the programs that hold it as far as they are known (the Restart Manager's names, or the
// program files of the install folder's processes that run it); none when nobody can tell.
struct FileInUse {
  NativePath path;
  std::vector<std::string> holders;
  friend bool operator==(const FileInUse&, const FileInUse&) = default;
};
struct NoPayload {
  friend bool operator==(const NoPayload&, const NoPayload&) = default;
};
// What breaks the payload's container format.
enum class FormatFault {
  MissingHeader,  // too short, or no magic
  Truncated,
  Role,  // an entry's role byte is none we know
  Name,  // an entry's name breaks the name rules or repeats one
  TrailingBytes,
  RoleCounts,  // not exactly one program and one uninstaller
  NoProgram,
  NoUninstaller,
};
enum class BadPayloadKind { Format, Damaged, WrongSize };
struct BadPayload {
  BadPayloadKind kind;
  FormatFault fault{};  // only for Format

  static BadPayload format(FormatFault fault) { return {BadPayloadKind::Format, fault}; }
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
// What an install registers once its files are in place.
enum class Registration { UrlProtocol, UninstallEntry, StartMenuShortcut };

// Every file is in place and recorded, but a later step failed; `missing` is what it would
// have made.
struct Incomplete {
  Registration missing;
  IoError error;
  friend bool operator==(const Incomplete&, const Incomplete&) = default;
};

using InstallError =
    std::variant<NewerInstalled, Cancelled, StillRunning, NoPayload, BadPayload, UnusablePath, IoError, FolderInTheWay,
                 NotAFolder, LinkInTheWay, InstallFolderInTheWay, UnreadableManifest, Incomplete, FileInUse>;
using UninstallError = std::variant<NoInstallation, Cancelled, StillRunning, IoError, UnreadableManifest, FileInUse>;
// How a step on the installation's files or on its running program ends, in an install and in
// an uninstall alike.
using StepError = std::variant<Cancelled, StillRunning, IoError, FileInUse>;

// A reason as a member of a wider set of reasons, which holds each of its alternatives.
template <class Wider, class... Reasons>
Wider widen(const std::variant<Reasons...>& reason) {
  return std::visit([](const auto& alternative) -> Wider { return alternative; }, reason);
}

}  // namespace tessaro

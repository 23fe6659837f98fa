#include "messages/reason_text.h"

#include <utility>

#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

constexpr std::size_t message_buffer_units = 2048;
// Set in an error code that carries an NT status; the status itself is the code without it.
constexpr std::uint32_t nt_status_bit = 0x10000000u;

std::u16string_view without_trailing_blanks(std::u16string_view units) {
  const std::size_t end = units.find_last_not_of(u" \t\r\n");
  return end == std::u16string_view::npos ? std::u16string_view{} : units.substr(0, end + 1);
}

// The texts of the reasons that need nothing from the system.
std::string text_of(const NewerInstalled& reason) { return "version " + reason.installed + " is installed already"; }
std::string text_of(const Cancelled&) { return "cancelled"; }
std::string text_of(const StillRunning& reason) { return "still running: " + joined_names(reason.names); }
std::string text_of(const FileInUse& reason) {
  const std::string holders = reason.holders.empty() ? "" : " by " + joined_names(reason.holders);
  return from_wide_lossy(reason.path) + " is in use" + holders;
}
std::string text_of(const NoPayload&) { return "this build carries no payload"; }
std::string text_of(const BadPayload& reason) { return bad_payload_text(reason); }
std::string text_of(const UnusablePath& reason) { return "unusable path " + from_wide_lossy(reason.path); }
std::string text_of(const NoInstallation&) { return "no installation in this folder"; }
std::string text_of(const FolderInTheWay& reason) {
  return "folder " + from_wide_lossy(reason.path) + " stands where a file of the installation belongs";
}
std::string text_of(const LinkInTheWay& reason) {
  return "link " + from_wide_lossy(reason.path) + " stands where a " + (reason.folder ? "folder" : "file") +
         " of the installation belongs";
}
std::string text_of(const InstallFolderInTheWay& reason) {
  return (reason.link ? "link " : "file ") + from_wide_lossy(reason.path) + " stands where the install folder belongs";
}
std::string text_of(const NotAFolder& reason) {
  return from_wide_lossy(reason.path) + " is not a folder, but a folder of the installation belongs there";
}

// The texts of the reasons that carry a system error.
std::string text_of(ProcessApi& system, const IoError& reason) { return io_error_text(system, reason); }
std::string text_of(ProcessApi& system, const UnreadableManifest& reason) {
  return "the install manifest " + from_wide_lossy(reason.path) +
         " cannot be read: " + io_error_text(system, reason.error);
}
std::string text_of(Registration registration) {
  switch (registration) {
    case Registration::UrlProtocol: return "the URL protocol registration";
    case Registration::UninstallEntry: return "the uninstall entry";
    case Registration::StartMenuShortcut: return "the Start-menu shortcut";
  }
  std::unreachable();
}
std::string text_of(ProcessApi& system, const Incomplete& reason) {
  return "the files are in place, but " + text_of(reason.missing) +
         " is missing: " + io_error_text(system, reason.error);
}

std::string text_of(FormatFault fault) {
  switch (fault) {
    case FormatFault::MissingHeader: return "missing header";
    case FormatFault::Truncated: return "truncated";
    case FormatFault::Role: return "role";
    case FormatFault::Name: return "name";
    case FormatFault::TrailingBytes: return "trailing bytes";
    case FormatFault::RoleCounts: return "needs one program and one uninstaller";
    case FormatFault::NoProgram: return "no program";
    case FormatFault::NoUninstaller: return "no uninstaller";
  }
  std::unreachable();
}

// The system's message for code, or "OS Error N (why there is none)".
std::string system_message(ProcessApi& system, std::uint32_t code) {
  auto text = system_text(system, code);
  return text ? std::move(*text) : "OS Error " + display_code(code) + " (" + text.error() + ")";
}

template <class Error>
std::string any_reason_text(ProcessApi& system, const Error& error) {
  return std::visit(
      [&system](const auto& reason) -> std::string {
        if constexpr (requires { text_of(reason); }) {
          return text_of(reason);
        } else {
          return text_of(system, reason);
        }
      },
      error);
}

}  // namespace

std::string display_code(std::uint32_t code) { return std::to_string(static_cast<std::int32_t>(code)); }

std::string joined_names(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

std::string bad_payload_text(const BadPayload& reason) {
  switch (reason.kind) {
    case BadPayloadKind::Format: return "payload format: " + text_of(reason.fault);
    case BadPayloadKind::Damaged: return "payload damaged";
    case BadPayloadKind::WrongSize: return "payload file has the wrong size";
  }
  std::unreachable();
}

Result<std::string, std::string> system_text(ProcessApi& system, std::uint32_t code) {
  std::uint32_t flags = format_message_flags::from_system | format_message_flags::ignore_inserts;
  std::optional<ModuleHandle> module;
  std::uint32_t looked_up = code;
  if ((code & nt_status_bit) != 0) {
    module = system.module_handle(WideString(u"NTDLL.DLL"));
    if (module) {
      flags |= format_message_flags::from_hmodule;
      looked_up = code & ~nt_status_bit;
    }
  }
  const Win32Result<std::u16string> text = system.format_message(flags, module, looked_up, message_buffer_units);
  if (!text) {
    return std::unexpected("FormatMessageW() returned error " + display_code(text.error()));
  }
  const std::u16string_view trimmed = without_trailing_blanks(*text);
  if (!is_valid_utf16(trimmed)) {
    return std::unexpected(std::string("FormatMessageW() returned invalid UTF-16"));
  }
  return from_wide_lossy(trimmed);
}

std::string os_error_text(ProcessApi& system, std::uint32_t code) {
  return system_message(system, code) + " (os error " + display_code(code) + ")";
}

std::string io_error_text(ProcessApi& system, const IoError& error) {
  if (const auto* fault = std::get_if<IoFault>(&error.cause)) return io_fault_text(*fault);
  return os_error_text(system, std::get<OsError>(error.cause).code);
}

std::string io_fault_text(IoFault fault) {
  switch (fault) {
    case IoFault::WriteTookNothing: return "failed to write whole buffer";
    case IoFault::OutOfMemory: return "out of memory";
    case IoFault::NoInterface: return "no interface";
    case IoFault::NoKnownFolder: return "no known folder";
    case IoFault::ProgramPathHasNoFolder: return "the program's path has no folder";
    case IoFault::RunningListKeptChanging: return "the list of running programs kept changing";
    case IoFault::ShortcutLeadsElsewhere: return "the saved shortcut does not lead to the program";
  }
  std::unreachable();
}

std::string internal_error_text(const InternalError& error) {
  return error.what ? "internal error: " + *error.what : "internal error";
}

std::string reason_text(ProcessApi& system, const InstallError& error) { return any_reason_text(system, error); }
std::string reason_text(ProcessApi& system, const UninstallError& error) { return any_reason_text(system, error); }

}  // namespace tessaro

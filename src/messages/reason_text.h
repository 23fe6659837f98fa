#pragma once
// The English texts of the failure reasons, as they fill {reason}.

#include <cstdint>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "system/process_api.h"
#include "system/result.h"

namespace tessaro {

// The English text of a reason, as it fills {reason}. The system is asked for the text
// of an operating-system error.
std::string reason_text(ProcessApi& system, const InstallError& error);
std::string reason_text(ProcessApi& system, const UninstallError& error);
// The text of a payload fault; it needs nothing from the system.
std::string bad_payload_text(const BadPayload& reason);
// The display text of an I/O error.
std::string io_error_text(ProcessApi& system, const IoError& error);
// The text of a failure for which the system gave no code.
std::string io_fault_text(IoFault fault);
// The text of what the runtime threw, other than a refused allocation.
std::string internal_error_text(const InternalError& error);
// The system's text of an error code (FormatMessageW; from ntdll for a code with bit
// 0x10000000 set, which carries an NT status), without its trailing line break; or why the
// system has none: the call failed, or gave a text that is not valid UTF-16.
Result<std::string, std::string> system_text(ProcessApi& system, std::uint32_t code);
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

}  // namespace tessaro

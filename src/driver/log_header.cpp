#include "driver/log_header.h"

#include <string>
#include <type_traits>
#include <variant>

#include "driver/log_place.h"
#include "log/logging_windows.h"
#include "messages/reason_text.h"
#include "product.h"
#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// The arguments as one text, each in double quotes where blanks or quotes would blur it.
std::string command_line_text(ProcessApi& process) {
  const auto arguments = process.command_line_arguments();
  if (!arguments) return "unknown (" + logged_code(arguments.error()) + ")";
  std::string text;
  for (const std::u16string& argument : *arguments) {
    const std::string utf8 = from_wide_lossy(argument);
    const bool quote = utf8.empty() || utf8.find_first_of(" \t\"") != std::string::npos;
    if (!text.empty()) text += ' ';
    text += quote ? "\"" + utf8 + "\"" : utf8;
  }
  return text;
}

std::string windows_version_text(ProcessApi& process) {
  const auto version = process.windows_version();
  if (!version) return "unknown";
  return std::to_string(version->major) + "." + std::to_string(version->minor) + "." + std::to_string(version->build);
}

std::string folder_text(const Result<NativePath, IoError>& folder) {
  if (folder) return from_wide_lossy(*folder);
  if (const auto* os = std::get_if<OsError>(&folder.error().cause)) {
    return "unknown (" + logged_code(os->code) + ")";
  }
  return "unknown (" + io_fault_text(std::get<IoFault>(folder.error().cause)) + ")";
}

}  // namespace

void write_log_header(WindowsApi& system, RunLog& log, Lang lang, const Request& request) {
  const char* action = std::holds_alternative<Install>(request) ? "install" : "uninstall";
  log.write_line(std::string(PRODUCT_NAME) + " Setup " + SETUP_VERSION + ": " + action);
  log.write_line("command line: " + command_line_text(system.process));
  log.write_line("Windows " + windows_version_text(system.process));
  log.write_line(std::string("language: ") + (lang == Lang::German ? "German" : "English"));
  log.write_line("install folder: " + folder_text(request_folder(system, request)));
}

}  // namespace tessaro

#include "registration/url_protocol.h"

#include <string>

#include "text/unicode_lower.h"

namespace tessaro {

std::array<RegistryKeyWrite, 3> url_protocol_keys(std::string_view program_path_text, std::string_view display_name) {
  const std::string program(program_path_text);
  return {
      RegistryKeyWrite{std::string(url_scheme_key),
                       {RegistryValue{"", "URL:" + std::string(display_name)}, RegistryValue{"URL Protocol", ""}}},
      RegistryKeyWrite{std::string(url_scheme_key) + "\\DefaultIcon", {RegistryValue{"", program + ",0"}}},
      RegistryKeyWrite{std::string(url_command_key), {RegistryValue{"", "\"" + program + "\" -- \"%1\""}}},
  };
}

bool url_command_names_program(std::string_view command, std::string_view program_path_text) {
  if (!command.starts_with('"')) return false;
  const std::size_t closing = command.find('"', 1);
  if (closing == std::string_view::npos) return false;
  return equal_ignoring_case(command.substr(1, closing - 1), program_path_text);
}

}  // namespace tessaro

#pragma once
// The per-user registration of the "tessaro" URL scheme.

#include <array>
#include <string_view>

#include "registration/registry_values.h"

namespace tessaro {

// The scheme key, below HKEY_CURRENT_USER, and the key of its open command.
inline constexpr std::string_view url_scheme_key = "Software\\Classes\\tessaro";
inline constexpr std::string_view url_command_key = "Software\\Classes\\tessaro\\shell\\open\\command";

// The three keys of the registration in the order they are written: the scheme with its
// description and "URL Protocol" marker, its icon, its open command.
std::array<RegistryKeyWrite, 3> url_protocol_keys(std::string_view program_path_text, std::string_view display_name);

// Whether the command value starts the program: its first quoted part equals the program
// path text, letter case aside.
bool url_command_names_program(std::string_view command, std::string_view program_path_text);

}  // namespace tessaro

#pragma once
// The role of a file the setup carries: shared by the payload and the install manifest.

#include <array>
#include <optional>
#include <string_view>

namespace tessaro {

enum class EntryRole { Program, File, Uninstaller };

namespace entry_role_detail {
struct RoleWord {
  EntryRole role;
  std::string_view word;
};
inline constexpr std::array<RoleWord, 3> role_words{{
    {EntryRole::Program, "program"},
    {EntryRole::File, "file"},
    {EntryRole::Uninstaller, "uninstaller"},
}};
}  // namespace entry_role_detail

// The word that names a role in the install manifest and in the packer's lists.
constexpr std::string_view role_word(EntryRole role) {
  for (const auto& entry : entry_role_detail::role_words) {
    if (entry.role == role) return entry.word;
  }
  return {};
}

// The role a word names, matched exactly; none for any other word.
constexpr std::optional<EntryRole> role_named(std::string_view word) {
  for (const auto& entry : entry_role_detail::role_words) {
    if (entry.word == word) return entry.role;
  }
  return std::nullopt;
}

}  // namespace tessaro

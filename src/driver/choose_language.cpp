#include "driver/choose_language.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/wide_text.h"

namespace tessaro {
namespace {

std::optional<std::u16string> first_preferred_language(ProcessApi& process) {
  std::uint32_t count = 0;
  std::uint32_t size = 0;
  if (!process.get_user_preferred_ui_languages(mui_language_name, count, std::nullopt, size)) return std::nullopt;
  if (size == 0) return std::nullopt;
  std::vector<char16_t> buffer(size, u'\0');
  if (!process.get_user_preferred_ui_languages(mui_language_name, count, std::span<char16_t>(buffer), size)) {
    return std::nullopt;
  }
  const std::u16string_view units(buffer.data(), buffer.size());
  return std::u16string(units.substr(0, units.find(u'\0')));
}

bool is_ascii_letter_ignoring_case(char c, char lower) { return c == lower || c == lower - ('a' - 'A'); }

}  // namespace

Lang choose_language(ProcessApi& process) {
  const auto language = first_preferred_language(process);
  if (!language) return Lang::English;
  const std::string name = from_wide_lossy(*language);
  const std::string primary = name.substr(0, name.find_first_of("-.@_"));
  const bool german = primary.size() == 2 && is_ascii_letter_ignoring_case(primary[0], 'd') &&
                      is_ascii_letter_ignoring_case(primary[1], 'e');
  return german ? Lang::German : Lang::English;
}

}  // namespace tessaro

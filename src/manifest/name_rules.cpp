#include "manifest/name_rules.h"

#include <algorithm>
#include <array>

#include "text/utf8.h"

namespace tessaro {
namespace {

constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char to_ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char to_ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool is_file_name_char(char c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '-' || c == '_';
}

bool equals_ignoring_ascii_case(std::string_view text, std::string_view upper) {
  return text.size() == upper.size() &&
         std::ranges::equal(text, upper, [](char a, char b) { return to_ascii_upper(a) == b; });
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT followed by one digit: Windows opens a
// device for these names in every folder, whatever follows the first "." and with any spaces
// at the end of the stem. For COM and LPT it counts the superscript digits U+00B9, U+00B2 and
// U+00B3 as digits too; only shortcut names can hold those, the "$" or the spaces.
bool is_reserved_device_name(std::string_view stem) {
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::ranges::any_of(devices, [&](std::string_view d) { return equals_ignoring_ascii_case(stem, d); })) {
    return true;
  }
  if (stem.size() < 4) return false;
  const std::string_view port = stem.substr(0, 3);
  if (!equals_ignoring_ascii_case(port, "COM") && !equals_ignoring_ascii_case(port, "LPT")) return false;
  const std::string_view digit = stem.substr(3);
  constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return (digit.size() == 1 && is_ascii_digit(digit[0])) || std::ranges::find(superscripts, digit) != superscripts.end();
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && names_equal(text.substr(text.size() - suffix.size()), suffix);
}

// Characters that Windows refuses in a file name, besides the control characters.
constexpr bool is_forbidden_in_shortcut(char32_t c) {
  constexpr std::u32string_view forbidden = U"\"*/:<>?\\|";
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || forbidden.find(c) != std::u32string_view::npos;
}

// The code points of UTF-8 text that reach the C1 range: U+0080 to U+009F are the two bytes
// C2 80 to C2 9F. Every other multi-byte sequence lies above them, so looking for those pairs
// and for single bytes is enough.
bool has_forbidden_shortcut_char(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80 && is_forbidden_in_shortcut(byte)) return true;
    if (byte == 0xC2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

bool is_file_name(std::string_view name) {
  if (name.empty() || name.size() > 100) return false;
  if (name.front() == '.' || name.back() == '.') return false;
  if (!std::ranges::all_of(name, is_file_name_char)) return false;
  return !is_reserved_device_name(name.substr(0, name.find('.')));
}

bool is_shortcut_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 120) return false;
  if (!name.ends_with(".lnk")) return false;
  if (name.front() == ' ' || name.front() == '.') return false;
  // Bytes that are not UTF-8 would reach Windows as U+FFFD: another name than the one recorded.
  if (!is_valid_utf8(name)) return false;
  return !has_forbidden_shortcut_char(name) && !is_reserved_device_name(name.substr(0, name.find('.')));
}

bool names_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return to_ascii_lower(x) == to_ascii_lower(y); });
}

std::string name_key(std::string_view name) {
  std::string key(name);
  std::ranges::transform(key, key.begin(), to_ascii_lower);
  return key;
}

bool is_own_name(std::string_view name) {
  return names_equal(name, manifest_file_name) || ends_with_ignoring_ascii_case(name, staging_suffix) ||
         ends_with_ignoring_ascii_case(name, backup_suffix);
}

bool is_entry_path(std::string_view path) {
  if (path.empty() || path.size() > max_path_bytes) return false;
  std::size_t components = 0;
  for (std::size_t start = 0;; ++components) {
    const std::size_t end = std::min(path.find(path_separator, start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (components == max_path_components || !is_file_name(component) || is_own_name(component)) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

bool is_top_level(std::string_view path) { return path.find(path_separator) == std::string_view::npos; }

std::vector<std::string_view> enclosing_folders(std::string_view path) {
  std::vector<std::string_view> folders;
  for (std::size_t end = path.find(path_separator); end != std::string_view::npos;
       end = path.find(path_separator, end + 1)) {
    folders.push_back(path.substr(0, end));
  }
  return folders;
}

std::size_t path_depth(std::string_view path) {
  return static_cast<std::size_t>(std::ranges::count(path, path_separator)) + 1;
}

std::optional<std::size_t> PathCollisions::conflict(std::string_view path, Kind kind) const {
  std::string key = name_key(path);
  if (const auto same = added_.find(key); same != added_.end()) return same->second.position;
  for (const std::string_view folder : enclosing_folders(key)) {
    const auto enclosing = added_.find(std::string(folder));
    if (enclosing != added_.end() && enclosing->second.kind == Kind::File) return enclosing->second.position;
  }
  if (kind == Kind::File) {
    // Paths inside this one sort right after its name and the separator.
    key += path_separator;
    const auto inside = added_.lower_bound(key);
    if (inside != added_.end() && inside->first.starts_with(key)) return inside->second.position;
  }
  return std::nullopt;
}

void PathCollisions::add(std::string_view path, Kind kind) {
  added_.emplace(name_key(path), Added{added_.size(), kind});
}

}  // namespace tessaro

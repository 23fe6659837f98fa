#include "manifest/name_rules.h"

#include <algorithm>
#include <array>

#include "text/case_fold.h"
#include "text/utf8.h"

namespace tessaro {
namespace {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, and COM or LPT followed by one digit: Windows opens a
// device for these names in every folder, in any letter case, whatever follows the first "."
// and with any spaces at the end of the stem. For COM and LPT it counts the superscript
// digits U+00B9, U+00B2 and U+00B3 as digits too.
bool is_reserved_device_name(std::string_view stem) {
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  constexpr std::array<std::string_view, 6> devices{"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::ranges::any_of(devices, [&](std::string_view d) { return names_equal(stem, d); })) return true;
  if (stem.size() < 4) return false;
  const std::string_view port = stem.substr(0, 3);
  if (!names_equal(port, "COM") && !names_equal(port, "LPT")) return false;
  const std::string_view digit = stem.substr(3);
  constexpr std::array<std::string_view, 3> superscripts{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  return (digit.size() == 1 && is_ascii_digit(digit[0])) ||
         std::ranges::find(superscripts, digit) != superscripts.end();
}

bool has_device_stem(std::string_view name) { return is_reserved_device_name(name.substr(0, name.find('.'))); }

// Folded whole: a letter of the suffix may stand in the name as a longer one that folds to it
// ("ſ" for "s").
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return name_key(text).ends_with(name_key(suffix));
}

// The characters Windows refuses in a name: the control characters and nine others.
constexpr bool is_forbidden_in_name(char32_t c) {
  constexpr std::u32string_view forbidden = U"\"*/:<>?\\|";
  return c < 0x20 || c == 0x7F || forbidden.find(c) != std::u32string_view::npos;
}

// Shortcut names refuse the C1 controls as well.
constexpr bool is_forbidden_in_shortcut(char32_t c) { return is_forbidden_in_name(c) || (c >= 0x80 && c <= 0x9F); }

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

// The length of UTF-8 text in UTF-16 units, where a code point above U+FFFF takes two; none
// when the text is not valid UTF-8.
std::optional<std::size_t> utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto cp = next_code_point(text, i);
    if (!cp) return std::nullopt;
    units += *cp > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Every character that a name refuses is ASCII, so in valid UTF-8 its bytes tell.
bool has_forbidden_char(std::string_view valid_utf8) {
  return std::ranges::any_of(valid_utf8, [](char c) { return is_forbidden_in_name(static_cast<unsigned char>(c)); });
}

}  // namespace

std::optional<NameFault> name_fault(std::string_view name) {
  const auto units = utf16_length(name);
  if (!units) return NameFault::NotUtf8;
  if (*units == 0 || *units > max_name_units) return NameFault::Length;
  if (has_forbidden_char(name)) return NameFault::Character;
  if (name.front() == ' ') return NameFault::SpaceFirst;
  if (name.back() == '.' || name.back() == ' ') return NameFault::DotOrSpaceLast;
  if (has_device_stem(name)) return NameFault::DeviceName;
  if (is_own_name(name)) return NameFault::OwnName;
  return std::nullopt;
}

bool is_file_name(std::string_view name) { return !name_fault(name); }

bool is_shortcut_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 120) return false;
  if (!name.ends_with(".lnk")) return false;
  if (name.front() == ' ' || name.front() == '.') return false;
  // Bytes that are not UTF-8 would reach Windows as U+FFFD: another name than the one recorded.
  if (!is_valid_utf8(name)) return false;
  return !has_forbidden_shortcut_char(name) && !has_device_stem(name);
}

bool names_equal(std::string_view a, std::string_view b) { return equal_folded(a, b); }

std::string name_key(std::string_view name) { return fold_case(name); }

bool is_own_name(std::string_view name) {
  return names_equal(name, manifest_file_name) || ends_with_ignoring_case(name, staging_suffix) ||
         ends_with_ignoring_case(name, backup_suffix);
}

std::optional<PathFault> path_fault(std::string_view path, PathKind kind) {
  std::size_t components = 0;
  for (std::size_t start = 0;; ++components) {
    const std::size_t end = std::min(path.find(path_separator, start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (components == max_path_components) return PathFault{PathFault::Kind::Components, {}};
    if (const auto fault = name_fault(component)) return PathFault{PathFault::Kind::Name, component, *fault};
    if (end == path.size()) {
      if (kind == PathKind::File && utf16_length(component) > max_file_name_units) {
        return PathFault{PathFault::Kind::FileNameLength, component};
      }
      break;
    }
    start = end + 1;
  }
  if (utf16_length(path) > max_path_units) return PathFault{PathFault::Kind::Length, {}};
  return std::nullopt;
}

bool is_entry_path(std::string_view path) { return !path_fault(path, PathKind::Folder); }

bool is_file_path(std::string_view path) { return !path_fault(path, PathKind::File); }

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

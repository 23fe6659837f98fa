// Two arbitrary byte strings as names. The equality must be an equivalence that agrees with the
// folded form of each name, and whatever the rules accept must be safe to join to a folder
// and accepted the same once folded. The first two bytes of the input (little-endian) say
// where the first name ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "manifest/name_rules.h"
#include "text/utf8.h"

namespace {

using tessaro::fuzz::require;

// Characters that no file name may hold, whatever else the rule allows.
bool is_always_refused(char32_t c) {
  constexpr std::u32string_view forbidden = U"\"*/:<>?\\|";
  return c < 0x20 || c == 0x7F || forbidden.find(c) != std::u32string_view::npos;
}

// The characters of an accepted name are characters the rule accepts: each of them, between
// two letters, makes an accepted name too.
void check_characters(std::string_view name) {
  require(tessaro::is_valid_utf8(name));
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const char32_t c = *tessaro::next_code_point(name, i);
    require(!is_always_refused(c));
    require(tessaro::is_file_name("a" + std::string(name.substr(start, i - start)) + "a"));
  }
}

void check_accepted_name(std::string_view name) {
  require(tessaro::names_equal(name, name));
  require(tessaro::fuzz::stays_inside(name));
  check_characters(name);
  require(tessaro::names_equal(name, tessaro::name_key(name)));
}

// Equality as the collisions of entry paths see it: equal paths, or one inside the other.
void check_collision(std::string_view a, std::string_view b) {
  const auto lies_in = [](std::string_view inner, std::string_view outer) {
    return std::ranges::any_of(tessaro::enclosing_folders(inner),
                               [&](std::string_view folder) { return tessaro::names_equal(folder, outer); });
  };
  tessaro::PathCollisions paths;
  paths.add(a, tessaro::PathCollisions::Kind::File);
  const bool collides = tessaro::names_equal(a, b) || lies_in(a, b) || lies_in(b, a);
  require(paths.conflict(b, tessaro::PathCollisions::Kind::File).has_value() == collides);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::string_view a(reinterpret_cast<const char*>(data + 2), split);
  const std::string_view b(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);

  const bool equal = tessaro::names_equal(a, b);
  require(equal == tessaro::names_equal(b, a));
  require(equal == (tessaro::name_key(a) == tessaro::name_key(b)));
  // The setup's own names are known by the same equality.
  if (equal) require(tessaro::is_own_name(a) == tessaro::is_own_name(b));

  for (const std::string_view name : {a, b}) {
    if (tessaro::is_file_name(name)) check_accepted_name(name);
    // The rule says the same of a name and of its folded form: a limit counted on the name
    // counts the folded form alike (letters change their length in UTF-8 when folded). Device
    // names are Windows' own, matched in ASCII letter case, so folding may make one
    // ("CONİN$", with a dotted capital I, folds to "conin$"): those are left out.
    const std::string folded = tessaro::name_key(name);
    if (tessaro::is_valid_utf8(name) && !tessaro::fuzz::names_a_device(name) &&
        !tessaro::fuzz::names_a_device(folded)) {
      require(tessaro::is_file_name(name) == tessaro::is_file_name(folded));
      require(tessaro::is_entry_path(name) == tessaro::is_entry_path(folded));
    }
    if (tessaro::is_entry_path(name)) {
      require(tessaro::names_equal(name, name) && tessaro::fuzz::path_stays_inside(name));
    }
    if (tessaro::is_shortcut_name(name)) require(tessaro::fuzz::stays_inside(name));
  }
  if (tessaro::is_entry_path(a) && tessaro::is_entry_path(b)) check_collision(a, b);
  return 0;
}

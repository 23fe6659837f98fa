#pragma once
// Text as the wide-character Windows calls take it.

#include <string>
#include <string_view>

namespace tessaro {

// A path as the system gave it: every UTF-16 unit kept, unpaired surrogates included.
using NativePath = std::u16string;

// UTF-16 units followed by exactly one terminating 0 unit: what a wide-character
// Windows call receives. Built by to_wide; lives only as long as the call needs it.
class WideString {
 public:
  // The units are taken as they are and the terminator is appended.
  explicit WideString(std::u16string_view units) {
    units_.reserve(units.size() + 1);
    units_.append(units).push_back(u'\0');
  }

  const char16_t* c_str() const { return units_.c_str(); }
  // The units without the terminator.
  std::u16string_view view() const { return std::u16string_view(units_).substr(0, units_.size() - 1); }
  // The units with the terminator, as they are handed to a call.
  std::u16string_view with_terminator() const { return units_; }

  friend bool operator==(const WideString&, const WideString&) = default;

 private:
  std::u16string units_;  // never empty: the last unit is the terminator
};

}  // namespace tessaro

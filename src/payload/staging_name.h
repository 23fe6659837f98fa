#pragma once
// The name under which an entry waits in the install folder until the swap moves it into place.

#include <string>
#include <string_view>

namespace tessaro {

inline constexpr std::string_view staging_suffix = ".tessaro-new";

inline std::string staging_name(std::string_view entry_name) {
  std::string name(entry_name);
  name += staging_suffix;
  return name;
}

}  // namespace tessaro

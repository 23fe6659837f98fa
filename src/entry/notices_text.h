#pragma once
// The licence notices of the components linked into the setup. The build generates
// the definition from the inputs under resources/notices/.

#include <string_view>

namespace tessaro {

extern const std::string_view NOTICES_TEXT;

}  // namespace tessaro

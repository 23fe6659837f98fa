#pragma once
// Where the setup installs on the simulated Windows: the folder "tessaro" in the default
// per-user program files that the simulated shell names. Tests take the path from here, as a
// native path or as the text that messages, the log and registry values carry.

#include <string>

#include "system/wide_string.h"

namespace tessaro::test {

inline const NativePath install_dir = u"C:\\Users\\Ann\\AppData\\Local\\Programs\\tessaro";
inline const std::string install_dir_text = "C:\\Users\\Ann\\AppData\\Local\\Programs\\tessaro";

}  // namespace tessaro::test

#pragma once
// The rules for every name taken from the payload or a manifest before it is joined to a folder.

#include <string_view>

namespace tessaro {

// A plain file name: 1 to 100 bytes of ASCII letters, digits, ".", "-", "_", not starting or
// ending with ".", and no reserved device name as its stem.
bool is_file_name(std::string_view name);
// A shortcut file name: 5 to 120 bytes ending in ".lnk", no control or forbidden characters.
bool is_shortcut_name(std::string_view name);
// Equal once ASCII letters are compared without regard to case.
bool names_equal(std::string_view a, std::string_view b);

}  // namespace tessaro

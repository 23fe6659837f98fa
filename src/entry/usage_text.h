#pragma once
// The short description of the command line that "--help" writes, and that follows the
// problem line of a command line that is not accepted.

#include <string>

namespace tessaro {

// Lines of at most 80 characters, each ending in a line feed.
std::string usage_text();

}  // namespace tessaro

#pragma once
// The short description of the command line that "--help" writes, and that follows the
// problem line of a command line that is not accepted.

#include <string>

#include "entry/command_line.h"

namespace tessaro {

// Lines of at most 80 characters, each ending in a line feed.
std::string usage_text();

// The problem line of a command line that is not accepted, without its line feed.
std::string usage_problem_text(const UsageError& error);

}  // namespace tessaro

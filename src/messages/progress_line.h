#pragma once
// What the progress window's line says an install does to the installation it finds.

#include <optional>
#include <string>
#include <string_view>

#include "messages/catalogue.h"

namespace tessaro {

// installed: the version of the installation found, none when there is none (or its
// manifest names no version). The same version is a reinstall; any other an update from it.
std::string install_progress_line(Lang lang, std::string_view version, const std::optional<std::string>& installed);

}  // namespace tessaro

#pragma once
// What an install and an uninstall show or store, in the run's language, from the catalogue.

#include <optional>
#include <string>

#include "errors/errors.h"
#include "install/install.h"
#include "install/uninstall.h"
#include "messages/catalogue.h"

namespace tessaro {

InstallTexts install_texts(Lang lang, const AppInfo& app);

// `user_data` is the folder of the user's data that the question names.
UninstallTexts uninstall_texts(Lang lang, const std::string& user_data);

// What the user reads when the installation stays in use after the setup's patience (exit code
// 6): that our client did not close, the other programs that keep its files, or the file in use
// with its holders; none for any other error.
std::optional<std::string> in_use_message(Lang lang, const InstallError& error);
std::optional<std::string> in_use_message(Lang lang, const UninstallError& error);

}  // namespace tessaro

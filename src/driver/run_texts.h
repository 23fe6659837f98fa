#pragma once
// What an install and an uninstall show or store, in the run's language, from the catalogue.

#include <string>

#include "install/install.h"
#include "install/uninstall.h"
#include "messages/catalogue.h"

namespace tessaro {

InstallTexts install_texts(Lang lang, const AppInfo& app);

// `user_data` is the folder of the user's data that the question names.
UninstallTexts uninstall_texts(Lang lang, const std::string& user_data);

}  // namespace tessaro

#include "entry/usage_text.h"

#include "product.h"

namespace tessaro {

std::string usage_text() {
  const std::string app = PRODUCT_NAME;
  return app + " Setup " + SETUP_VERSION + "\n" +
         "\n"
         "Usage: tessaro-setup.exe [--quiet] [--no-launch] [--log FILE]\n"
         "       tessaro-setup.exe --uninstall [--quiet] [--log FILE]\n"
         "       tessaro-setup.exe --license-notices\n"
         "       tessaro-setup.exe --help\n"
         "\n"
         "Installs " + app + " for the current user, or updates the installed version.\n"
         "\n"
         "  --quiet            show no dialogs: every question counts as answered yes,\n"
         "                     messages go to standard error, " + app + " is not started\n"
         "  --no-launch        do not start " + app + " after the install\n"
         "  --uninstall        remove the installation in the folder of this program\n"
         "  --log FILE         write what the run does to the file FILE\n"
         "  --license-notices  write the licence notices of the components built in\n"
         "  --help, -h, /?     write this text\n"
         "\n"
         "Exit codes: 0 done, 1 failed, 2 command line not accepted, 3 cancelled,\n"
         "4 a newer version is installed, 5 another setup is running,\n"
         "6 " + app + " did not close.\n";
}

}  // namespace tessaro

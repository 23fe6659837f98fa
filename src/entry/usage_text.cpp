#include "entry/usage_text.h"

#include <utility>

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
         "Installs " +
         app +
         " for the current user, or updates the installed version.\n"
         "\n"
         "  --quiet            show no dialogs: every question counts as answered yes,\n"
         "                     messages go to standard error, " +
         app +
         " is not started\n"
         "  --no-launch        do not start " +
         app +
         " after the install\n"
         "  --uninstall        remove the installation in the folder of this program\n"
         "  --log FILE         write what the run does to the file FILE\n"
         "  --license-notices  write the licence notices of the components built in\n"
         "  --help, -h, /?     write this text\n"
         "\n"
         "Exit codes: 0 done, 1 failed, 2 command line not accepted, 3 cancelled,\n"
         "4 a newer version is installed, 5 another setup is running,\n"
         "6 " +
         app + " did not close.\n";
}

std::string usage_problem_text(const UsageError& error) {
  switch (error.problem) {
    case UsageProblem::UnknownArgument: return "unknown argument " + quoted_argument(error.argument);
    case UsageProblem::GivenTwice: return quoted_argument(error.argument) + " is given twice";
    case UsageProblem::GoesAlone: return quoted_argument(error.argument) + " goes with no other argument";
    case UsageProblem::LogNeedsPath: return "\"--log\" needs the path of the log file after it";
    case UsageProblem::NotTogether:
      return quoted_argument(error.argument) + " and " + quoted_argument(error.other) + " do not go together";
    case UsageProblem::NotUnicode: return "argument " + std::to_string(error.position) + " is not valid Unicode text";
    case UsageProblem::Unreadable: return "the command line could not be read";
  }
  std::unreachable();
}

}  // namespace tessaro

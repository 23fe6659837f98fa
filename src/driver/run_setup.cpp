#include "driver/run_setup.h"

namespace tessaro {

// Until the driver is built, every request ends as a failure without output.
int run_setup(WindowsApi&, const Request&, std::span<const std::byte>) { return 1; }

}  // namespace tessaro

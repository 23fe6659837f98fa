#pragma once
// The first lines of a run's log: what ran, where, and for whom.

#include "driver/request.h"
#include "messages/catalogue.h"
#include "system/run_log.h"
#include "system/windows_api.h"

namespace tessaro {

// The setup's version, its command line, the Windows version, the language chosen and the
// install folder (of an install: the one the shell names; of an uninstall: the running
// program's). What cannot be found is written as unknown, with the code.
void write_log_header(WindowsApi& system, RunLog& log, Lang lang, const Request& request);

}  // namespace tessaro

#pragma once

#include "messages/catalogue.h"
#include "system/process_api.h"

namespace tessaro {

// German when the user's first preferred UI language is German, else English.
Lang choose_language(ProcessApi& process);

}  // namespace tessaro

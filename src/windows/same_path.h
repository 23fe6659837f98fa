#pragma once

#include "system/file_system_api.h"
#include "system/wide_string.h"

namespace tessaro {

// Whether two paths name the same file-system object: their canonical forms when the system
// gives both, else the paths as given, compared component by component.
bool same_path(FileSystemApi& files, const NativePath& a, const NativePath& b);

}  // namespace tessaro

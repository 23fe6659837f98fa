#pragma once

#include "system/file_system_api.h"
#include "system/wide_string.h"

namespace tessaro {

// Whether two paths name the same file-system object: their canonical forms when the system
// gives both, else the paths as given, compared component by component.
bool same_path(FileSystemApi& files, const NativePath& a, const NativePath& b);

// Whether two paths are equal component by component, ignoring letter case and the "\\?\"
// of a canonical form.
bool same_components(const NativePath& a, const NativePath& b);

// Whether `path` names `folder` itself or anything below it, taking both as they are: equal
// components as far as the folder goes, ignoring letter case and the "\\?\" of a canonical form.
bool lies_within(const NativePath& path, const NativePath& folder);

// Whether `path` names `folder` itself or anything below it, whether or not it exists yet.
// Each is taken in its canonical form: the object's own final path, or for a name that does
// not exist, the final path of its folder joined with the name (a name without a folder is in
// the current one); when neither can be had, the path as given. Letter case does not count.
bool is_within(FileSystemApi& files, const NativePath& path, const NativePath& folder);

}  // namespace tessaro

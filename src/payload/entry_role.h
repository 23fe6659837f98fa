#pragma once
// The role of a file the setup carries: shared by the payload and the install manifest.

namespace tessaro {

enum class EntryRole { Program, File, Uninstaller };

}  // namespace tessaro

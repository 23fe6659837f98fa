#pragma once
// The processes that run a program file of the install folder, found from the process list:
// where the Restart Manager is missing or a stub, they are what holds the installation's files.

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "system/file_system_api.h"
#include "system/process_api.h"
#include "system/wide_string.h"

namespace tessaro {

struct ProcessInFolder {
  std::uint32_t process_id = 0;
  NativePath image;  // its program file, as the system names it
  friend bool operator==(const ProcessInFolder&, const ProcessInFolder&) = default;
};

// The names under which a process's program file may show the install folder: the folder as
// the caller gives it, and its canonical path when the system gives one (another letter case,
// a long form of a short name, the target of a link on the way).
std::vector<NativePath> folder_forms(FileSystemApi& files, const NativePath& folder);

// The processes of the snapshot whose program file lies in the folder or below it, compared as
// the file system compares names; this process is left out (the uninstaller runs from the
// folder). A process that does not tell its program file (a system process, or one that ended
// meanwhile) is not in the folder. The error is the snapshot's.
Win32Result<std::vector<ProcessInFolder>> find_processes_in_folder(ProcessApi& process,
                                                                   std::span<const NativePath> forms);

// Asks every top-level window of the processes to close, as its close box would, once: a window
// in `asked` is not asked again, and each one asked is added. A process is never ended any other
// way. The error is the window listing's; a window that went meanwhile is no error.
Win32Result<> ask_windows_to_close(ProcessApi& process, std::span<const std::uint32_t> process_ids,
                                   std::set<WindowHandle>& asked);

}  // namespace tessaro

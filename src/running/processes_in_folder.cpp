#include "running/processes_in_folder.h"

#include <algorithm>

#include "files/same_path.h"
#include "text/wide_text.h"

namespace tessaro {

std::vector<NativePath> folder_forms(FileSystemApi& files, const NativePath& folder) {
  std::vector<NativePath> forms{folder};
  if (auto canonical = files.final_path_name(to_wide(folder)); canonical && !same_components(*canonical, folder)) {
    forms.push_back(std::move(*canonical));
  }
  return forms;
}

Win32Result<std::vector<ProcessInFolder>> find_processes_in_folder(ProcessApi& process,
                                                                   std::span<const NativePath> forms) {
  auto listed = process.list_processes();
  if (!listed) return std::unexpected(listed.error());
  const std::uint32_t self = process.current_process_id();
  std::vector<ProcessInFolder> found;
  for (const ProcessEntry& entry : *listed) {
    if (entry.process_id == self) continue;
    auto image = process.process_image_path(entry.process_id);
    if (!image) continue;
    if (std::ranges::any_of(forms, [&](const NativePath& folder) { return lies_within(*image, folder); })) {
      found.push_back(ProcessInFolder{entry.process_id, std::move(*image)});
    }
  }
  return found;
}

Win32Result<> ask_windows_to_close(ProcessApi& process, std::span<const std::uint32_t> process_ids,
                                   std::set<WindowHandle>& asked) {
  if (process_ids.empty()) return {};
  const auto windows = process.top_level_windows();
  if (!windows) return std::unexpected(windows.error());
  for (const TopLevelWindow& window : *windows) {
    if (std::ranges::find(process_ids, window.process_id) != process_ids.end() && asked.insert(window.window).second) {
      (void)process.post_close_message(window.window);
    }
  }
  return {};
}

}  // namespace tessaro

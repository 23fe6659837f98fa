#include "install/moved_uninstallers.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "files/deletion.h"
#include "files/name_kind.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

constexpr std::u16string_view moved_prefix = u"tessaro-uninstall-";
constexpr std::u16string_view moved_suffix = u".exe";
constexpr std::size_t most_process_id_digits = 10;  // 4294967295

bool is_moved_uninstaller_name(std::u16string_view name) {
  if (!name.starts_with(moved_prefix) || !name.ends_with(moved_suffix)) return false;
  const std::u16string_view digits =
      name.substr(moved_prefix.size(), name.size() - moved_prefix.size() - moved_suffix.size());
  return !digits.empty() && digits.size() <= most_process_id_digits &&
         std::ranges::all_of(digits, [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

}  // namespace

std::optional<NativePath> temp_folder(ProcessApi& process) {
  auto folder = process.temp_path2();
  if (!folder && folder.error() == win32_error::proc_not_found) folder = process.temp_path();
  if (!folder) return std::nullopt;
  return *folder;
}

NativePath moved_uninstaller_name(std::uint32_t process_id) {
  return native_path("tessaro-uninstall-" + std::to_string(process_id) + ".exe");
}

void remove_moved_uninstallers(WindowsApi& system, const NativePath& temp) {
  const auto listing = system.files.list_folder(to_wide(temp));
  if (!listing) return;
  const NativePath own = moved_uninstaller_name(system.process.current_process_id());
  for (const FolderEntry& entry : *listing) {
    if (entry.name == own || !is_moved_uninstaller_name(entry.name)) continue;
    const NativePath path = join_path(temp, entry.name);
    // A link or a folder of that name is not one of the copies.
    if (name_kind(system.files, path) != NameKind::File) continue;
    if (!delete_at_once(system.files, path)) {
      system.log.note("ignored", from_wide_lossy(path) + " stays, most likely still running");
    }
  }
}

}  // namespace tessaro

#include "install/entry_folders.h"

#include <algorithm>

#include "manifest/name_rules.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {

std::expected<FolderSurvey, InstallError> survey_folders(FileSystemApi& files, const NativePath& folder,
                                                         std::span<const std::string> entry_paths) {
  FolderSurvey survey;
  for (const std::string& path : entry_paths) {
    for (const std::string_view enclosing : enclosing_folders(path)) {
      if (contains_path(survey.needed, enclosing)) continue;
      survey.needed.emplace_back(enclosing);
      const auto parents = enclosing_folders(enclosing);
      const bool parent_missing = std::ranges::any_of(parents, [&](std::string_view p) { return contains_path(survey.missing, p); });
      if (parent_missing) {
        survey.missing.emplace_back(enclosing);
        continue;
      }
      const NativePath place = join_path(folder, enclosing);
      const auto metadata = files.query_metadata(to_wide(place));
      if (metadata && metadata->is_directory) continue;
      if (!metadata && is_not_found(metadata.error())) {
        survey.missing.emplace_back(enclosing);
        continue;
      }
      // What stands there is not known; the install does not guess.
      if (!metadata) return std::unexpected(InstallError{IoError::os(metadata.error())});
      return std::unexpected(InstallError{NotAFolder{place}});
    }
  }
  return survey;
}

std::expected<void, IoError> create_folders(FileSystemApi& files, const NativePath& folder,
                                            std::span<const std::string> folders, std::vector<std::string>& made) {
  for (const std::string& path : folders) {
    const auto created = files.create_directory(to_wide(join_path(folder, path)));
    if (created) {
      made.push_back(path);
    } else if (created.error() != win32_error::already_exists) {
      return std::unexpected(IoError::os(created.error()));
    }
  }
  return {};
}

std::vector<std::string> deepest_first(std::span<const std::string> folders) {
  std::vector<std::string> sorted(folders.begin(), folders.end());
  std::ranges::stable_sort(sorted, std::greater{}, [](const std::string& f) { return path_depth(f); });
  return sorted;
}

std::vector<std::string> remove_empty_folders(FileRetry& files, const NativePath& folder,
                                              std::span<const std::string> folders) {
  std::vector<std::string> kept;
  for (const std::string& path : deepest_first(folders)) {
    const auto removed = files.remove_folder(join_path(folder, path));
    if (!removed && !is_not_found(removed.error())) kept.push_back(path);
  }
  std::vector<std::string> in_order;
  for (const std::string& path : folders) {
    if (std::ranges::find(kept, path) != kept.end()) in_order.push_back(path);
  }
  if (!kept.empty()) files.log().note("ignored", "folders that hold what is not ours stay");
  return in_order;
}

bool contains_path(std::span<const std::string> paths, std::string_view path) {
  return std::ranges::any_of(paths, [&](const std::string& p) { return names_equal(p, path); });
}

}  // namespace tessaro

#include "install/entry_folders.h"

#include <algorithm>

#include "files/deletion.h"
#include "files/staging_names.h"
#include "manifest/name_rules.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {

std::vector<std::string> folders_of(std::span<const std::string> paths) {
  std::vector<std::string> folders;
  PathSet seen;
  for (const std::string& path : paths) {
    for (const std::string_view enclosing : enclosing_folders(path)) {
      if (seen.insert(enclosing)) folders.emplace_back(enclosing);
    }
  }
  return folders;
}

std::vector<std::string> folders_of(const Manifest& manifest) {
  std::vector<std::string> paths = manifest.folders;
  for (const ManifestEntry& entry : manifest.entries) paths.push_back(entry.name);
  // A named folder is also a path that lies in its parents.
  std::vector<std::string> folders = folders_of(paths);
  PathSet seen(folders);
  for (const std::string& named : manifest.folders) {
    if (seen.insert(named)) folders.push_back(named);
  }
  std::ranges::stable_sort(folders, std::less{}, [](const std::string& f) { return path_depth(f); });
  return folders;
}

namespace {

bool names_as_file(const Manifest& manifest, std::string_view path) {
  return std::ranges::any_of(manifest.entries,
                             [&](const ManifestEntry& entry) { return names_equal(entry.name, path); });
}

}  // namespace

Result<FolderSurvey, InstallError> survey_folders(const FolderListing& listing, const NativePath& folder,
                                                  std::span<const std::string> entry_paths,
                                                  const std::optional<Manifest>& old_manifest) {
  FolderSurvey survey{folders_of(entry_paths), {}, {}};
  const auto ours = [&](const std::string& path) {
    return old_manifest && (names_as_file(*old_manifest, path) || contains_path(old_manifest->folders, path));
  };
  for (const std::string& needed : survey.needed) {
    // Outermost first: a folder below a missing one is not listed, and is missing too.
    if (!listing.has(needed)) {
      survey.missing.push_back(needed);
    } else if (listing.has_link(needed)) {
      return std::unexpected(InstallError{LinkInTheWay{join_path(folder, needed), true}});
    } else if (!listing.has_folder(needed) && ours(needed)) {
      survey.displaced.push_back(needed);
      survey.missing.push_back(needed);
    } else if (!listing.has_folder(needed)) {
      return std::unexpected(InstallError{NotAFolder{join_path(folder, needed)}});
    }
  }
  return survey;
}

std::optional<std::string_view> path_below(std::string_view path, std::string_view folder) {
  if (path.size() <= folder.size() + 1 || path[folder.size()] != '/' ||
      !names_equal(path.substr(0, folder.size()), folder)) {
    return std::nullopt;
  }
  return path.substr(folder.size() + 1);
}

bool holds_only_ours(const FolderListing& listing, std::string_view folder, const Manifest& old_manifest) {
  return std::ranges::all_of(listing.names_below(folder), [&](const std::string& name) {
    if (listing.has_link(name)) return false;
    if (contains_path(old_manifest.folders, name)) return listing.has_folder(name);
    return listing.has_file(name) && std::ranges::any_of(old_manifest.entries, [&](const ManifestEntry& entry) {
             return names_equal(entry.name, name) || names_equal(staging_name(entry.name), name) ||
                    names_equal(backup_name(entry.name), name);
           });
  });
}

Result<void, IoError> create_folders(FileSystemApi& files, const NativePath& folder,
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

std::vector<std::string> remove_empty_folders(FileRetry& files, const NativePath& folder, const FolderListing& listing,
                                              std::span<const std::string> folders) {
  std::vector<std::string> kept;
  for (const std::string& path : deepest_first(folders)) {
    const NativePath full = join_path(folder, path);
    const auto removed = remove_folder_patiently(files, full, listed_folder_kind(listing, path));
    if (!removed) files.log().note("ignored", from_wide_lossy(full) + " stays");
    if (!removed || *removed == Deletion::NotOurs) kept.push_back(path);
  }
  std::vector<std::string> in_order;
  for (const std::string& path : folders) {
    if (std::ranges::find(kept, path) != kept.end()) in_order.push_back(path);
  }
  return in_order;
}

NameKind listed_folder_kind(const FolderListing& listing, std::string_view path) {
  return listing.has_link(path) ? NameKind::Link : NameKind::Folder;
}

bool contains_path(std::span<const std::string> paths, std::string_view path) {
  return std::ranges::any_of(paths, [&](const std::string& p) { return names_equal(p, path); });
}

PathSet::PathSet(std::span<const std::string> paths) {
  for (const std::string& path : paths) insert(path);
}

}  // namespace tessaro

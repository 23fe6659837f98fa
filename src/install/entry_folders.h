#pragma once
// The folders inside the install folder that entry paths lie in. The installation names in
// its manifest the folders it made, and only those: it makes them before it stages a file in
// them and removes them, deepest first, only once they are empty.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "errors/errors.h"
#include "files/file_retry.h"
#include "files/folder_listing.h"
#include "files/name_kind.h"
#include "manifest/manifest.h"
#include "manifest/name_rules.h"
#include "system/file_system_api.h"
#include "system/result.h"
#include "system/wide_string.h"

namespace tessaro {

// What stands at the folders that the entries lie in.
struct FolderSurvey {
  // Every folder an entry lies in, outermost first, spelled as the first entry in it spells it.
  std::vector<std::string> needed;
  // Those with nothing at their name: the install makes them.
  std::vector<std::string> missing;
  // Those where a file of the old installation stands: the install moves it aside, as the swap
  // moves a file it replaces, and makes the folder.
  std::vector<std::string> displaced;
};

// Every folder that the paths lie in, outermost first, each once (in any letter case),
// spelled as the first path in it spells it.
std::vector<std::string> folders_of(std::span<const std::string> paths);

// The folders that a manifest's entries lie in and those it names, outermost first: the ones a
// listing of the install folder has to take in to know what the installation left.
std::vector<std::string> folders_of(const Manifest& manifest);

// What the listing of the install folder and of the folders the entry paths lie in shows at
// each of those folders. A link at one of them is LinkInTheWay naming it; a file that the old
// manifest names, as a file or as a folder of its own (a run that was undone put it back
// there), is displaced; anything else but a folder is NotAFolder.
Result<FolderSurvey, InstallError> survey_folders(const FolderListing& listing, const NativePath& folder,
                                                  std::span<const std::string> entry_paths,
                                                  const std::optional<Manifest>& old_manifest);

// The rest of path below folder ("docs/a/b.txt" below "docs" is "a/b.txt"), ignoring letter case;
// none when path does not lie below it.
std::optional<std::string_view> path_below(std::string_view path, std::string_view folder);

// Whether everything that the listing shows below the folder is the old installation's: its
// files under their own, staging or backup names, and its folders.
bool holds_only_ours(const FolderListing& listing, std::string_view folder, const Manifest& old_manifest);

// Creates the folders, outermost first, adding each one this call made to `made`; a folder that
// is there by now is not the installation's. The first failure ends it.
Result<void, IoError> create_folders(FileSystemApi& files, const NativePath& folder,
                                     std::span<const std::string> folders, std::vector<std::string>& made);

// The folders, the deepest first; folders of one depth keep their order.
std::vector<std::string> deepest_first(std::span<const std::string> folders);

// Removes each folder once it is empty, deepest first, best effort; returns the ones still
// there (holding files that are not ours, refusing, or a link as the listing shows it, which
// is never removed), in their order.
std::vector<std::string> remove_empty_folders(FileRetry& files, const NativePath& folder, const FolderListing& listing,
                                              std::span<const std::string> folders);

// What to take the listed folder at path for when it is removed: a link, or a folder that may
// be empty by now (or gone).
NameKind listed_folder_kind(const FolderListing& listing, std::string_view path);

// Whether one of the paths equals this one, in any letter case.
bool contains_path(std::span<const std::string> paths, std::string_view path);

// Paths, each once in any letter case: contains_path for many lookups among many paths.
class PathSet {
 public:
  PathSet() = default;
  explicit PathSet(std::span<const std::string> paths);
  // Whether the path was not there yet.
  bool insert(std::string_view path) { return keys_.insert(name_key(path)).second; }
  bool contains(std::string_view path) const { return keys_.contains(name_key(path)); }

 private:
  std::unordered_set<std::string> keys_;
};

}  // namespace tessaro

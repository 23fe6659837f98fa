#include "install/install.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "files/calls_on_threads.h"
#include "files/deletion.h"
#include "files/file_retry.h"
#include "files/folder_listing.h"
#include "files/name_kind.h"
#include "files/staging_names.h"
#include "install/entry_folders.h"
#include "install/file_swap.h"
#include "install/moved_uninstallers.h"
#include "manifest/manifest.h"
#include "manifest/name_rules.h"
#include "payload/stage_payload.h"
#include "places/known_folders.h"
#include "registration/registry_values.h"
#include "registration/shortcut.h"
#include "registration/uninstall_entry.h"
#include "registration/url_protocol.h"
#include "running/close_running_program.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/wide_text.h"
#include "version/version.h"

namespace tessaro {
namespace {

std::unexpected<InstallError> io_failure(IoError error) { return std::unexpected(InstallError{std::move(error)}); }

// The files that a running program may hold: those of the payload's names, then those of the
// old manifest's, each once, where the listing shows a file. Every path is the folder joined
// with one plain name, so equal components are equal texts; names that differ in letter case
// stay two members.
std::vector<NativePath> close_list(const FolderListing& listing, const NativePath& folder,
                                   const std::vector<PayloadEntry>& entries,
                                   const std::optional<Manifest>& old_manifest) {
  std::vector<NativePath> list;
  std::unordered_set<NativePath> listed;
  const auto consider = [&](std::string_view name) {
    NativePath path = join_path(folder, name);
    if (listing.has_file(name) && listed.insert(path).second) list.push_back(std::move(path));
  };
  // An interrupted update leaves a program running from its backup name.
  for (const PayloadEntry& entry : entries) consider(entry.name);
  if (old_manifest) {
    for (const ManifestEntry& entry : old_manifest->entries) consider(entry.name);
  }
  for (const PayloadEntry& entry : entries) consider(backup_name(entry.name));
  if (old_manifest) {
    for (const ManifestEntry& entry : old_manifest->entries) consider(backup_name(entry.name));
  }
  return list;
}

// CreateDirectoryW one level at a time, parents first; a folder that exists is fine. Whether
// this call created the folder itself.
Result<bool, IoError> create_folder_with_parents(FileSystemApi& files, const NativePath& folder) {
  auto created = files.create_directory(to_wide(folder));
  if (!created && created.error() == win32_error::path_not_found) {
    const auto parent = parent_folder(folder);
    if (parent && *parent != folder) {
      if (auto made = create_folder_with_parents(files, *parent); !made) return std::unexpected(made.error());
      created = files.create_directory(to_wide(folder));
    }
  }
  if (created) return true;
  if (created.error() == win32_error::already_exists) return false;
  return std::unexpected(IoError::os(created.error()));
}

// The entries whose name holds a plain file of ours, which may already have the entry's bytes:
// named by the old manifest, not a folder or a link, not marked read-only, hidden or system,
// spelled as the entry spells it and listed with the entry's size. Any other file is replaced,
// without being read, so that the install leaves its files as it makes them.
std::vector<char> comparable_entries(const FolderListing& listing, const std::vector<PayloadEntry>& entries,
                                     const std::optional<Manifest>& old_manifest) {
  constexpr std::uint32_t not_plain = file_attribute::directory | file_attribute::reparse_point |
                                      file_attribute::read_only | file_attribute::hidden | file_attribute::system;
  PathSet ours;
  if (old_manifest) {
    for (const ManifestEntry& entry : old_manifest->entries) ours.insert(entry.name);
  }
  std::vector<char> comparable;
  for (const PayloadEntry& entry : entries) {
    const std::string_view name = entry.name;
    const FolderListing::Listed* listed = listing.find(name);
    const bool plain =
        listed && (listed->attributes & not_plain) == 0 && listed->spelling == name.substr(name.rfind('/') + 1);
    comparable.push_back(plain && listed->size == entry.size && ours.contains(name) ? 1 : 0);
  }
  return comparable;
}

// An entry's name as Windows writes a relative path: plugins\ssh.dll.
std::string windows_form(std::string name) {
  std::ranges::replace(name, '/', '\\');
  return name;
}

std::vector<std::string> entry_names(const std::vector<PayloadEntry>& entries) {
  std::vector<std::string> names;
  for (const PayloadEntry& entry : entries) names.emplace_back(entry.name);
  return names;
}

// The names that the installation keeps the entries' files under that are to be checked before
// anything changes: each entry's staging and backup name, and its own unless the entry is
// `comparable`. Such a name is asked where it leads when staging opens its file to compare it.
std::vector<std::string> entry_file_names(std::span<const std::string> names, std::span<const char> comparable) {
  std::vector<std::string> owned;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (comparable[i] == 0) owned.push_back(name);
    owned.insert(owned.end(), {staging_name(name), backup_name(name)});
  }
  return owned;
}

// The names that the installation keeps its files under: the manifest and its staging name,
// those of the entries. A folder or a link at one of them is not ours: renames would carry it
// around and deletions would never remove it, or reach through a link to what it points to; so
// the install refuses it before anything changes, unless it is one of the `own_folders`, which
// the swap moves aside whole. Adds the staging files that an earlier run left, which staging
// replaces, to `leftovers`.
Result<void, InstallError> check_owned_names(FileSystemApi& files, const NativePath& folder,
                                             const FolderListing& listing, std::span<const std::string> owned,
                                             std::span<const std::string> own_folders,
                                             std::vector<NativePath>& leftovers) {
  // One name after another, though threads would save a few milliseconds under Wine: Wine
  // keeps the memory of the last thread that ended (about 1 MiB) until another one ends, which
  // would add it to the peak of the staging that follows.
  ListedNames listed(files, folder, listing);
  for (const std::string& name : owned) {
    NativePath path = join_path(folder, name);
    switch (listed.kind(name)) {
      case NameKind::Folder:
        if (contains_path(own_folders, name)) break;
        return std::unexpected(InstallError{FolderInTheWay{std::move(path)}});
      case NameKind::Link: return std::unexpected(InstallError{LinkInTheWay{std::move(path)}});
      case NameKind::File:
        if (name.ends_with(staging_suffix)) leftovers.push_back(std::move(path));
        break;
      case NameKind::Missing: break;
    }
  }
  return {};
}

// The old installation's folders where the payload has a file: those that hold nothing but its
// own, and those that an interrupted run already moved aside.
std::vector<std::string> own_folders_at(const FolderListing& listing, std::span<const std::string> names,
                                        const std::optional<Manifest>& old_manifest) {
  std::vector<std::string> own;
  if (!old_manifest) return own;
  const PathSet old_folders(old_manifest->folders);
  for (const std::string& name : names) {
    if (!old_folders.contains(name)) continue;
    if (!listing.has_folder(name) || (!listing.has_link(name) && holds_only_ours(listing, name, *old_manifest))) {
      own.push_back(name);
    }
  }
  return own;
}

// The folders that may stand at names the installation keeps files under: its own folders that
// the swap moves aside, and the backup of any folder of its own, which an interrupted swap left.
std::vector<std::string> own_folders_and_backups(std::span<const std::string> displaced,
                                                 const std::optional<Manifest>& old_manifest) {
  std::vector<std::string> own(displaced.begin(), displaced.end());
  if (old_manifest) {
    for (const std::string& folder : old_manifest->folders) own.push_back(backup_name(folder));
  }
  return own;
}

// A manifest of the payload's entries but those `left_out`, then the old ones that are still to
// be removed, and the installation's folders.
Manifest manifest_of(std::string version, const std::vector<PayloadEntry>& entries,
                     std::span<const ManifestEntry> still_there, std::optional<std::string> shortcut,
                     std::vector<std::string> folders, std::span<const std::string> left_out = {}) {
  Manifest manifest{std::move(version), {}, std::move(shortcut), std::move(folders)};
  for (const PayloadEntry& entry : entries) {
    if (!contains_path(left_out, entry.name)) {
      manifest.entries.push_back(ManifestEntry{std::string(entry.name), entry.role});
    }
  }
  manifest.entries.insert(manifest.entries.end(), still_there.begin(), still_there.end());
  return manifest;
}

// The paths of both lists, each once (in any letter case), in the order of the first.
std::vector<std::string> merged_paths(std::span<const std::string> first, std::span<const std::string> second) {
  std::vector<std::string> merged(first.begin(), first.end());
  for (const std::string& path : second) {
    if (!contains_path(merged, path)) merged.push_back(path);
  }
  return merged;
}

struct PathTexts {
  std::string folder;
  std::string program;
  std::string uninstaller;
};

Result<PathTexts, InstallError> path_texts(const NativePath& folder, const NativePath& program,
                                           const NativePath& uninstaller) {
  PathTexts texts;
  const std::pair<const NativePath*, std::string*> wanted[] = {
      {&folder, &texts.folder}, {&program, &texts.program}, {&uninstaller, &texts.uninstaller}};
  for (const auto& [path, text] : wanted) {
    auto usable = usable_path_text(*path);
    if (!usable) return std::unexpected(InstallError{UnusablePath{*path}});
    *text = std::move(*usable);
  }
  return texts;
}

Result<void, IoError> register_url_protocol(RegistryApi& registry, const AppInfo& app,
                                            const std::string& program_text) {
  if (auto deleted = delete_registry_tree(registry, url_scheme_key); !deleted) return deleted;
  for (const RegistryKeyWrite& key : url_protocol_keys(program_text, app.display_name)) {
    if (auto written = write_registry_key(registry, key); !written) return written;
  }
  return {};
}

Result<void, IoError> register_uninstall_entry(RegistryApi& registry, const AppInfo& app, const PathTexts& texts,
                                               std::uint64_t size) {
  const std::string key = uninstall_entry_key_path(app.id);
  if (auto deleted = delete_registry_tree(registry, key); !deleted) return deleted;
  const UninstallEntryInfo info{
      .app_id = app.id,
      .display_name = app.display_name,
      .version = app.version,
      .publisher = app.publisher,
      .install_location = texts.folder,
      .program_path = texts.program,
      .uninstaller_path = texts.uninstaller,
      .total_size = size,
  };
  return write_registry_key(registry, uninstall_entry_key(info));
}

// What an install over an installation did to its files.
struct FileCounts {
  std::size_t unchanged = 0;
  std::size_t replaced = 0;
  std::size_t added = 0;
  std::size_t removed = 0;
};

// What one install works with once it has decided to go ahead.
struct InstallRun {
  WindowsApi& system;
  FileRetry& files;
  const InstallTexts& texts;
  const AppInfo& app;
  const Payload& payload;
  NativePath folder;
  FolderListing listing;  // the folder as it was before the install changed anything
  std::optional<Manifest> old_manifest;
  std::vector<std::string> names;
  std::vector<char> comparable;  // per entry: its name holds a plain file, which staging compares
  // Once staged: the names that get their staged file, and those whose installed file already
  // holds the entry's bytes and stays as it is.
  std::vector<std::string> swapped;
  std::vector<std::string> unchanged;
  std::optional<FileCounts> counts;  // once the files are placed and the old ones removed
  // The old entries that the payload does not carry, but for those where it needs a folder.
  std::vector<ManifestEntry> dropped;
  std::vector<NativePath> leftovers;  // staging files of an earlier run
  std::string shortcut_name;
  FolderSurvey folders;
  // The folders that are the installation's, spelled as on disk: those an earlier install made
  // and those this one made.
  std::vector<std::string> own_folders;
  std::vector<std::string> made_folders;  // by this run
  // The installation's folders where the payload has a file: the swap moves them aside whole.
  std::vector<std::string> displaced_folders;
  // The old installation's files moved aside where the payload needs a folder.
  SwapRecords displaced_files;
  bool journal_committed = false;

  OldInstallation old_installation() const {
    if (!old_manifest) return {};
    return {old_manifest->entries, old_manifest->folders};
  }
  bool displaced(std::string_view path) const {
    return std::ranges::any_of(displaced_folders, [&](const std::string& moved) {
      return names_equal(moved, path) || path_below(path, moved).has_value();
    });
  }
  // The dropped entries that stay where they are: not those inside a folder the swap moves.
  std::vector<ManifestEntry> dropped_in_place() const {
    std::vector<ManifestEntry> in_place;
    for (const ManifestEntry& entry : dropped) {
      if (!displaced(entry.name)) in_place.push_back(entry);
    }
    return in_place;
  }

  // The installation's folders that the payload needs, outermost first, then those it no
  // longer needs, which go once they are empty.
  std::vector<std::string> folders_to_name() const {
    std::vector<std::string> named;
    for (const std::string& needed : folders.needed) {
      const auto own = std::ranges::find_if(own_folders, [&](const std::string& f) { return names_equal(f, needed); });
      if (own != own_folders.end()) named.push_back(*own);
    }
    std::vector<std::string> merged = merged_paths(named, own_folders);
    std::erase_if(merged, [&](const std::string& own) { return displaced(own); });
    return merged;
  }
  // Those moved aside with the swap go with their backups.
  std::vector<std::string> unneeded_folders() const {
    std::vector<std::string> unneeded;
    for (const std::string& own : own_folders) {
      if (!contains_path(folders.needed, own) && !displaced(own)) unneeded.push_back(own);
    }
    return unneeded;
  }
};

// Staging writes each file anew and deletes what stands at its name first, but without waiting
// for a scanner that holds a leftover for a moment; those go here, patiently.
Result<void, InstallError> remove_leftovers(InstallRun& run) {
  for (const NativePath& leftover : run.leftovers) {
    if (auto deleted = delete_patiently(run.files, leftover); !deleted) {
      return std::unexpected(widen<InstallError>(file_step_error(leftover, deleted.error())));
    }
    run.system.progress.steps_done(1);
  }
  return {};
}

// An installation's folder that the payload spells in other letter case takes the payload's
// spelling, as a file does when it is replaced. Best effort: a folder that cannot be renamed
// keeps its name, which serves all the same, and the manifest keeps that spelling.
void respell_own_folders(InstallRun& run) {
  for (std::string& own : run.own_folders) {
    const auto needed =
        std::ranges::find_if(run.folders.needed, [&](const std::string& n) { return names_equal(n, own); });
    if (needed == run.folders.needed.end() || *needed == own) continue;
    if (run.system.files.move_file(to_wide(join_path(run.folder, own)), to_wide(join_path(run.folder, *needed)))) {
      own = *needed;
    } else {
      run.system.log.note("ignored", "the folder keeps its letter case");
    }
  }
}

// Creates the folders the payload needs that are missing, after the journal has named them.
Result<void, InstallError> make_folders(InstallRun& run) {
  auto created = create_folders(run.system.files, run.folder, run.folders.missing, run.made_folders);
  run.own_folders = merged_paths(run.own_folders, run.made_folders);
  if (!created) return std::unexpected(InstallError{std::move(created.error())});
  respell_own_folders(run);
  return {};
}

// Staging, the swap and the manifest that records it, as one transaction: when it fails, the
// old files are back and the manifest names them. Before the first folder is made and the first
// file staged, the manifest is made to name the old and the new entries and the folders to be
// made, under the old version, so that whatever a crash leaves of ours is named by it or
// carries a staging or backup suffix; an installation without a version
// (the first) gets an empty version, which gates nothing. After the swap it names the new
// version. Returns the total size and the manifest on disk.
Result<std::pair<std::uint64_t, Manifest>, InstallError> place_files(InstallRun& run) {
  const auto& entries = run.payload.entries;
  const std::optional<Manifest>& old = run.old_manifest;
  // Under the manifest that names them, the files where folders go are moved aside first; the
  // journal then names the folders, and their backups by these.
  for (const std::string& name : run.folders.displaced) {
    SwapRecord record{join_path(run.folder, name), join_path(run.folder, staging_name(name)),
                      join_path(run.folder, backup_name(name))};
    const auto moved = move_aside(run.files, record.target, record.backup);
    if (!moved) return std::unexpected(moved.error());
    record.moved_aside = *moved;
    run.displaced_files.push_back(std::move(record));
  }
  // A folder that the swap moves aside is named, with what it holds, until its backup is gone,
  // and the file that takes its place only then: a manifest cannot name both.
  const Manifest journal =
      manifest_of(old ? old->version : std::string(), entries, run.dropped, old ? old->shortcut : run.shortcut_name,
                  merged_paths(run.own_folders, run.folders.missing), run.displaced_folders);
  if (journal != run.old_manifest) {
    if (auto committed = commit_manifest(run.files, run.folder, render_manifest(journal)); !committed) {
      return std::unexpected(committed.error());
    }
    run.journal_committed = true;
  }
  if (auto made = make_folders(run); !made) return std::unexpected(made.error());
  if (auto removed = remove_leftovers(run); !removed) return std::unexpected(removed.error());
  ListedNames listed(run.system.files, run.folder, run.listing);
  const InstalledFiles in_place{.comparable = run.comparable, .names = listed};
  const auto staged = stage_payload(run.files, run.system.threads, run.folder, run.payload, &in_place);
  // A failed staging deletes its files itself, patiently.
  if (!staged) return std::unexpected(staged.error());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    (staged->unchanged[e] != 0 ? run.unchanged : run.swapped).push_back(run.names[e]);
  }
  for (const std::string& name : run.unchanged) {
    run.system.log.write_line("unchanged: " + windows_form(name));
    run.system.progress.steps_done(steps_an_unchanged_file_skips(run.listing, name));
  }
  const auto swapped =
      swap_in(run.files, run.system.threads, run.folder, run.listing, run.swapped, run.old_installation());
  if (!swapped) {
    discard_staged(run.files, run.folder, run.swapped);
    return std::unexpected(swapped.error());
  }
  if (!run.displaced_folders.empty()) return std::pair{staged->total, journal};
  Manifest installed =
      manifest_of(run.app.version, entries, run.dropped_in_place(), run.shortcut_name, run.folders_to_name());
  if (installed != journal) {
    if (auto committed = commit_manifest(run.files, run.folder, render_manifest(installed)); !committed) {
      roll_back(run.files, *swapped);
      return std::unexpected(committed.error());
    }
  }
  return std::pair{staged->total, std::move(installed)};
}

// A failed install removes the folders it made, which hold nothing of the payload any more.
// A failed first install leaves the folder as it found it: the manifest that named what the
// failure was to remove goes, and so does the folder when the install made it. When anything
// of ours may still be there, because a cleanup failed too, the manifest stays to name it.
void undo_failed_install(InstallRun& run, bool made_folder) {
  const bool folders_left = !remove_empty_folders(run.files, run.folder, run.listing, run.made_folders).empty();
  // The files moved aside for folders go back once the folders are gone; where files and
  // folders traded places, the manifest that names them as they were goes back too, unless a
  // folder it does not name is still there.
  roll_back(run.files, run.displaced_files);
  const bool traded = !run.displaced_files.empty() || !run.displaced_folders.empty();
  if (traded && run.journal_committed && !folders_left &&
      !commit_manifest(run.files, run.folder, render_manifest(*run.old_manifest))) {
    run.system.log.note("ignored", "the manifest names the folders that were to be made");
  }
  if (run.old_manifest || folders_left) return;
  FileSystemApi& files = run.system.files;
  for (const std::string& name : run.names) {
    for (const std::string& left : {name, staging_name(name), backup_name(name)}) {
      const auto there = files.query_metadata(to_wide(join_path(run.folder, left)));
      if (there || !is_not_found(there.error())) return;
    }
  }
  for (const std::string& name : {std::string(manifest_file_name), staging_name(manifest_file_name)}) {
    delete_if_possible(run.files, join_path(run.folder, name));
  }
  if (made_folder && !files.remove_directory(to_wide(run.folder))) {
    run.system.log.note("ignored", "the install folder stays");
  }
}

std::uint64_t payload_bytes(const Payload& payload) {
  std::uint64_t bytes = 0;
  for (const PayloadEntry& entry : payload.entries) bytes += entry.size;
  return bytes;
}

// The staging of every entry, the leftovers removed before it, the swap and the cleanups.
WorkPlan work_plan(const Payload& payload, const FolderListing& listing, std::span<const std::string> names,
                   std::size_t dropped, std::size_t leftovers) {
  return {.bytes = payload_bytes(payload),
          .files = payload.entries.size(),
          .steps = leftovers + swap_and_cleanup_steps(listing, names, dropped)};
}

std::unexpected<InstallError> missing(Registration what, IoError error) {
  return std::unexpected(InstallError{Incomplete{what, std::move(error)}});
}

// The registrations and the shortcut, which later runs overwrite, so none is undone.
Result<void, InstallError> register_installation(InstallRun& run, const PathTexts& texts,
                                                 const NativePath& program_path, std::uint64_t total_size) {
  WindowsApi& system = run.system;
  if (auto registered = register_url_protocol(system.registry, run.app, texts.program); !registered) {
    return missing(Registration::UrlProtocol, registered.error());
  }
  if (auto registered = register_uninstall_entry(system.registry, run.app, texts, total_size); !registered) {
    return missing(Registration::UninstallEntry, registered.error());
  }
  auto programs = known_folder_path(system.shell, known_folder::programs, kf_flag_create);
  if (!programs) return missing(Registration::StartMenuShortcut, programs.error());
  const auto& old_shortcut = run.old_manifest ? run.old_manifest->shortcut : std::nullopt;
  if (old_shortcut && *old_shortcut != run.shortcut_name) {
    const NativePath old = join_path(*programs, *old_shortcut);
    if (!delete_patiently(run.files, old, name_kind(run.system.files, old))) {
      run.system.log.note("ignored", "the old shortcut stays");
    }
  }
  const ShortcutContent shortcut{
      .target = program_path,
      .description = run.texts.shortcut_description,
      .app_user_model_id = run.app.id,
  };
  const NativePath link = join_path(*programs, run.shortcut_name);
  if (auto created = create_shortcut(system.com, link, shortcut); !created) {
    // A link that leads nowhere would stand in the Start menu as if the install had worked.
    if (created.error() == IoError::fault(IoFault::ShortcutLeadsElsewhere)) delete_if_possible(run.files, link);
    return missing(Registration::StartMenuShortcut, created.error());
  }
  return {};
}

// Best effort, whether the registration succeeded or not: the new files are in place and
// recorded, so the backups and the files that the new version dropped go, and the manifest
// then names what is left. The shell is told meanwhile.
void clean_up(InstallRun& run, const Manifest& installed) {
  if (const auto temp = temp_folder(run.system.process)) remove_moved_uninstallers(run.system, *temp);
  // A kept file was not moved aside, but a backup that an interrupted run left beside it goes;
  // a folder moved aside goes with what it holds.
  std::vector<std::string> backed_up;
  bool folder_backups_gone = true;
  const auto remove_backup_of = [&](const std::string& name, bool folder) {
    if (!folder) {
      backed_up.push_back(name);
    } else if (!remove_folder_backup(run.files, run.folder, name, run.old_installation())) {
      folder_backups_gone = false;
    }
  };
  for (const std::string& name : run.swapped) remove_backup_of(name, backup_is_folder(run.listing, name));
  for (const std::string& name : run.unchanged) {
    const std::string backup = backup_name(name);
    if (run.listing.has(backup)) remove_backup_of(name, run.listing.has_folder(backup));
  }
  backed_up.insert(backed_up.end(), run.folders.displaced.begin(), run.folders.displaced.end());
  remove_backups(run.files, run.system.threads, run.folder, run.listing, backed_up);
  // What an interrupted run left of a file where a folder is now: its staging file, and the file
  // itself moved aside.
  for (const std::string& needed : run.folders.needed) {
    for (const std::string& left : {staging_name(needed), backup_name(needed)}) {
      if (run.listing.has_file(left)) delete_if_possible(run.files, join_path(run.folder, left));
    }
  }
  const std::vector<ManifestEntry> in_place = run.dropped_in_place();
  const std::vector<ManifestEntry> still_there = remove_stale_files(
      run.files, run.system.threads, run.folder, run.listing, in_place, run.names, run.folders.needed);
  const auto replaced = static_cast<std::size_t>(
      std::ranges::count_if(run.swapped, [&](const std::string& name) { return run.listing.has(name); }));
  run.counts = FileCounts{.unchanged = run.unchanged.size(),
                          .replaced = replaced,
                          .added = run.swapped.size() - replaced,
                          .removed = in_place.size() - still_there.size()};
  const std::vector<std::string> kept =
      remove_empty_folders(run.files, run.folder, run.listing, run.unneeded_folders());
  if (!folder_backups_gone) {
    // The manifest that the swap left names the folder, with what its backup holds, so that the
    // next run removes it; the file in its place is named once it is gone.
    run.system.log.note("ignored", "a folder of the installation stays under its backup name");
    return;
  }
  std::erase_if(run.own_folders, [&](const std::string& own) {
    return !contains_path(run.folders.needed, own) && !contains_path(kept, own);
  });
  const Manifest final_manifest =
      manifest_of(run.app.version, run.payload.entries, still_there, run.shortcut_name, run.folders_to_name());
  if (final_manifest != installed) {
    if (!commit_manifest(run.files, run.folder, render_manifest(final_manifest))) {
      run.system.log.note("ignored", "the manifest still names the files that could not be removed");
    }
  } else if (const std::string staging = staging_name(manifest_file_name); run.listing.has(staging)) {
    // No commit this time, so nothing else removes what an interrupted one left.
    delete_if_possible(run.files, join_path(run.folder, staging));
  }
}

// The version of a later installation that this setup must not replace, when the folder's
// manifest file names one, whether or not this setup can read the rest of it.
std::optional<std::string> newer_installed(const ManifestFile& old, const std::string& version) {
  auto installed = installed_version(old);
  if (installed && is_newer_installed(*installed, version)) return installed;
  return std::nullopt;
}

// What this run is to the installation whose manifest it uses, for the log.
std::string install_case(const std::optional<Manifest>& old, const std::string& version) {
  if (!old) return "first install of " + version;
  if (old->version == version) return "reinstall of " + version;
  return "update from " + old->version + " to " + version;
}

// A count as the log writes it, its digits in groups of three: 1,350.
std::string grouped(std::size_t count) {
  const std::string digits = std::to_string(count);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// The case, and for an install over an installation that got its files in place, what it did
// to them: "update from 2.3.1 to 2.3.2: 1,350 files unchanged, 150 replaced, 75 added, 75 removed".
std::string case_line(const std::optional<Manifest>& old, const std::string& version,
                      const std::optional<FileCounts>& counts) {
  std::string line = "case: " + install_case(old, version);
  if (old && counts) {
    line += ": " + grouped(counts->unchanged) + (counts->unchanged == 1 ? " file" : " files") + " unchanged, " +
            grouped(counts->replaced) + " replaced, " + grouped(counts->added) + " added, " + grouped(counts->removed) +
            " removed";
  }
  return line;
}

// The install once it goes ahead: the running program closed, the files placed, the
// installation registered and what the old version left removed.
Result<void, InstallError> install_files(InstallRun& run, Ui& ui, const PathTexts& texts,
                                         const NativePath& program_path) {
  WindowsApi& system = run.system;
  const std::optional<Manifest>& old_manifest = run.old_manifest;
  // The version of the installation found, when its manifest names one.
  const std::optional<std::string> installed =
      old_manifest && !old_manifest->version.empty() ? std::optional(old_manifest->version) : std::nullopt;
  system.progress.begin(run.texts.progress_line(installed),
                        work_plan(run.payload, run.listing, run.names, run.dropped.size(), run.leftovers.size()));

  const std::vector<NativePath> in_use = close_list(run.listing, run.folder, run.payload.entries, old_manifest);
  if (auto closed = close_running_program(system, ui, run.texts.closing_question, run.folder, in_use); !closed) {
    return std::unexpected(widen<InstallError>(closed.error()));
  }

  const auto created = create_folder_with_parents(system.files, run.folder);
  if (!created) return io_failure(created.error());

  const auto placed = place_files(run);
  if (!placed) {
    undo_failed_install(run, *created);
    InstallError error = placed.error();
    if (auto* held = std::get_if<FileInUse>(&error)) name_holders(system, run.folder, *held);
    return std::unexpected(std::move(error));
  }
  const auto registered = register_installation(run, texts, program_path, placed->first);
  // The shell takes its time to hear that associations changed (a dozen milliseconds under Wine,
  // every time), and the cleanup needs nothing of it.
  run_beside(
      system.threads, [&] { clean_up(run, placed->second); },
      [&] { system.shell.sh_change_notify(shcne_assocchanged, shcnf_idlist); });
  return registered;
}

}  // namespace

Result<ManifestFile, UnreadableManifest> read_manifest_patiently(FileRetry& files, const NativePath& folder) {
  auto read = files.while_held_elsewhere([&] { return read_manifest(files.files(), folder); });
  if (!read)
    return std::unexpected(UnreadableManifest{join_path(folder, manifest_file_name), IoError::os(read.error())});
  if (read->unused) files.log().write_line("manifest not used: " + read->unused->fault);
  return std::move(*read);
}

Result<void, InstallError> install(WindowsApi& system, Ui& ui, const InstallTexts& texts, const AppInfo& app,
                                   const Payload& payload) {
  const std::vector<PayloadEntry>& entries = payload.entries;
  if (entries.empty()) return std::unexpected(InstallError{NoPayload{}});
  // Everything that can be known before a change is checked before the first one.
  auto program = find_program(payload);
  if (!program) return std::unexpected(InstallError{program.error()});
  auto uninstaller = find_uninstaller(payload);
  if (!uninstaller) return std::unexpected(InstallError{uninstaller.error()});

  auto folder = install_folder(system.shell);
  if (!folder) return io_failure(folder.error());
  const NativePath program_path = join_path(*folder, program->name);
  auto paths = path_texts(*folder, program_path, join_path(*folder, uninstaller->name));
  if (!paths) return std::unexpected(paths.error());

  std::vector<std::string> names = entry_names(entries);
  switch (name_kind(system.files, *folder)) {
    case NameKind::File: return std::unexpected(InstallError{InstallFolderInTheWay{*folder, false}});
    case NameKind::Link: return std::unexpected(InstallError{InstallFolderInTheWay{*folder, true}});
    case NameKind::Missing:
    case NameKind::Folder: break;
  }
  auto listing = FolderListing::of(system.files, *folder);
  if (!listing) return io_failure(IoError::os(listing.error()));
  if (auto listed = listing->add_folders(system.files, *folder, folders_of(names)); !listed) {
    return io_failure(IoError::os(listed.error()));
  }
  // A manifest that a folder or a link stands in for is not read.
  std::vector<NativePath> leftovers;
  const std::string manifest_names[] = {std::string(manifest_file_name), staging_name(manifest_file_name)};
  if (auto checked = check_owned_names(system.files, *folder, *listing, manifest_names, {}, leftovers); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  FileRetry files(system.files, system.process, system.log, system.progress);
  auto old_file = read_manifest_patiently(files, *folder);
  if (!old_file) return std::unexpected(InstallError{std::move(old_file.error())});
  if (auto newer = newer_installed(*old_file, app.version)) {
    system.log.write_line("case: refused over " + *newer);
    return std::unexpected(InstallError{NewerInstalled{std::move(*newer)}});
  }
  // A manifest that cannot be used counts as none from here on.
  std::optional<Manifest> old_manifest = std::move(old_file->manifest);
  // A run refused once it read the old manifest still says which case it was.
  const auto refused = [&](InstallError error) {
    system.log.write_line(case_line(old_manifest, app.version, std::nullopt));
    return std::unexpected(std::move(error));
  };
  if (old_manifest) {
    if (auto listed = listing->add_folders(system.files, *folder, folders_of(*old_manifest)); !listed) {
      return refused(IoError::os(listed.error()));
    }
  }
  auto folders = survey_folders(*listing, *folder, names, old_manifest);
  if (!folders) return refused(std::move(folders.error()));
  const std::vector<std::string> displaced_folders = own_folders_at(*listing, names, old_manifest);
  std::vector<char> comparable = comparable_entries(*listing, entries, old_manifest);
  if (auto checked = check_owned_names(system.files, *folder, *listing, entry_file_names(names, comparable),
                                       own_folders_and_backups(displaced_folders, old_manifest), leftovers);
      !checked) {
    return refused(std::move(checked.error()));
  }
  std::vector<ManifestEntry> dropped =
      old_manifest ? dropped_entries(old_manifest->entries, names) : std::vector<ManifestEntry>{};
  std::erase_if(dropped, [&](const ManifestEntry& entry) { return contains_path(folders->needed, entry.name); });
  std::vector<std::string> own_folders = old_manifest ? old_manifest->folders : std::vector<std::string>{};
  InstallRun run{.system = system,
                 .files = files,
                 .texts = texts,
                 .app = app,
                 .payload = payload,
                 .folder = *folder,
                 .listing = std::move(*listing),
                 .old_manifest = std::move(old_manifest),
                 .names = std::move(names),
                 .comparable = std::move(comparable),
                 .dropped = std::move(dropped),
                 .leftovers = std::move(leftovers),
                 .shortcut_name = app.display_name + ".lnk",
                 .folders = std::move(*folders),
                 .own_folders = std::move(own_folders),
                 .displaced_folders = displaced_folders};
  const auto installed = install_files(run, ui, *paths, program_path);
  system.log.write_line(case_line(run.old_manifest, app.version, run.counts));
  return installed;
}

}  // namespace tessaro

#include "install/uninstall.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "files/deletion.h"
#include "files/file_retry.h"
#include "files/folder_listing.h"
#include "files/name_kind.h"
#include "files/same_path.h"
#include "files/staging_names.h"
#include "install/entry_folders.h"
#include "install/file_swap.h"
#include "install/install.h"
#include "install/moved_uninstallers.h"
#include "manifest/manifest.h"
#include "manifest/name_rules.h"
#include "places/known_folders.h"
#include "registration/registry_values.h"
#include "registration/uninstall_entry.h"
#include "registration/url_protocol.h"
#include "running/close_running_program.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/unicode_lower.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

using Step = Result<void, UninstallError>;

std::unexpected<UninstallError> io_failure(IoError error) { return std::unexpected(UninstallError{std::move(error)}); }

// Whether the uninstall entry that our install wrote under HKEY_CURRENT_USER names this folder
// and this program as its uninstaller. Only an install writes it, so a manifest planted beside
// some program cannot fake it, and it still holds after the per-user programs folder moved.
Result<bool, IoError> registered_as_uninstaller(RegistryApi& registry, const std::string& entry_key,
                                                const RunningUninstaller& self) {
  const auto folder_text = usable_path_text(self.folder);
  const auto self_text = usable_path_text(self.path);
  if (!folder_text || !self_text) return false;
  auto location = read_registration_string(registry, entry_key, "InstallLocation");
  if (!location) return std::unexpected(location.error());
  if (!*location || !install_location_matches(**location, *folder_text)) return false;
  auto command = read_registration_string(registry, entry_key, "UninstallString");
  if (!command) return std::unexpected(command.error());
  return *command && equal_ignoring_case(**command, "\"" + *self_text + "\" --uninstall");
}

// Only the installed uninstaller acts: it is the program that the manifest's uninstaller line
// names, and it runs in the per-user install folder, or in the folder that the uninstall entry
// of our install names with this program. Anything else is not ours to act on: a setup started
// with --uninstall in a downloads folder beside a file that happens to bear the manifest's
// name, a copy of the uninstaller, an install folder moved elsewhere.
Result<bool, IoError> runs_as_installed_uninstaller(WindowsApi& system, const std::string& entry_key,
                                                    const RunningUninstaller& self, const Manifest& manifest) {
  const bool named = std::ranges::any_of(manifest.entries, [&](const ManifestEntry& entry) {
    return entry.role == EntryRole::Uninstaller &&
           same_path(system.files, join_path(self.folder, entry.name), self.path);
  });
  if (!named) return false;
  // Not created when missing: the running program cannot be inside a folder that does not exist.
  auto programs = known_folder_path(system.shell, known_folder::user_program_files, 0);
  if (programs && same_path(system.files, self.folder, join_path(*programs, install_folder_name))) return true;
  auto registered = registered_as_uninstaller(system.registry, entry_key, self);
  if (registered && *registered) return true;
  if (!programs) return std::unexpected(programs.error());
  return registered;
}

Step check_origin(WindowsApi& system, const std::string& entry_key, const RunningUninstaller& self,
                  const Manifest& manifest) {
  const auto installed = runs_as_installed_uninstaller(system, entry_key, self, manifest);
  if (!installed) return io_failure(installed.error());
  if (!*installed) return std::unexpected(UninstallError{NoInstallation{}});
  return {};
}

// What one uninstall works with once the user agreed and the folder is listed.
struct UninstallRun {
  WindowsApi& system;
  FileRetry& files;
  const RunningUninstaller& self;  // the running uninstaller and the install folder it runs in
  const std::string& entry_key;    // the registry key of the application's uninstall entry
  const Manifest& manifest;
  FolderListing listing;  // the install folder as it was before anything was removed

  const NativePath& folder() const { return self.folder; }
};

// The program files, and their backup names: a running program can be renamed, and an
// interrupted update leaves it running from its backup name.
Step close_program(UninstallRun& run, Ui& ui, const std::string& question) {
  std::vector<NativePath> in_use;
  for (const ManifestEntry& entry : run.manifest.entries) {
    if (entry.role == EntryRole::Uninstaller) continue;
    for (const std::string& name : {entry.name, backup_name(entry.name)}) {
      if (run.listing.has_file(name)) in_use.push_back(join_path(run.folder(), name));
    }
  }
  if (auto closed = close_running_program(run.system, ui, question, run.folder(), in_use); !closed) {
    return std::unexpected(widen<UninstallError>(closed.error()));
  }
  return {};
}

// Deletes a file of the installation of the kind found at path, which may be missing. A folder
// or a link is not the installation's (it only ever makes files), so it stays with what it
// holds or points to.
Step remove_owned(FileRetry& files, NameKind kind, const NativePath& path) {
  if (const auto deleted = delete_patiently(files, path, kind); !deleted) {
    return std::unexpected(widen<UninstallError>(file_step_error(path, deleted.error())));
  }
  return {};
}

// The names under which an entry's file may stand: the staging and backup names that an
// interrupted install may have left, then its own.
std::array<std::string, 3> names_of(const ManifestEntry& entry) {
  return {staging_name(entry.name), backup_name(entry.name), entry.name};
}

// A file that the uninstall deletes, under one of its entry's names.
struct EntryFile {
  std::size_t entry;  // the entry's place in the manifest
  std::string name;
};

// The files of the entries that the listing shows, in manifest order; the running uninstaller
// itself stays until it moves away, and a link or a folder is left alone.
std::vector<EntryFile> files_to_delete(const UninstallRun& run, const ListedNames& names) {
  std::vector<EntryFile> doomed;
  for (std::size_t e = 0; e < run.manifest.entries.size(); ++e) {
    const ManifestEntry& entry = run.manifest.entries[e];
    for (std::string& name : names_of(entry)) {
      const NativePath path = join_path(run.folder(), name);
      const NameKind kind = names.listed_kind(name);
      if (kind == NameKind::Missing || left_alone(run.system.log, kind, path)) continue;
      const bool is_self = entry.role == EntryRole::Uninstaller && name == entry.name &&
                           same_path(run.system.files, path, run.self.path);
      if (!is_self) doomed.push_back(EntryFile{e, std::move(name)});
    }
  }
  return doomed;
}

// Deletes the entries' files, all or none: when one cannot go (a program that no check found
// still runs it or holds it), nothing is deleted, and the error names the file and, as far as
// they can be known, who holds it. A refusal of the mark for deletion that is not an error of
// the disk is a holder's: a running program's file refuses it with ERROR_ACCESS_DENIED.
Step remove_files(UninstallRun& run, ListedNames& names) {
  const std::vector<EntryFile> doomed = files_to_delete(run, names);
  std::vector<std::string> doomed_names;
  for (const EntryFile& file : doomed) doomed_names.push_back(file.name);
  if (auto deleted = delete_all_or_none(run.files, run.system.threads, names, doomed_names); !deleted) {
    const auto& [path, code] = deleted.error();
    UninstallError error = code == win32_error::access_denied ? UninstallError{FileInUse{path, {}}}
                                                              : widen<UninstallError>(file_step_error(path, code));
    if (auto* held = std::get_if<FileInUse>(&error)) name_holders(run.system, run.folder(), *held);
    return std::unexpected(std::move(error));
  }
  run.files.progress().steps_done(run.manifest.entries.size());
  return {};
}

// The installation's folders, deepest first, once their files are gone. A folder that still
// holds something is the user's to keep, with the folders around it, and so is a file or a
// link that took a folder's name; any other refusal ends the run before the manifest goes, so
// that a later run can finish the job.
Step remove_folders(UninstallRun& run) {
  for (const std::string& own : deepest_first(run.manifest.folders)) {
    const NativePath path = join_path(run.folder(), own);
    const auto removed = remove_folder_patiently(run.files, path, listed_folder_kind(run.listing, own));
    if (!removed) return io_failure(IoError::os(removed.error()));
  }
  return {};
}

Step remove_shortcut(UninstallRun& run) {
  if (!run.manifest.shortcut) return {};
  WindowsApi& system = run.system;
  auto programs = existing_known_folder_path(system.shell, known_folder::programs);
  if (!programs) return io_failure(programs.error());
  if (!*programs) {
    system.log.note("ignored", "the Start-menu programs folder is missing, so no shortcut is there");
    return {};
  }
  const NativePath shortcut = join_path(**programs, *run.manifest.shortcut);
  return remove_owned(run.files, name_kind(system.files, shortcut), shortcut);
}

// The URL protocol goes only when its command starts this installation's program.
Step remove_url_protocol(UninstallRun& run) {
  const std::vector<ManifestEntry>& entries = run.manifest.entries;
  const auto program = std::ranges::find(entries, EntryRole::Program, &ManifestEntry::role);
  if (program == entries.end()) return {};
  const auto program_text = usable_path_text(join_path(run.folder(), program->name));
  if (!program_text) return {};
  RegistryApi& registry = run.system.registry;
  auto command = read_registration_string(registry, url_command_key, "");
  if (!command) return io_failure(command.error());
  if (!*command || !url_command_names_program(**command, *program_text)) return {};
  if (auto deleted = delete_registry_tree(registry, url_scheme_key); !deleted) return io_failure(deleted.error());
  return {};
}

// The uninstall entry goes only when it names this folder.
Step remove_uninstall_entry(UninstallRun& run) {
  const auto folder_text = usable_path_text(run.folder());
  if (!folder_text) return {};
  RegistryApi& registry = run.system.registry;
  auto location = read_registration_string(registry, run.entry_key, "InstallLocation");
  if (!location) return io_failure(location.error());
  if (!*location || !install_location_matches(**location, *folder_text)) return {};
  if (auto deleted = delete_registry_tree(registry, run.entry_key); !deleted) return io_failure(deleted.error());
  return {};
}

// An install folder that is a link is not ours: neither it nor what it points to is touched,
// and only the shortcut and the registrations go.
Step remove_installation(UninstallRun& run, bool folder_is_ours) {
  WindowsApi& system = run.system;
  if (system.progress.cancel_requested()) return std::unexpected(UninstallError{Cancelled{}});
  // What is removed stays removed: from the first deletion on, a cancel counts no more.
  system.progress.pass_point_of_no_return();
  ListedNames names(system.files, run.folder(), run.listing);
  if (folder_is_ours) {
    if (auto removed = remove_files(run, names); !removed) return removed;
    if (auto removed = remove_folders(run); !removed) return removed;
  }
  if (auto removed = remove_shortcut(run); !removed) return removed;
  if (auto removed = remove_url_protocol(run); !removed) return removed;
  if (auto removed = remove_uninstall_entry(run); !removed) return removed;
  system.shell.sh_change_notify(shcne_assocchanged, shcnf_idlist);
  if (!folder_is_ours) return {};
  // The manifest goes last, so that a run that stopped early can be started again; a commit
  // that an install did not finish may have left its staging file.
  for (const std::string& name : {staging_name(manifest_file_name), std::string(manifest_file_name)}) {
    if (auto removed = remove_owned(run.files, names.kind(name), join_path(run.folder(), name)); !removed) {
      return removed;
    }
  }
  return {};
}

// A running executable cannot be deleted, but it can be renamed out of the folder. Whether it
// went: without a temporary folder, or when the rename fails (the temporary folder on another
// volume), it stays, and with it the folder. A moved file keeps its read-only attribute, which
// a later uninstall with the same process id clears on the one it replaces.
bool move_self_away(UninstallRun& run, const std::optional<NativePath>& temp) {
  WindowsApi& system = run.system;
  if (!temp) {
    system.log.note("ignored", "no temporary folder: the uninstaller and its folder stay");
    return false;
  }
  const NativePath target = join_path(*temp, moved_uninstaller_name(system.process.current_process_id()));
  if (!run.files.move_file_replace(run.self.path, target)) {
    system.log.note("ignored", "the uninstaller stays in its folder");
    return false;
  }
  system.log.write_line("the uninstaller's moved copy is " + from_wide_lossy(target));
  return true;
}

}  // namespace

std::optional<NativePath> user_data_folder(ProcessApi& process) {
  const auto local_app_data = process.environment_variable(WideString(u"LOCALAPPDATA"));
  if (!local_app_data) return std::nullopt;
  return join_path(*local_app_data, "tessaro");
}

std::string user_data_text(ProcessApi& process) {
  const auto folder = user_data_folder(process);
  return folder ? from_wide_lossy(*folder) : std::string();
}

Result<void, UninstallError> uninstall(WindowsApi& system, Ui& ui, const UninstallTexts& texts, const AppInfo& app,
                                       const RunningUninstaller& self) {
  const std::string entry_key = uninstall_entry_key_path(app.id);
  const std::optional<NativePath> temp = temp_folder(system.process);
  FileRetry files(system.files, system.process, system.log, system.progress);
  const auto read = read_manifest_patiently(files, self.folder);
  if (!read) return std::unexpected(UninstallError{read.error()});
  const std::optional<Manifest>& manifest = read->manifest;
  if (!manifest) return std::unexpected(UninstallError{NoInstallation{}});
  system.log.write_line("case: uninstall of " + manifest->version);
  if (auto ours = check_origin(system, entry_key, self, *manifest); !ours) return ours;
  if (!ui.confirm(texts.confirm_question)) return std::unexpected(UninstallError{Cancelled{}});
  system.progress.begin(texts.progress_line, {.steps = manifest->entries.size()});
  auto listing = FolderListing::of(system.files, self.folder);
  if (!listing) return io_failure(IoError::os(listing.error()));
  if (auto listed = listing->add_folders(system.files, self.folder, folders_of(*manifest)); !listed) {
    return io_failure(IoError::os(listed.error()));
  }
  UninstallRun run{.system = system,
                   .files = files,
                   .self = self,
                   .entry_key = entry_key,
                   .manifest = *manifest,
                   .listing = std::move(*listing)};
  if (auto closed = close_program(run, ui, texts.closing_question); !closed) return closed;
  const bool folder_is_ours = name_kind(system.files, self.folder) != NameKind::Link;
  if (!folder_is_ours) system.log.note("left alone", "the install folder is a link");
  if (auto removed = remove_installation(run, folder_is_ours); !removed) return removed;
  if (!folder_is_ours) return {};
  // Removing the folder only succeeds when it is empty: files the manifest does not name stay,
  // and so does a folder that still holds the uninstaller.
  if (move_self_away(run, temp)) {
    if (const auto removed = system.files.remove_directory(to_wide(self.folder)); !removed) {
      const std::string folder = from_wide_lossy(self.folder);
      if (removed.error() == win32_error::dir_not_empty) {
        system.log.note("kept", folder + " holds files that are not the installation's");
      } else {
        system.log.note("ignored", folder + " stays");
      }
    }
  }
  if (temp) remove_moved_uninstallers(system, *temp);
  return {};
}

}  // namespace tessaro

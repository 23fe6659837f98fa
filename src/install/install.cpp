#include "install/install.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "install/file_swap.h"
#include "manifest/name_rules.h"
#include "manifest/manifest.h"
#include "messages/catalogue.h"
#include "payload/stage_payload.h"
#include "running/close_running_program.h"
#include "version/version.h"
#include "windows/known_folders.h"
#include "windows/native_path.h"
#include "windows/registry.h"
#include "windows/shortcut.h"
#include "windows/uninstall_entry.h"
#include "windows/url_protocol.h"
#include "windows/wide_text.h"

namespace tessaro {
namespace {

std::unexpected<InstallError> io_failure(IoError error) { return std::unexpected(InstallError{std::move(error)}); }

// The files that a running program may hold: those of the payload's names, then those of the
// old manifest's, each once. Every path is the folder joined with one plain name, so equal
// components are equal texts; names that differ in letter case stay two members.
std::vector<NativePath> close_list(FileSystemApi& files, const NativePath& folder, const std::vector<PayloadEntry>& entries,
                                   const std::optional<Manifest>& old_manifest) {
  std::vector<NativePath> list;
  const auto consider = [&](std::string_view name) {
    NativePath path = join_path(folder, name);
    if (std::ranges::find(list, path) == list.end() && is_existing_file(files, path)) list.push_back(std::move(path));
  };
  for (const PayloadEntry& entry : entries) consider(entry.name);
  if (old_manifest) {
    for (const ManifestEntry& entry : old_manifest->entries) consider(entry.name);
  }
  return list;
}

// CreateDirectoryW one level at a time, parents first; a folder that exists is fine.
std::expected<void, IoError> create_folder_with_parents(FileSystemApi& files, const NativePath& folder) {
  auto created = files.create_directory(to_wide(folder));
  if (!created && created.error() == win32_error::path_not_found) {
    const auto parent = parent_folder(folder);
    if (parent && *parent != folder) {
      if (auto made = create_folder_with_parents(files, *parent); !made) return made;
      created = files.create_directory(to_wide(folder));
    }
  }
  if (created || created.error() == win32_error::already_exists) return {};
  return std::unexpected(IoError::os(created.error()));
}

std::vector<std::string> entry_names(const std::vector<PayloadEntry>& entries) {
  std::vector<std::string> names;
  for (const PayloadEntry& entry : entries) names.emplace_back(entry.name);
  return names;
}

Manifest new_manifest(const AppInfo& app, const std::vector<PayloadEntry>& entries, const std::string& shortcut) {
  Manifest manifest{app.version, {}, shortcut};
  for (const PayloadEntry& entry : entries) manifest.entries.push_back(ManifestEntry{std::string(entry.name), entry.role});
  return manifest;
}

struct PathTexts {
  std::string folder;
  std::string program;
  std::string uninstaller;
};

std::expected<PathTexts, InstallError> path_texts(const NativePath& folder, const NativePath& program,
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

std::expected<void, IoError> register_url_protocol(RegistryApi& registry, const AppInfo& app,
                                                   const std::string& program_text) {
  if (auto deleted = delete_registry_tree(registry, url_scheme_key); !deleted) return deleted;
  for (const RegistryKeyWrite& key : url_protocol_keys(program_text, app.display_name)) {
    if (auto written = write_registry_key(registry, key); !written) return written;
  }
  return {};
}

std::expected<void, IoError> register_uninstall_entry(RegistryApi& registry, const AppInfo& app, const PathTexts& texts,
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

}  // namespace

bool is_existing_file(FileSystemApi& files, const NativePath& path) {
  const auto metadata = files.query_metadata(to_wide(path));
  return metadata && !metadata->is_directory;
}

std::expected<void, InstallError> install(WindowsApi& system, Ui& ui, Lang lang, const AppInfo& app,
                                          const Payload& payload) {
  const std::vector<PayloadEntry>& entries = payload.entries;
  if (entries.empty()) return std::unexpected(InstallError{NoPayload{}});

  auto folder = install_folder(system.shell);
  if (!folder) return io_failure(folder.error());

  const std::optional<Manifest> old_manifest = read_manifest(system.files, *folder);
  if (old_manifest && is_newer_installed(old_manifest->version, app.version)) {
    return std::unexpected(InstallError{NewerInstalled{old_manifest->version}});
  }

  const std::vector<NativePath> in_use = close_list(system.files, *folder, entries, old_manifest);
  if (auto closed = close_running_program(system, ui, lang, in_use); !closed) return std::unexpected(closed.error());

  if (auto made = create_folder_with_parents(system.files, *folder); !made) return io_failure(made.error());
  const auto staged = stage_payload(system.files, *folder, payload);
  if (!staged) return std::unexpected(staged.error());
  const std::uint64_t total_size = *staged;

  const std::vector<std::string> names = entry_names(entries);
  if (auto swapped = swap_in(system.files, *folder, names); !swapped) {
    discard_staged(system.files, *folder, names);
    return io_failure(swapped.error());
  }

  auto program = find_program(payload);
  if (!program) return std::unexpected(InstallError{program.error()});
  auto uninstaller = find_uninstaller(payload);
  if (!uninstaller) return std::unexpected(InstallError{uninstaller.error()});
  const NativePath program_path = join_path(*folder, program->name);
  const NativePath uninstaller_path = join_path(*folder, uninstaller->name);

  const std::string shortcut_name = app.display_name + ".lnk";
  const Manifest manifest = new_manifest(app, entries, shortcut_name);
  if (auto committed = commit_manifest(system.files, *folder, render_manifest(manifest)); !committed) {
    return io_failure(committed.error());
  }

  auto texts = path_texts(*folder, program_path, uninstaller_path);
  if (!texts) return std::unexpected(texts.error());

  if (auto registered = register_url_protocol(system.registry, app, texts->program); !registered) {
    return io_failure(registered.error());
  }
  if (auto registered = register_uninstall_entry(system.registry, app, *texts, total_size); !registered) {
    return io_failure(registered.error());
  }

  auto programs = known_folder_path(system.shell, known_folder::programs, kf_flag_create);
  if (!programs) return io_failure(programs.error());
  if (old_manifest && old_manifest->shortcut && *old_manifest->shortcut != shortcut_name) {
    (void)system.files.delete_file(to_wide(join_path(*programs, *old_manifest->shortcut)));  // best effort
  }
  const ShortcutSpec shortcut{
      .target = program_path,
      .description = message(lang, "desktop_entry.comment"),
      .app_user_model_id = app.id,
  };
  if (auto created = create_shortcut(system.com, join_path(*programs, shortcut_name), shortcut); !created) {
    return io_failure(created.error());
  }

  system.shell.sh_change_notify(shcne_assocchanged, shcnf_idlist);
  remove_backups(system.files, *folder, names);
  if (old_manifest) remove_stale_files(system.files, *folder, old_manifest->entries, names);
  return {};
}

}  // namespace tessaro

#include "setup_world.h"

#include <map>
#include <mutex>

#include "driver/run_setup.h"
#include "text/native_path.h"

namespace tessaro::test {

NativePath installed(std::string_view name) { return join_path(install_dir, name); }
NativePath shortcut_path(std::string_view name) { return join_path(programs_dir, name); }

std::vector<PayloadFile> release_files(std::string_view tag) {
  const auto file_of = [&](std::uint8_t role, std::string name) {
    return PayloadFile{role, name, name + " " + std::string(tag)};
  };
  return {file_of(program_role, "tessaro-desktop.exe"), file_of(file_role, "lib.dll"),
          file_of(file_role, "THIRD-PARTY-NOTICES.txt"), file_of(uninstaller_role, "uninstall.exe")};
}

std::vector<PayloadFile> nested_release_files(std::string_view tag) {
  const auto file_of = [&](std::uint8_t role, std::string name) {
    return PayloadFile{role, name, name + " " + std::string(tag)};
  };
  return {file_of(program_role, "tessaro-desktop.exe"), file_of(file_role, "plugins/sftp-plugin.dll"),
          file_of(file_role, "plugins/x64/agent.dll"),  file_of(file_role, "plugins/de.pak"),
          file_of(file_role, "locales/en.pak"),         file_of(file_role, "resources/icons/app.ico"),
          file_of(file_role, "themes/dark.css"),        file_of(uninstaller_role, "uninstall.exe")};
}

std::vector<PayloadFile> older_nested_release_files() {
  const auto file_of = [&](std::uint8_t role, std::string name) { return PayloadFile{role, name, name + " old"}; };
  return {file_of(program_role, "tessaro-desktop.exe"), file_of(file_role, "plugins/sftp-plugin.dll"),
          file_of(file_role, "plugins/x64/agent.dll"),  file_of(file_role, "locales/de.pak"),
          file_of(file_role, "locales/en.pak"),         file_of(file_role, "Resources/icons/app.ico"),
          file_of(file_role, "legacy/old.bin"),         file_of(uninstaller_role, "uninstall.exe")};
}

std::vector<std::string> older_nested_folders() {
  return {"plugins", "plugins/x64", "locales", "Resources", "Resources/icons", "legacy"};
}

std::vector<PayloadFile> shipped_release_files(std::string_view tag) {
  const auto file_of = [&](std::uint8_t role, std::string name) {
    return PayloadFile{role, name, name + " " + std::string(tag)};
  };
  return {file_of(program_role, "tessaro-desktop.exe"),
          file_of(file_role, "libstdc++-6.dll"),
          file_of(file_role, "THIRD-PARTY NOTICES.txt"),
          file_of(file_role, "icons/icon@2x.png"),
          file_of(file_role,
                  "share/locale/fr/donn\xC3\xA9"
                  "es.txt"),
          file_of(file_role, ".config/\xCF\x83\xCE\xB1\xCF\x82\xF0\x9D\x84\x9E.ini"),  // σας𝄞.ini
          file_of(file_role, "\xE8\xA8\xAD\xE5\xAE\x9A/a+b (1).txt"),                  // 設定/a+b (1).txt
          file_of(uninstaller_role, "uninstall.exe")};
}

std::vector<PayloadFile> older_shipped_release_files() {
  const auto file_of = [&](std::uint8_t role, std::string name) { return PayloadFile{role, name, name + " old"}; };
  return {file_of(program_role, "tessaro-desktop.exe"),
          file_of(file_role, "libstdc++-6.dll"),
          file_of(file_role, "THIRD-PARTY NOTICES.txt"),
          file_of(file_role, "licenses/gcc-runtime/libstdc++ NOTICE.txt"),
          file_of(file_role,
                  "share/locale/fr/DONN\xC3\x89"
                  "ES.TXT"),
          file_of(file_role, ".config/\xCE\xA3\xCE\x91\xCE\xA3\xF0\x9D\x84\x9E.ini"),  // ΣΑΣ𝄞.ini
          file_of(uninstaller_role, "uninstall.exe")};
}

std::vector<std::string> older_shipped_folders() {
  return {"licenses", "licenses/gcc-runtime", "share", "share/locale", "share/locale/fr", ".config"};
}

std::vector<PayloadFile> docs_as_file(std::string_view tag) {
  std::vector<PayloadFile> files = release_files(tag);
  files.insert(files.begin() + 1, PayloadFile{file_role, "docs", "docs " + std::string(tag)});
  return files;
}

std::vector<PayloadFile> docs_as_folder(std::string_view tag) {
  std::vector<PayloadFile> files = release_files(tag);
  files.insert(files.begin() + 1, {PayloadFile{file_role, "docs/readme.txt", "readme " + std::string(tag)},
                                   PayloadFile{file_role, "docs/guide/start.txt", "start " + std::string(tag)}});
  return files;
}

std::vector<std::string> docs_as_folder_folders() { return {"docs", "docs/guide"}; }

namespace {

Bytes packed_payload(const std::vector<PayloadFile>& files) {
  std::vector<EntryBytes> entries;
  // The program is packed in segments of a few bytes, as the packer packs a large one, so every
  // run also stages a segmented entry on several threads.
  for (const PayloadFile& file : files) {
    entries.push_back(file.role == program_role ? segmented_entry(file.role, file.name, file.content, 8)
                                                : entry(file.role, file.name, file.content));
  }
  return container(entries);
}

}  // namespace

// Packing deflates every entry, which costs more than most of the runs that install the
// payload; the fault sweeps install the same few payloads thousands of times, so each set of
// files is packed once.
Bytes payload_of(const std::vector<PayloadFile>& files) {
  static std::mutex mutex;
  static std::map<std::vector<PayloadFile>, Bytes> packed;
  const std::lock_guard lock(mutex);
  auto [place, is_new] = packed.try_emplace(files);
  if (is_new) place->second = packed_payload(files);
  return place->second;
}

std::vector<StoredEntry> stored_entries(const std::vector<PayloadFile>& files) {
  std::vector<StoredEntry> entries;
  for (const PayloadFile& file : files) {
    entries.push_back(stored_entry(file.name, *role_from_byte(file.role), file.content));
  }
  return entries;
}

std::string manifest_for(std::string_view version, const std::vector<PayloadFile>& files,
                         std::optional<std::string> shortcut, const std::vector<std::string>& folders) {
  std::string text = manifest_comment + "version " + std::string(version) + "\n";
  for (const PayloadFile& file : files) {
    const char* key = file.role == program_role ? "program" : file.role == file_role ? "file" : "uninstaller";
    text += std::string(key) + " " + file.name + "\n";
  }
  for (const std::string& folder : folders) text += "folder " + folder + "\n";
  if (shortcut) text += "shortcut " + *shortcut + "\n";
  return text;
}

void plant_installation(sim::SimulatedWindows& world, std::string_view manifest_text,
                        const std::vector<PayloadFile>& files) {
  for (const PayloadFile& file : files) world.files.add_file(installed(file.name), file.content);
  world.files.add_file(installed("tessaro-install.txt"), manifest_text);
}

void client_running_for_good(sim::SimulatedWindows& world) {
  const std::size_t app = world.restart_manager.applications.size();
  world.restart_manager.applications.push_back({u"Tessaro", {installed("tessaro-desktop.exe")}, std::nullopt, false});
  world.process.processes.push_back(
      {sim::SimulatedRestartManager::process_of(app).process_id, installed("tessaro-desktop.exe"), 1, std::nullopt});
}

void other_program_holding(sim::SimulatedWindows& world, const char16_t* name, std::string_view file) {
  world.restart_manager.applications.push_back({name, {installed(file)}, std::nullopt, false});
}

int run(sim::SimulatedWindows& world, const Request& request, const Bytes& payload) {
  return static_cast<int>(run_setup(world.api(), request, payload));
}

int quiet_install(sim::SimulatedWindows& world, const std::vector<PayloadFile>& files) {
  world.process.module_path = setup_path;
  return run(world, Install{.quiet = true, .launch = false}, payload_of(files));
}

int quiet_uninstall(sim::SimulatedWindows& world) {
  world.process.module_path = installed("uninstall.exe");
  return run(world, tessaro::Uninstall{.quiet = true}, Bytes{});
}

void install_then_start_uninstaller(sim::SimulatedWindows& world, const Bytes& payload) {
  run(world, Install{.quiet = true, .launch = false}, payload);
  world.process.module_path = installed("uninstall.exe");
}

std::vector<std::string> stderr_lines(const sim::SimulatedWindows& world) {
  std::vector<std::string> lines;
  const std::string& text = world.process.standard_error();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace tessaro::test

#include "log/logging_windows.h"

#include <cstdio>
#include <string_view>

#include "messages/reason_text.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

std::string text(const WideString& units) { return from_wide_lossy(units.view()); }

// The system's text of a code, then the code as given: "Access is denied. (error 5)".
std::string code_with_text(ProcessApi& texts, std::uint32_t code, const std::string& shown) {
  const auto found = system_text(texts, code);
  if (!found) return shown + " (no text: " + found.error() + ")";
  return *found + " (" + shown + ")";
}

std::string known_folder_name(const Guid& id) {
  if (id == known_folder::user_program_files) return "FOLDERID_UserProgramFiles";
  if (id == known_folder::programs) return "FOLDERID_Programs";
  char braced[39];
  std::snprintf(braced, sizeof braced, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.data1, id.data2,
                id.data3, id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6],
                id.data4[7]);
  return braced;
}

// The data of a value as a reader of the log wants to see it.
std::string value_text(std::uint32_t type, std::span<const std::byte> data) {
  if (type == registry_type::sz) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
      units.push_back(
          static_cast<char16_t>(std::to_integer<unsigned>(data[i]) | (std::to_integer<unsigned>(data[i + 1]) << 8)));
    }
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    return "\"" + from_wide_lossy(units) + "\"";
  }
  if (type == registry_type::dword && data.size() == 4) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(data[i]) << (8 * i);
    return std::to_string(value);
  }
  return std::to_string(data.size()) + " bytes of type " + std::to_string(type);
}

std::string hkcu(const WideString& key) { return "HKCU\\" + text(key); }

// --- the shell-link objects, each released together with what it wraps ---

class LoggingPersistFile final : public PersistFileObject {
 public:
  LoggingPersistFile(PersistFileObject& inner, CallLog& log) : inner_(inner), log_(log) {}
  HResult save(const WideString& path, bool remember) override {
    return log_.change(inner_.save(path, remember), "save the shortcut " + text(path));
  }
  HResult load(const WideString& path) override {
    return log_.failure(inner_.load(path), "read the saved shortcut " + text(path));
  }
  void release() override {
    inner_.release();
    delete this;
  }

 private:
  PersistFileObject& inner_;
  CallLog& log_;
};

class LoggingPropertyStore final : public PropertyStoreObject {
 public:
  LoggingPropertyStore(PropertyStoreObject& inner, CallLog& log) : inner_(inner), log_(log) {}
  HResult set_string_value(const PropertyKey& key, const WideString& value) override {
    return log_.failure(inner_.set_string_value(key, value), "set the shortcut's property to " + text(value));
  }
  HResult commit() override { return log_.failure(inner_.commit(), "commit the shortcut's properties"); }
  void release() override {
    inner_.release();
    delete this;
  }

 private:
  PropertyStoreObject& inner_;
  CallLog& log_;
};

// The object that a query handed out, wrapped; a null one stays null.
template <class Wrapper, class Interface>
HResult wrapped(CallLog& log, HResult result, Interface* inner, Interface** out) {
  *out = inner == nullptr ? nullptr : new Wrapper(*inner, log);
  return result;
}

class LoggingShellLink final : public ShellLinkObject {
 public:
  LoggingShellLink(ShellLinkObject& inner, CallLog& log) : inner_(inner), log_(log) {}
  HResult set_path(const WideString& target) override {
    return log_.failure(inner_.set_path(target), "set the shortcut's target " + text(target));
  }
  HResult set_description(const WideString& description) override {
    return log_.failure(inner_.set_description(description), "set the shortcut's description");
  }
  HResult get_path(NativePath& target) override {
    return log_.failure(inner_.get_path(target), "read the shortcut's target");
  }
  HResult query_property_store(PropertyStoreObject** store) override {
    PropertyStoreObject* inner = nullptr;
    const HResult result = log_.failure(inner_.query_property_store(&inner), "ask for IPropertyStore");
    return wrapped<LoggingPropertyStore>(log_, result, inner, store);
  }
  HResult query_persist_file(PersistFileObject** file) override {
    PersistFileObject* inner = nullptr;
    const HResult result = log_.failure(inner_.query_persist_file(&inner), "ask for IPersistFile");
    return wrapped<LoggingPersistFile>(log_, result, inner, file);
  }
  void release() override {
    inner_.release();
    delete this;
  }

 private:
  ShellLinkObject& inner_;
  CallLog& log_;
};

}  // namespace

std::string logged_code(std::uint32_t code) {
  if ((code & 0x80000000u) == 0) return "error " + std::to_string(code);
  char hex[11];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  return hex;
}

// --- the lines ---

void CallLog::absent(std::string_view what) { log_.write_line("absent: " + std::string(what)); }

void CallLog::failed(std::string_view what, Win32Code code) {
  log_.write_line("failed: " + std::string(what) + ": " + code_with_text(texts_, code, logged_code(code)));
}

void CallLog::failed(std::string_view what, HResult result) {
  const auto code = static_cast<std::uint32_t>(result);
  log_.write_line("failed: " + std::string(what) + ": " + code_with_text(texts_, code, logged_code(code)));
}

HResult CallLog::failure(HResult result, std::string_view what) {
  if (tessaro::failed(result)) failed(what, result);
  return result;
}

HResult CallLog::change(HResult result, std::string_view what) {
  if (!tessaro::failed(result)) done(what);
  return failure(result, what);
}

// --- files ---

std::string LoggingFileSystem::path_of(FileHandle file) const {
  const std::lock_guard lock(open_mutex_);
  const auto found = open_.find(file);
  return found == open_.end() ? std::string("an unknown file") : found->second;
}

Win32Result<FileHandle> LoggingFileSystem::create_file(const WideString& path, std::uint32_t access,
                                                       std::uint32_t share, std::uint32_t disposition) {
  auto file = ForwardingFileSystem::create_file(path, access, share, disposition);
  file = disposition == file_disposition::create_new ? log_.change(std::move(file), "create the file " + text(path))
                                                     : log_.lookup(std::move(file), "open the file " + text(path));
  if (file) {
    const std::lock_guard lock(open_mutex_);
    open_[*file] = text(path);
  }
  return file;
}

Win32Result<std::size_t> LoggingFileSystem::write_file(FileHandle file, std::span<const std::byte> bytes) {
  return log_.failure(ForwardingFileSystem::write_file(file, bytes), "write to " + path_of(file));
}

Win32Result<std::size_t> LoggingFileSystem::read_file(FileHandle file, std::span<std::byte> buffer) {
  return log_.failure(ForwardingFileSystem::read_file(file, buffer), "read from " + path_of(file));
}

Win32Result<> LoggingFileSystem::flush_file_buffers(FileHandle file) {
  return log_.failure(ForwardingFileSystem::flush_file_buffers(file), "flush " + path_of(file));
}

void LoggingFileSystem::close_file(FileHandle file) {
  {
    const std::lock_guard lock(open_mutex_);
    open_.erase(file);
  }
  ForwardingFileSystem::close_file(file);
}

Win32Result<> LoggingFileSystem::delete_file(const WideString& path) {
  return log_.removal(ForwardingFileSystem::delete_file(path), "delete the file " + text(path));
}

Win32Result<> LoggingFileSystem::move_file_replace(const WideString& from, const WideString& to) {
  return log_.move(ForwardingFileSystem::move_file_replace(from, to),
                   "move " + text(from) + " to " + text(to) + ", replacing what is there");
}

Win32Result<> LoggingFileSystem::move_file(const WideString& from, const WideString& to) {
  return log_.move(ForwardingFileSystem::move_file(from, to), "move " + text(from) + " to " + text(to));
}

Win32Result<std::vector<FolderEntry>> LoggingFileSystem::list_folder(const WideString& folder) {
  return log_.lookup(ForwardingFileSystem::list_folder(folder), "list the folder " + text(folder));
}

Win32Result<FileMetadata> LoggingFileSystem::query_metadata(const WideString& path) {
  return log_.lookup(ForwardingFileSystem::query_metadata(path), "look at " + text(path));
}

Win32Result<std::uint32_t> LoggingFileSystem::get_file_attributes(const WideString& path) {
  return log_.lookup(ForwardingFileSystem::get_file_attributes(path), "read the attributes of " + text(path));
}

Win32Result<> LoggingFileSystem::set_file_attributes(const WideString& path, std::uint32_t attributes) {
  return log_.change(ForwardingFileSystem::set_file_attributes(path, attributes),
                     "set the attributes of " + text(path) + " to " + std::to_string(attributes));
}

Win32Result<> LoggingFileSystem::create_directory(const WideString& path) {
  return log_.creation(ForwardingFileSystem::create_directory(path), "create the folder " + text(path));
}

Win32Result<> LoggingFileSystem::remove_directory(const WideString& path) {
  return log_.folder_removal(ForwardingFileSystem::remove_directory(path), "remove the folder " + text(path));
}

Win32Result<NativePath> LoggingFileSystem::final_path_name(const WideString& path) {
  return log_.lookup(ForwardingFileSystem::final_path_name(path), "find the final path of " + text(path));
}

Win32Result<NativePath> LoggingFileSystem::final_path_of(FileHandle file) {
  return log_.failure(ForwardingFileSystem::final_path_of(file), "find the final path of " + path_of(file));
}

// The file goes when its handle closes, unless the mark is taken back, which is logged too.
Win32Result<std::optional<FileHandle>> LoggingFileSystem::open_marked_for_deletion(
    const WideString& path, const std::function<bool(const NativePath&)>& keep) {
  const std::string what = "delete the file " + text(path);
  auto marked = ForwardingFileSystem::open_marked_for_deletion(path, keep);
  if (!marked) return log_.lookup(std::move(marked), what);
  if (*marked) {
    log_.done(what);
    const std::lock_guard lock(open_mutex_);
    open_[**marked] = text(path);
  }
  return marked;
}

Win32Result<> LoggingFileSystem::set_delete_on_close(FileHandle file, bool remove) {
  return log_.change(ForwardingFileSystem::set_delete_on_close(file, remove),
                     (remove ? "delete the file " : "keep the file after all: ") + path_of(file));
}

// --- registry ---

Win32Result<RegistryKey> LoggingRegistry::reg_create_key(const WideString& key) {
  auto opened = log_.change(ForwardingRegistry::reg_create_key(key), "create the key " + hkcu(key));
  if (opened) open_[*opened] = hkcu(key);
  return opened;
}

Win32Result<> LoggingRegistry::reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                                             std::span<const std::byte> data) {
  const auto found = open_.find(key);
  const std::string value = (found == open_.end() ? std::string("an unknown key") : found->second) + "\\" +
                            (name.view().empty() ? std::string("(default)") : text(name));
  return log_.change(ForwardingRegistry::reg_set_value(key, name, type, data),
                     "set the value " + value + " = " + value_text(type, data));
}

void LoggingRegistry::reg_close_key(RegistryKey key) {
  open_.erase(key);
  ForwardingRegistry::reg_close_key(key);
}

Win32Result<> LoggingRegistry::reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                                             std::optional<std::span<std::byte>> buffer, std::uint32_t& size) {
  auto read = ForwardingRegistry::reg_get_value(key, name, flags, buffer, size);
  // ERROR_MORE_DATA is how the size of a value is learned, not a failure.
  if (!read && read.error() == win32_error::more_data) return read;
  return log_.lookup(std::move(read), "read the value " + hkcu(key) + "\\" + text(name));
}

Win32Result<> LoggingRegistry::reg_delete_tree(const WideString& key) {
  return log_.removal(ForwardingRegistry::reg_delete_tree(key), "delete the key " + hkcu(key) + " with its subkeys");
}

// --- shell ---

HResult LoggingShell::sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) {
  const std::string name = known_folder_name(id);
  const HResult result = log_.failure(ForwardingShell::sh_get_known_folder_path(id, flags, path), "find " + name);
  if (!failed(result) && *path != nullptr) {
    const std::string created = (flags & kf_flag_create) != 0 ? " (created when missing)" : "";
    log_.done(name + " is " + from_wide_lossy(*path) + created);
  }
  return result;
}

void LoggingShell::sh_change_notify(std::int32_t event, std::uint32_t flags) {
  log_.done("tell the shell that file associations changed");
  ForwardingShell::sh_change_notify(event, flags);
}

// --- COM ---

HResult LoggingCom::co_initialize_ex(std::uint32_t flags) {
  return log_.failure(ForwardingCom::co_initialize_ex(flags), "initialise COM");
}

HResult LoggingCom::co_create_shell_link(ShellLinkObject** link) {
  ShellLinkObject* inner = nullptr;
  const HResult result = log_.failure(ForwardingCom::co_create_shell_link(&inner), "create a shell link");
  return wrapped<LoggingShellLink>(log_, result, inner, link);
}

// --- Restart Manager ---

Win32Result<> LoggingRestartManager::rm_start_session(std::uint32_t& session,
                                                      std::span<char16_t, rm_session_key_units> key) {
  return log_.failure(ForwardingRestartManager::rm_start_session(session, key), "start a Restart Manager session");
}

Win32Result<> LoggingRestartManager::rm_register_resources(std::uint32_t session, std::span<const WideString> files,
                                                           std::span<const RmUniqueProcess> processes) {
  return log_.failure(ForwardingRestartManager::rm_register_resources(session, files, processes),
                      "register " + std::to_string(files.size()) + " files and " + std::to_string(processes.size()) +
                          " processes with the Restart Manager");
}

Win32Result<> LoggingRestartManager::rm_get_list(std::uint32_t session, std::uint32_t& needed, std::uint32_t& count,
                                                 std::span<RmProcessInfo> apps, std::uint32_t& reboot_reasons) {
  auto listed = ForwardingRestartManager::rm_get_list(session, needed, count, apps, reboot_reasons);
  // ERROR_MORE_DATA asks for a larger array: part of the exchange, not a failure.
  if (!listed && listed.error() == win32_error::more_data) return listed;
  return log_.failure(std::move(listed), "list the programs that hold the files");
}

void LoggingRestartManager::rm_shutdown(std::uint32_t session) {
  log_.done("ask the programs of Restart Manager session " + std::to_string(session) + " to shut down");
  ForwardingRestartManager::rm_shutdown(session);
}

// --- process ---

Win32Result<std::vector<std::u16string>> LoggingProcess::command_line_arguments() {
  return log_.failure(ForwardingProcess::command_line_arguments(), "read the command line");
}

Win32Result<std::size_t> LoggingProcess::write_standard(StdHandle handle, std::span<const std::byte> bytes) {
  return log_.failure(ForwardingProcess::write_standard(handle, bytes), "write to a standard stream");
}

bool LoggingProcess::get_user_preferred_ui_languages(std::uint32_t flags, std::uint32_t& count,
                                                     std::optional<std::span<char16_t>> buffer, std::uint32_t& size) {
  const bool read = ForwardingProcess::get_user_preferred_ui_languages(flags, count, buffer, size);
  if (!read) log_.done("failed: read the preferred UI languages");
  return read;
}

MutexResult LoggingProcess::create_mutex(const WideString& name) {
  const MutexResult result = ForwardingProcess::create_mutex(name);
  if (!result.handle) {
    log_.failed("take the lock " + text(name), result.last_error);
  } else if (result.last_error == win32_error::already_exists) {
    log_.done("the lock " + text(name) + " is held by another setup");
  } else {
    log_.done("take the lock " + text(name));
  }
  return result;
}

Win32Result<ProcessHandles> LoggingProcess::create_process(const WideString& application,
                                                           const WideString& command_line,
                                                           const WideString& working_directory) {
  return log_.change(ForwardingProcess::create_process(application, command_line, working_directory),
                     "start " + text(application));
}

Win32Result<NativePath> LoggingProcess::module_file_name() {
  return log_.failure(ForwardingProcess::module_file_name(), "find the path of this program");
}

Win32Result<NativePath> LoggingProcess::temp_path2() {
  auto found = ForwardingProcess::temp_path2();
  // Windows before 11 and Wine offer only GetTempPathW, which the logic asks next.
  if (!found && found.error() == win32_error::proc_not_found) {
    log_.absent("GetTempPath2W (GetTempPathW is asked instead)");
    return found;
  }
  return log_.failure(std::move(found), "find the temporary folder (GetTempPath2W)");
}

Win32Result<NativePath> LoggingProcess::temp_path() {
  return log_.failure(ForwardingProcess::temp_path(), "find the temporary folder (GetTempPathW)");
}

Win32Result<std::u16string> LoggingProcess::format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                                           std::uint32_t code, std::size_t buffer_units) {
  return log_.failure(ForwardingProcess::format_message(flags, module, code, buffer_units),
                      "find the system's text of " + logged_code(code));
}

Win32Result<std::vector<ProcessEntry>> LoggingProcess::list_processes() {
  return log_.failure(ForwardingProcess::list_processes(), "list the running processes");
}

Win32Result<std::vector<TopLevelWindow>> LoggingProcess::top_level_windows() {
  return log_.failure(ForwardingProcess::top_level_windows(), "list the top-level windows");
}

Win32Result<> LoggingProcess::post_close_message(WindowHandle window) {
  return log_.change(ForwardingProcess::post_close_message(window),
                     "ask window " + std::to_string(static_cast<std::uintptr_t>(window)) + " to close");
}

// --- all of it ---

LoggedWindows::LoggedWindows(WindowsApi& system, RunLog& log)
    : files_(system.files, log, system.process),
      registry_(system.registry, log, system.process),
      shell_(system.shell, log, system.process),
      com_(system.com, log, system.process),
      restart_manager_(system.restart_manager, log, system.process),
      process_(system.process, log),
      api_{files_,
           registry_,
           shell_,
           com_,
           restart_manager_,
           process_,
           system.dialogs,
           system.progress_window,
           log,
           system.threads,
           system.progress} {}

}  // namespace tessaro

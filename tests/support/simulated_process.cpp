#include "simulated_process.h"

#include <algorithm>

#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::sim {
namespace {

constexpr std::uintptr_t stdout_handle = 0x11;
constexpr std::uintptr_t stderr_handle = 0x12;
constexpr Win32Code error_mr_mid_not_found = 317;
// The windows of scripted process i are window_base + window_stride * i + w.
constexpr std::uintptr_t window_base = 0x50000;
constexpr std::uintptr_t window_stride = 0x100;

bool equal_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

}  // namespace

SimulatedProcess::SimulatedProcess(SimulationCore& core) : core_(core) {
  messages[{false, 2}] = u"The system cannot find the file specified.\r\n";
  messages[{false, 3}] = u"The system cannot find the path specified.\r\n";
  messages[{false, 5}] = u"Access is denied.\r\n";
  messages[{false, 32}] = u"The process cannot access the file because it is being used by another process.\r\n";
  messages[{false, 112}] = u"There is not enough space on the disk.\r\n";
  messages[{false, 1117}] = u"The request could not be performed because of an I/O device error.\r\n";
}

bool SimulatedProcess::mutex_exists(const std::u16string& name) const {
  if (foreign_mutexes_.contains(name)) return true;
  return std::any_of(open_handles_.begin(), open_handles_.end(),
                     [&](const auto& entry) { return entry.second == name; });
}

KernelHandle SimulatedProcess::new_handle(std::optional<std::u16string> mutex_name) {
  const std::uintptr_t value = next_handle_;
  next_handle_ += 4;
  open_handles_[value] = std::move(mutex_name);
  return KernelHandle{value};
}

Win32Result<std::vector<std::u16string>> SimulatedProcess::command_line_arguments() {
  if (auto code = core_.enter(Operation::command_line_arguments)) return std::unexpected(*code);
  return arguments;
}

std::optional<StdHandle> SimulatedProcess::standard_handle(StandardStream stream) {
  core_.note(Operation::standard_handle);
  if (stream == StandardStream::Output) {
    return has_standard_output ? std::optional(StdHandle{stdout_handle}) : std::nullopt;
  }
  return has_standard_error ? std::optional(StdHandle{stderr_handle}) : std::nullopt;
}

Win32Result<std::size_t> SimulatedProcess::write_standard(StdHandle handle, std::span<const std::byte> bytes) {
  const bool to_output = static_cast<std::uintptr_t>(handle) == stdout_handle;
  if (auto code = core_.enter(Operation::write_standard, to_output ? u"stdout" : u"stderr")) {
    return std::unexpected(*code);
  }
  const std::size_t taken = std::min(bytes.size(), standard_write_limit.value_or(bytes.size()));
  std::string& stream = to_output ? stdout_ : stderr_;
  stream.append(reinterpret_cast<const char*>(bytes.data()), taken);
  return taken;
}

bool SimulatedProcess::get_user_preferred_ui_languages(std::uint32_t, std::uint32_t& count,
                                                       std::optional<std::span<char16_t>> buffer, std::uint32_t& size) {
  if (core_.enter(Operation::get_user_preferred_ui_languages)) return false;
  // NUL-terminated names closed by an extra NUL; an empty list has size 0.
  std::u16string list;
  if (raw_ui_language_buffer) {
    list = *raw_ui_language_buffer;
  } else {
    for (const auto& name : ui_languages) list += name + u'\0';
    if (!ui_languages.empty()) list += u'\0';
  }
  count = static_cast<std::uint32_t>(ui_languages.size());
  if (!buffer) {
    size = static_cast<std::uint32_t>(list.size());
    return true;
  }
  if (buffer->size() < list.size()) return false;
  std::copy(list.begin(), list.end(), buffer->begin());
  size = static_cast<std::uint32_t>(list.size());
  return true;
}

MutexResult SimulatedProcess::create_mutex(const WideString& name) {
  const std::u16string key(name.view());
  if (auto code = core_.enter(Operation::create_mutex, key)) return MutexResult{std::nullopt, *code};
  const bool existed = mutex_exists(key);
  return MutexResult{new_handle(key), existed ? win32_error::already_exists : win32_error::success};
}

void SimulatedProcess::close_handle(KernelHandle handle) {
  core_.note(Operation::close_handle);
  if (open_handles_.erase(static_cast<std::uintptr_t>(handle)) == 0) ++foreign_closes_;
}

Win32Result<ProcessHandles> SimulatedProcess::create_process(const WideString& application,
                                                             const WideString& command_line,
                                                             const WideString& working_directory) {
  if (auto code = core_.enter(Operation::create_process, application.view())) return std::unexpected(*code);
  started_.push_back({std::u16string(application.view()), std::u16string(command_line.view()),
                      std::u16string(working_directory.view())});
  return ProcessHandles{new_handle(std::nullopt), new_handle(std::nullopt)};
}

Win32Result<NativePath> SimulatedProcess::module_file_name() {
  if (auto code = core_.enter(Operation::module_file_name)) return std::unexpected(*code);
  if (!module_path) return std::unexpected(win32_error::insufficient_buffer);
  return *module_path;
}

std::optional<std::u16string> SimulatedProcess::environment_variable(const WideString& name) {
  core_.note(Operation::environment_variable, name.view());
  for (const auto& [key, value] : environment) {
    if (equal_ignoring_ascii_case(key, name.view())) return value;
  }
  return std::nullopt;
}

Win32Result<NativePath> SimulatedProcess::temp_path2() {
  if (!has_temp_path2) {
    core_.note(Operation::temp_path2);
    return std::unexpected(win32_error::proc_not_found);
  }
  if (auto code = core_.enter(Operation::temp_path2)) return std::unexpected(*code);
  if (!temp_folder) return std::unexpected(win32_error::path_not_found);
  return *temp_folder;
}

Win32Result<NativePath> SimulatedProcess::temp_path() {
  if (auto code = core_.enter(Operation::temp_path)) return std::unexpected(*code);
  if (!temp_folder) return std::unexpected(win32_error::path_not_found);
  return *temp_folder;
}

std::uint32_t SimulatedProcess::current_process_id() {
  core_.note(Operation::current_process_id);
  return process_id;
}

void SimulatedProcess::sleep(std::uint32_t milliseconds) {
  core_.note(Operation::sleep);
  if (core_.crashed()) return;
  slept_ += milliseconds;
  ++sleeps_;
  core_.advance(milliseconds);
}

std::uint64_t SimulatedProcess::tick_count() { return core_.now(); }

std::optional<ModuleHandle> SimulatedProcess::module_handle(const WideString& name) {
  core_.note(Operation::module_handle, name.view());
  if (ntdll_loaded && equal_ignoring_ascii_case(name.view(), u"NTDLL.DLL")) return ntdll_module;
  return std::nullopt;
}

std::optional<WindowsVersion> SimulatedProcess::windows_version() {
  core_.note(Operation::windows_version);
  return system_version;
}

Win32Result<std::u16string> SimulatedProcess::format_message(std::uint32_t flags, std::optional<ModuleHandle> module,
                                                             std::uint32_t code, std::size_t buffer_units) {
  if (auto injected = core_.enter(Operation::format_message)) return std::unexpected(*injected);
  const std::lock_guard lock(format_mutex_);
  format_requests_.push_back({flags, module, code, buffer_units});
  const bool from_ntdll = (flags & format_message_flags::from_hmodule) != 0 && module == ntdll_module;
  const auto found = messages.find({from_ntdll, code});
  if (found == messages.end()) return std::unexpected(error_mr_mid_not_found);
  if (found->second.size() + 1 > buffer_units) return std::unexpected(win32_error::insufficient_buffer);
  return found->second;
}

const ScriptedProcess* SimulatedProcess::running(std::uint32_t id) const {
  if (closed_.contains(id)) return nullptr;
  const auto found = std::ranges::find(processes, id, &ScriptedProcess::id);
  return found == processes.end() ? nullptr : &*found;
}

std::size_t SimulatedProcess::close_requests(std::uint32_t id) const {
  const auto found = close_requests_.find(id);
  return found == close_requests_.end() ? 0 : found->second;
}

bool SimulatedProcess::has_closed(std::uint32_t id) const { return closed_.contains(id); }

Win32Result<std::vector<ProcessEntry>> SimulatedProcess::list_processes() {
  if (auto code = core_.enter(Operation::list_processes)) return std::unexpected(*code);
  for (const ScriptedProcess& process : processes) {
    const auto asked = asked_at_.find(process.id);
    if (asked == asked_at_.end() || !process.closes_after_polls) continue;
    if (snapshots_ - asked->second >= *process.closes_after_polls) closed_.insert(process.id);
  }
  ++snapshots_;
  std::vector<ProcessEntry> listed;
  const auto name_of = [](const NativePath& image) { return final_component(image).value_or(NativePath()); };
  listed.push_back(ProcessEntry{process_id, module_path ? name_of(*module_path) : NativePath()});
  for (const ScriptedProcess& process : processes) {
    if (running(process.id)) listed.push_back(ProcessEntry{process.id, name_of(process.image)});
  }
  return listed;
}

Win32Result<NativePath> SimulatedProcess::process_image_path(std::uint32_t id) {
  if (auto code = core_.enter(Operation::process_image_path, native_path(std::to_string(id)))) {
    return std::unexpected(*code);
  }
  if (id == process_id && module_path) return *module_path;
  const ScriptedProcess* process = running(id);
  if (process == nullptr) return std::unexpected(win32_error::invalid_parameter);
  if (process->image_refused) return std::unexpected(win32_error::access_denied);
  return process->image;
}

Win32Result<std::vector<TopLevelWindow>> SimulatedProcess::top_level_windows() {
  if (auto code = core_.enter(Operation::top_level_windows)) return std::unexpected(*code);
  std::vector<TopLevelWindow> windows;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    if (!running(processes[i].id)) continue;
    for (std::size_t w = 0; w < processes[i].windows; ++w) {
      windows.push_back(TopLevelWindow{WindowHandle{window_base + window_stride * i + w}, processes[i].id});
    }
  }
  return windows;
}

Win32Result<> SimulatedProcess::post_close_message(WindowHandle window) {
  const auto value = static_cast<std::uintptr_t>(window);
  if (auto code = core_.enter(Operation::post_close_message, native_path(std::to_string(value)))) {
    return std::unexpected(*code);
  }
  const std::size_t index = value < window_base ? processes.size() : (value - window_base) / window_stride;
  const bool exists = index < processes.size() && (value - window_base) % window_stride < processes[index].windows &&
                      running(processes[index].id);
  if (!exists) return std::unexpected(win32_error::invalid_window_handle);
  const std::uint32_t id = processes[index].id;
  ++close_requests_[id];
  asked_at_.try_emplace(id, snapshots_);
  return {};
}

}  // namespace tessaro::sim

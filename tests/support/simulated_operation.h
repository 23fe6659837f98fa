#pragma once
// The operations of the simulated Windows: every call that a simulated area records in the core
// is one of these, named as the port names it. The table is the one list of them: the record,
// fail_operation and the fault sweeps take their operations from it, so a call added to an
// area is swept as soon as it is recorded, and a misspelt operation does not compile.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <ranges>
#include <string_view>

namespace tessaro::sim {

// The simulated areas, one per port interface that records calls.
enum class Area : std::uint8_t {
  file_system,
  registry,
  shell,
  com,
  restart_manager,
  process,
  dialogs,
  progress_window,
};

// A new operation gets its row in operation_table at the same place.
enum class Operation : std::uint8_t {
  create_file,
  write_file,
  read_file,
  flush_file_buffers,
  close_file,
  delete_file,
  move_file_replace,
  move_file,
  get_file_attributes,
  set_file_attributes,
  query_metadata,
  create_directory,
  remove_directory,
  list_folder,
  final_path_name,
  final_path_of,
  open_marked_for_deletion,
  set_delete_on_close,
  reg_create_key,
  reg_set_value,
  reg_close_key,
  reg_get_value,
  reg_delete_tree,
  sh_get_known_folder_path,
  co_task_mem_free,
  sh_change_notify,
  co_initialize_ex,
  co_uninitialize,
  co_create_shell_link,
  set_path,
  set_description,
  query_property_store,
  set_string_value,
  commit,
  query_persist_file,
  save,
  load,
  get_path,
  release_shell_link,
  release_property_store,
  release_persist_file,
  rm_start_session,
  rm_register_resources,
  rm_get_list,
  rm_shutdown,
  rm_end_session,
  command_line_arguments,
  standard_handle,
  write_standard,
  get_user_preferred_ui_languages,
  create_mutex,
  close_handle,
  create_process,
  module_file_name,
  environment_variable,
  temp_path2,
  temp_path,
  current_process_id,
  sleep,
  module_handle,
  windows_version,
  format_message,
  list_processes,
  process_image_path,
  top_level_windows,
  post_close_message,
  message_box,
  progress_window_open,
  progress_window_disable_cancel,
  progress_window_wait,
  progress_window_close,
};

// Which threads may make a call (the port's threading rule, system/windows_api.h): the run's
// own, or any (the file system's calls, each of which runs alone under its lock, the
// process's two lookups that the threads' error texts make, and the shell's notice).
enum class Callers : std::uint8_t { run_thread, any_thread };

struct OperationInfo {
  Operation operation;
  std::string_view name;
  Area area;
  Callers callers = Callers::run_thread;
};

// In the order of the enumeration, one row each.
inline constexpr std::array operation_table{
    OperationInfo{Operation::create_file, "create_file", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::write_file, "write_file", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::read_file, "read_file", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::flush_file_buffers, "flush_file_buffers", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::close_file, "close_file", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::delete_file, "delete_file", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::move_file_replace, "move_file_replace", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::move_file, "move_file", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::get_file_attributes, "get_file_attributes", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::set_file_attributes, "set_file_attributes", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::query_metadata, "query_metadata", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::create_directory, "create_directory", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::remove_directory, "remove_directory", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::list_folder, "list_folder", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::final_path_name, "final_path_name", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::final_path_of, "final_path_of", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::open_marked_for_deletion, "open_marked_for_deletion", Area::file_system,
                  Callers::any_thread},
    OperationInfo{Operation::set_delete_on_close, "set_delete_on_close", Area::file_system, Callers::any_thread},
    OperationInfo{Operation::reg_create_key, "reg_create_key", Area::registry},
    OperationInfo{Operation::reg_set_value, "reg_set_value", Area::registry},
    OperationInfo{Operation::reg_close_key, "reg_close_key", Area::registry},
    OperationInfo{Operation::reg_get_value, "reg_get_value", Area::registry},
    OperationInfo{Operation::reg_delete_tree, "reg_delete_tree", Area::registry},
    OperationInfo{Operation::sh_get_known_folder_path, "sh_get_known_folder_path", Area::shell},
    OperationInfo{Operation::co_task_mem_free, "co_task_mem_free", Area::shell},
    OperationInfo{Operation::sh_change_notify, "sh_change_notify", Area::shell, Callers::any_thread},
    OperationInfo{Operation::co_initialize_ex, "co_initialize_ex", Area::com},
    OperationInfo{Operation::co_uninitialize, "co_uninitialize", Area::com},
    OperationInfo{Operation::co_create_shell_link, "co_create_shell_link", Area::com},
    OperationInfo{Operation::set_path, "set_path", Area::com},
    OperationInfo{Operation::set_description, "set_description", Area::com},
    OperationInfo{Operation::query_property_store, "query_property_store", Area::com},
    OperationInfo{Operation::set_string_value, "set_string_value", Area::com},
    OperationInfo{Operation::commit, "commit", Area::com},
    OperationInfo{Operation::query_persist_file, "query_persist_file", Area::com},
    OperationInfo{Operation::save, "save", Area::com},
    OperationInfo{Operation::load, "load", Area::com},
    OperationInfo{Operation::get_path, "get_path", Area::com},
    OperationInfo{Operation::release_shell_link, "release_shell_link", Area::com},
    OperationInfo{Operation::release_property_store, "release_property_store", Area::com},
    OperationInfo{Operation::release_persist_file, "release_persist_file", Area::com},
    OperationInfo{Operation::rm_start_session, "rm_start_session", Area::restart_manager},
    OperationInfo{Operation::rm_register_resources, "rm_register_resources", Area::restart_manager},
    OperationInfo{Operation::rm_get_list, "rm_get_list", Area::restart_manager},
    OperationInfo{Operation::rm_shutdown, "rm_shutdown", Area::restart_manager},
    OperationInfo{Operation::rm_end_session, "rm_end_session", Area::restart_manager},
    OperationInfo{Operation::command_line_arguments, "command_line_arguments", Area::process},
    OperationInfo{Operation::standard_handle, "standard_handle", Area::process},
    OperationInfo{Operation::write_standard, "write_standard", Area::process},
    OperationInfo{Operation::get_user_preferred_ui_languages, "get_user_preferred_ui_languages", Area::process},
    OperationInfo{Operation::create_mutex, "create_mutex", Area::process},
    OperationInfo{Operation::close_handle, "close_handle", Area::process},
    OperationInfo{Operation::create_process, "create_process", Area::process},
    OperationInfo{Operation::module_file_name, "module_file_name", Area::process},
    OperationInfo{Operation::environment_variable, "environment_variable", Area::process},
    OperationInfo{Operation::temp_path2, "temp_path2", Area::process},
    OperationInfo{Operation::temp_path, "temp_path", Area::process},
    OperationInfo{Operation::current_process_id, "current_process_id", Area::process},
    OperationInfo{Operation::sleep, "sleep", Area::process},
    OperationInfo{Operation::module_handle, "module_handle", Area::process, Callers::any_thread},
    OperationInfo{Operation::windows_version, "windows_version", Area::process},
    OperationInfo{Operation::format_message, "format_message", Area::process, Callers::any_thread},
    OperationInfo{Operation::list_processes, "list_processes", Area::process},
    OperationInfo{Operation::process_image_path, "process_image_path", Area::process},
    OperationInfo{Operation::top_level_windows, "top_level_windows", Area::process},
    OperationInfo{Operation::post_close_message, "post_close_message", Area::process},
    OperationInfo{Operation::message_box, "message_box", Area::dialogs},
    OperationInfo{Operation::progress_window_open, "progress_window_open", Area::progress_window},
    OperationInfo{Operation::progress_window_disable_cancel, "progress_window_disable_cancel", Area::progress_window},
    OperationInfo{Operation::progress_window_wait, "progress_window_wait", Area::progress_window},
    OperationInfo{Operation::progress_window_close, "progress_window_close", Area::progress_window},
};

// Row i describes the i-th operation, and the last row the last (an operation added at the end
// moves this check to it): every operation has its row.
static_assert(std::ranges::all_of(std::views::iota(std::size_t{0}, operation_table.size()),
                                  [](std::size_t i) { return operation_table[i].operation == Operation(i); }));
static_assert(operation_table.back().operation == Operation::progress_window_close);

constexpr const OperationInfo& info(Operation operation) {
  return operation_table[static_cast<std::size_t>(operation)];
}
constexpr std::string_view operation_name(Operation operation) { return info(operation).name; }
constexpr Area area_of(Operation operation) { return info(operation).area; }

// For test failure messages: the operation's name.
void PrintTo(Operation operation, std::ostream* out);

}  // namespace tessaro::sim

#pragma once
// Plain values that cross the port: Win32 codes, HRESULTs, handles and the
// numeric constants of the calls we make. Lower-case names, so that they never
// collide with the macros of <windows.h> in the adapter.

#include <cstdint>

#include "system/result.h"

namespace tessaro {

using Win32Code = std::uint32_t;  // DWORD error code; 0 is success
using HResult = std::int32_t;     // negative is failure

// Result of a call that reports a Win32 error code.
template <class T = void>
using Win32Result = Result<T, Win32Code>;

// Opaque handles handed out by the port. The adapter stores the real HANDLE / HKEY
// bits; the simulation numbers them.
enum class FileHandle : std::uintptr_t {};
enum class KernelHandle : std::uintptr_t {};  // mutexes, processes, threads
enum class RegistryKey : std::uintptr_t {};
enum class ModuleHandle : std::uintptr_t {};
enum class StdHandle : std::uintptr_t {};
enum class WindowHandle : std::uintptr_t {};  // HWND

namespace win32_error {
inline constexpr Win32Code success = 0;
inline constexpr Win32Code file_not_found = 2;
inline constexpr Win32Code path_not_found = 3;
inline constexpr Win32Code access_denied = 5;
inline constexpr Win32Code invalid_handle = 6;
inline constexpr Win32Code not_enough_memory = 8;
inline constexpr Win32Code invalid_drive = 15;
inline constexpr Win32Code write_fault = 29;
inline constexpr Win32Code sharing_violation = 32;
inline constexpr Win32Code handle_eof = 38;  // ERROR_HANDLE_EOF: a read found the end of the file
inline constexpr Win32Code lock_violation = 33;
inline constexpr Win32Code bad_netpath = 53;
inline constexpr Win32Code bad_net_name = 67;
inline constexpr Win32Code file_exists = 80;
inline constexpr Win32Code invalid_parameter = 87;
inline constexpr Win32Code disk_full = 112;
inline constexpr Win32Code insufficient_buffer = 122;
inline constexpr Win32Code mod_not_found = 126;
inline constexpr Win32Code proc_not_found = 127;
inline constexpr Win32Code dir_not_empty = 145;
inline constexpr Win32Code already_exists = 183;
inline constexpr Win32Code more_data = 234;
inline constexpr Win32Code directory = 267;  // ERROR_DIRECTORY: the name is not a directory
inline constexpr Win32Code io_device = 1117;
inline constexpr Win32Code cancelled = 1223;              // ERROR_CANCELLED: the user cancelled the operation
inline constexpr Win32Code invalid_window_handle = 1400;  // a window that is gone
inline constexpr Win32Code unsupported_type = 1630;       // ERROR_UNSUPPORTED_TYPE: a registry value of another type
}  // namespace win32_error

namespace hresult {
inline constexpr HResult s_ok = 0;
inline constexpr HResult s_false = 1;
inline constexpr HResult e_invalidarg = static_cast<HResult>(0x80070057u);
inline constexpr HResult rpc_e_changed_mode = static_cast<HResult>(0x80010106u);
inline constexpr HResult file_not_found = static_cast<HResult>(0x80070002u);
inline constexpr HResult path_not_found = static_cast<HResult>(0x80070003u);
}  // namespace hresult

inline constexpr bool failed(HResult hr) { return hr < 0; }

}  // namespace tessaro

#include "system/win32/file_system.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "system/win32/wchar_buffer.h"

// The port's constants are passed to the calls as they stand.
static_assert(tessaro::file_access::generic_read == GENERIC_READ &&
              tessaro::file_access::generic_write == GENERIC_WRITE);
static_assert(tessaro::file_share::read == FILE_SHARE_READ && tessaro::file_share::write == FILE_SHARE_WRITE &&
              tessaro::file_share::remove == FILE_SHARE_DELETE);
static_assert(tessaro::file_disposition::create_new == CREATE_NEW &&
              tessaro::file_disposition::open_existing == OPEN_EXISTING);
// The codes the logic tells apart.
static_assert(tessaro::win32_error::file_not_found == ERROR_FILE_NOT_FOUND &&
              tessaro::win32_error::path_not_found == ERROR_PATH_NOT_FOUND &&
              tessaro::win32_error::invalid_drive == ERROR_INVALID_DRIVE &&
              tessaro::win32_error::bad_netpath == ERROR_BAD_NETPATH &&
              tessaro::win32_error::bad_net_name == ERROR_BAD_NET_NAME &&
              tessaro::win32_error::sharing_violation == ERROR_SHARING_VIOLATION &&
              tessaro::win32_error::lock_violation == ERROR_LOCK_VIOLATION &&
              tessaro::win32_error::already_exists == ERROR_ALREADY_EXISTS);
static_assert(tessaro::file_attribute::read_only == FILE_ATTRIBUTE_READONLY &&
              tessaro::file_attribute::hidden == FILE_ATTRIBUTE_HIDDEN &&
              tessaro::file_attribute::system == FILE_ATTRIBUTE_SYSTEM &&
              tessaro::file_attribute::directory == FILE_ATTRIBUTE_DIRECTORY &&
              tessaro::file_attribute::normal == FILE_ATTRIBUTE_NORMAL &&
              tessaro::file_attribute::reparse_point == FILE_ATTRIBUTE_REPARSE_POINT);

namespace tessaro::win32 {
namespace {

HANDLE to_handle(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(file)); }

FileHandle from_handle(HANDLE h) { return FileHandle{reinterpret_cast<std::uintptr_t>(h)}; }

// One call moves at most what a DWORD can count.
DWORD chunk_of(std::size_t size) {
  return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
}

Win32Result<> result_of(BOOL ok) {
  if (!ok) return std::unexpected(GetLastError());
  return {};
}

// The path as the file calls take it at any length: "\\?\C:\..." or "\\?\UNC\server\share\...".
// Without that form a call refuses a path of MAX_PATH (260) characters or more, which a long
// profile folder and a deep entry path reach. GetFullPathNameW first does to the path what a
// plain call would (a relative path joined to the current folder, "/" made "\", "." and ".."
// resolved), since the prefixed form takes the path as it stands; so the prefix lifts the limit and changes nothing
// else. A path already in that form, or naming a device ("\\.\", as "NUL" becomes), is passed on as it is.
std::wstring extended_path(const WideString& path) {
  const std::wstring plain = to_wchar(path);
  const auto verbatim = [](const std::wstring& p) { return p.starts_with(L"\\\\?\\") || p.starts_with(L"\\\\.\\"); };
  if (verbatim(plain)) return plain;
  const DWORD needed = GetFullPathNameW(plain.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return plain;  // the call itself reports what is wrong with the path
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(plain.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return plain;
  full.resize(length);
  if (verbatim(full)) return full;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// GetFinalPathNameByHandleW of an open handle.
Win32Result<NativePath> final_path_of_handle(HANDLE h) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD length = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length >= buffer.size()) {
    // The first answer was the size needed, terminator included.
    buffer.resize(length);
    length = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  if (length == 0) return std::unexpected(GetLastError());
  if (length >= buffer.size()) return std::unexpected(ERROR_INSUFFICIENT_BUFFER);
  return from_wchar(buffer.data(), length);
}

// As DeleteFileW opens a file: every sharing allowed, so only a holder that denies deletion
// refuses the open, and no folder. Links are followed, so that the canonical path names where the
// name leads.
HANDLE open_for_deletion(const WideString& path) {
  return CreateFileW(extended_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A handle that only reads attributes, to any object, folders included; links are followed.
HANDLE open_for_attributes(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

Win32Result<FileHandle> Win32FileSystem::create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                                     std::uint32_t disposition) {
  const std::wstring wide = extended_path(path);
  HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  return from_handle(h);
}

Win32Result<std::size_t> Win32FileSystem::write_file(FileHandle file, std::span<const std::byte> bytes) {
  DWORD written = 0;
  if (!WriteFile(to_handle(file), bytes.data(), chunk_of(bytes.size()), &written, nullptr)) {
    return std::unexpected(GetLastError());
  }
  return written;
}

Win32Result<std::size_t> Win32FileSystem::read_file(FileHandle file, std::span<std::byte> buffer) {
  DWORD read = 0;
  if (!ReadFile(to_handle(file), buffer.data(), chunk_of(buffer.size()), &read, nullptr)) {
    return std::unexpected(GetLastError());
  }
  return read;
}

Win32Result<> Win32FileSystem::flush_file_buffers(FileHandle file) {
  return result_of(FlushFileBuffers(to_handle(file)));
}

void Win32FileSystem::close_file(FileHandle file) { CloseHandle(to_handle(file)); }

Win32Result<> Win32FileSystem::delete_file(const WideString& path) {
  const std::wstring wide = extended_path(path);
  return result_of(DeleteFileW(wide.c_str()));
}

Win32Result<> Win32FileSystem::move_file_replace(const WideString& from, const WideString& to) {
  const std::wstring source = extended_path(from);
  const std::wstring target = extended_path(to);
  return result_of(MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
}

Win32Result<> Win32FileSystem::move_file(const WideString& from, const WideString& to) {
  const std::wstring source = extended_path(from);
  const std::wstring target = extended_path(to);
  return result_of(MoveFileExW(source.c_str(), target.c_str(), 0));
}

Win32Result<std::uint32_t> Win32FileSystem::get_file_attributes(const WideString& path) {
  const std::wstring wide = extended_path(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::unexpected(GetLastError());
  return attributes;
}

Win32Result<> Win32FileSystem::set_file_attributes(const WideString& path, std::uint32_t attributes) {
  const std::wstring wide = extended_path(path);
  return result_of(SetFileAttributesW(wide.c_str(), attributes));
}

Win32Result<FileMetadata> Win32FileSystem::query_metadata(const WideString& path) {
  HANDLE h = open_for_attributes(extended_path(path));
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  const BOOL ok = GetFileInformationByHandle(h, &information);
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!ok) return std::unexpected(error);
  return FileMetadata{(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

Win32Result<> Win32FileSystem::create_directory(const WideString& path) {
  const std::wstring wide = extended_path(path);
  return result_of(CreateDirectoryW(wide.c_str(), nullptr));
}

Win32Result<> Win32FileSystem::remove_directory(const WideString& path) {
  const std::wstring wide = extended_path(path);
  return result_of(RemoveDirectoryW(wide.c_str()));
}

Win32Result<std::vector<FolderEntry>> Win32FileSystem::list_folder(const WideString& folder) {
  // The unlimited form is taken as it stands: no second separator after a drive root.
  std::wstring pattern = extended_path(folder);
  if (!pattern.ends_with(L'\\')) pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // Nothing matched in a folder that is there: only a drive root has not even "." and "..".
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<FolderEntry>{};
    return std::unexpected(GetLastError());
  }
  std::vector<FolderEntry> entries;
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring_view name(found.cFileName);
    if (name != L"." && name != L"..") {
      const std::uint64_t size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
      entries.push_back({from_wchar(name.data(), name.size()), found.dwFileAttributes, size});
    }
    if (!FindNextFileW(search, &found)) error = GetLastError();
  } while (error == ERROR_SUCCESS);
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return std::unexpected(error);
  return entries;
}

Win32Result<NativePath> Win32FileSystem::final_path_name(const WideString& path) {
  HANDLE h = open_for_attributes(extended_path(path));
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  auto found = final_path_of_handle(h);
  CloseHandle(h);
  return found;
}

Win32Result<NativePath> Win32FileSystem::final_path_of(FileHandle file) {
  return final_path_of_handle(to_handle(file));
}

Win32Result<std::optional<FileHandle>> Win32FileSystem::open_marked_for_deletion(
    const WideString& path, const std::function<bool(const NativePath&)>& keep) {
  HANDLE h = open_for_deletion(path);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(GetLastError());
  if (const auto found = final_path_of_handle(h); found && keep(*found)) {
    CloseHandle(h);
    return std::optional<FileHandle>{};
  }
  if (auto marked = set_delete_on_close(from_handle(h), true); !marked) {
    CloseHandle(h);
    return std::unexpected(marked.error());
  }
  return std::optional<FileHandle>{from_handle(h)};
}

Win32Result<> Win32FileSystem::set_delete_on_close(FileHandle file, bool remove) {
  // The classic form, which a later call can take back; the POSIX form
  // (FileDispositionInfoEx) cannot.
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove ? TRUE : FALSE)};
  return result_of(SetFileInformationByHandle(to_handle(file), FileDispositionInfo, &disposition, sizeof disposition));
}

}  // namespace tessaro::win32

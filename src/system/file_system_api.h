#pragma once
// The file-system calls of the setup, with Windows semantics.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "system/wide_string.h"
#include "system/win32_types.h"

namespace tessaro {

namespace file_access {
inline constexpr std::uint32_t generic_read = 0x80000000u;
inline constexpr std::uint32_t generic_write = 0x40000000u;
}  // namespace file_access

namespace file_share {
inline constexpr std::uint32_t read = 0x1;
inline constexpr std::uint32_t write = 0x2;
inline constexpr std::uint32_t remove = 0x4;  // FILE_SHARE_DELETE
inline constexpr std::uint32_t all = read | write | remove;
}  // namespace file_share

namespace file_disposition {
inline constexpr std::uint32_t create_new = 1;
inline constexpr std::uint32_t open_existing = 3;
}  // namespace file_disposition

namespace file_attribute {
inline constexpr std::uint32_t read_only = 0x1;
inline constexpr std::uint32_t hidden = 0x2;
inline constexpr std::uint32_t system = 0x4;
inline constexpr std::uint32_t directory = 0x10;
inline constexpr std::uint32_t normal = 0x80;  // no other attribute; only ever given alone
inline constexpr std::uint32_t reparse_point = 0x400;  // a symbolic link, junction or mount point
}  // namespace file_attribute

struct FileMetadata {
  bool is_directory = false;
  friend bool operator==(const FileMetadata&, const FileMetadata&) = default;
};

// One name of a folder listing, with the attributes of the name itself: a link is not followed.
struct FolderEntry {
  NativePath name;  // as stored, without the folder
  std::uint32_t attributes = 0;
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

class FileSystemApi {
 public:
  virtual ~FileSystemApi() = default;

  // CreateFileW(path, access, share, no security attributes, disposition, normal attributes).
  virtual Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access,
                                              std::uint32_t share, std::uint32_t disposition) = 0;
  // One write: the number of bytes the system took, which may be fewer than given, or 0.
  virtual Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) = 0;
  // One read: the number of bytes read; 0 at the end of the file.
  virtual Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) = 0;
  // FlushFileBuffers.
  virtual Win32Result<> flush_file_buffers(FileHandle file) = 0;
  // CloseHandle of a file handle; its result is of no use to the caller.
  virtual void close_file(FileHandle file) = 0;

  // DeleteFileW.
  virtual Win32Result<> delete_file(const WideString& path) = 0;
  // MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING).
  virtual Win32Result<> move_file_replace(const WideString& from, const WideString& to) = 0;
  // MoveFileExW(from, to, 0): never replaces; ERROR_ALREADY_EXISTS when something is at `to`.
  virtual Win32Result<> move_file(const WideString& from, const WideString& to) = 0;
  // GetFileAttributesW: the FILE_ATTRIBUTE_* bits, or the error when the call answers
  // INVALID_FILE_ATTRIBUTES.
  virtual Win32Result<std::uint32_t> get_file_attributes(const WideString& path) = 0;
  // SetFileAttributesW.
  virtual Win32Result<> set_file_attributes(const WideString& path, std::uint32_t attributes) = 0;
  // Metadata of the object a path names, following links.
  virtual Win32Result<FileMetadata> query_metadata(const WideString& path) = 0;
  // CreateDirectoryW with no security attributes (ERROR_ALREADY_EXISTS when it exists).
  virtual Win32Result<> create_directory(const WideString& path) = 0;
  // RemoveDirectoryW.
  virtual Win32Result<> remove_directory(const WideString& path) = 0;
  // FindFirstFileExW(folder + "\\*", basic information, large fetch) and FindNextFileW to the
  // end, then FindClose: every name directly inside the folder except "." and "..", in the
  // system's order. A folder without any entry gives an empty list; a missing folder the error
  // of the first call (ERROR_PATH_NOT_FOUND).
  virtual Win32Result<std::vector<FolderEntry>> list_folder(const WideString& folder) = 0;
  // Opens the object and asks GetFinalPathNameByHandleW for its canonical path.
  virtual Win32Result<NativePath> final_path_name(const WideString& path) = 0;
};

}  // namespace tessaro

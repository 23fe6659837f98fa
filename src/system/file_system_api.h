#pragma once
// The file-system calls of the setup, with Windows semantics.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
inline constexpr std::uint32_t normal = 0x80;          // no other attribute; only ever given alone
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
  std::uint64_t size = 0;  // in bytes, of a file
  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

class FileSystemApi {
 public:
  virtual ~FileSystemApi() = default;

  // CreateFileW(path, access, share, no security attributes, disposition, normal attributes).
  [[nodiscard]] virtual Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access,
                                                            std::uint32_t share, std::uint32_t disposition) = 0;
  // One write: the number of bytes the system took, which may be fewer than given, or 0.
  [[nodiscard]] virtual Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) = 0;
  // One read: the number of bytes read; 0 at the end of the file.
  [[nodiscard]] virtual Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) = 0;
  // FlushFileBuffers.
  [[nodiscard]] virtual Win32Result<> flush_file_buffers(FileHandle file) = 0;
  // CloseHandle of a file handle; its result is of no use to the caller.
  virtual void close_file(FileHandle file) = 0;

  // DeleteFileW.
  [[nodiscard]] virtual Win32Result<> delete_file(const WideString& path) = 0;
  // MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING).
  [[nodiscard]] virtual Win32Result<> move_file_replace(const WideString& from, const WideString& to) = 0;
  // MoveFileExW(from, to, 0): never replaces; ERROR_ALREADY_EXISTS when something is at `to`.
  [[nodiscard]] virtual Win32Result<> move_file(const WideString& from, const WideString& to) = 0;
  // GetFileAttributesW: the FILE_ATTRIBUTE_* bits, or the error when the call answers
  // INVALID_FILE_ATTRIBUTES.
  [[nodiscard]] virtual Win32Result<std::uint32_t> get_file_attributes(const WideString& path) = 0;
  // SetFileAttributesW.
  [[nodiscard]] virtual Win32Result<> set_file_attributes(const WideString& path, std::uint32_t attributes) = 0;
  // Metadata of the object a path names, following links.
  [[nodiscard]] virtual Win32Result<FileMetadata> query_metadata(const WideString& path) = 0;
  // CreateDirectoryW with no security attributes (ERROR_ALREADY_EXISTS when it exists).
  [[nodiscard]] virtual Win32Result<> create_directory(const WideString& path) = 0;
  // RemoveDirectoryW.
  [[nodiscard]] virtual Win32Result<> remove_directory(const WideString& path) = 0;
  // FindFirstFileExW(folder + "\\*", basic information, large fetch) and FindNextFileW to the
  // end, then FindClose: every name directly inside the folder except "." and "..", in the
  // system's order. A folder without any entry gives an empty list; a missing folder the error
  // of the first call (ERROR_PATH_NOT_FOUND).
  [[nodiscard]] virtual Win32Result<std::vector<FolderEntry>> list_folder(const WideString& folder) = 0;
  // Opens the object and asks GetFinalPathNameByHandleW for its canonical path.
  [[nodiscard]] virtual Win32Result<NativePath> final_path_name(const WideString& path) = 0;
  // GetFinalPathNameByHandleW of an open file: the canonical path of what the handle opened.
  [[nodiscard]] virtual Win32Result<NativePath> final_path_of(FileHandle file) = 0;
  // A deletion that first looks where the name leads, with a mark that can be taken back: opens
  // the file for deletion as DeleteFileW does, asks GetFinalPathNameByHandleW for its canonical
  // path and, unless `keep` is true of it, marks the file for deletion (SetFileInformationByHandle,
  // FileDispositionInfo) and hands out the handle, and the file goes when it closes; none when
  // `keep` is true (the handle is closed, nothing is marked). When the canonical path cannot be
  // had, `keep` is not asked and the file is marked. It fails as DeleteFileW does: not found,
  // access denied for a folder or a read-only file, a sharing violation while another process
  // holds the file; the program file of a running process refuses the mark with
  // ERROR_ACCESS_DENIED.
  [[nodiscard]] virtual Win32Result<std::optional<FileHandle>> open_marked_for_deletion(
      const WideString& path, const std::function<bool(const NativePath&)>& keep) = 0;
  // SetFileInformationByHandle(FileDispositionInfo, DeleteFile = remove) on a handle of
  // open_marked_for_deletion: false takes the mark back, and the file stays when the handle closes.
  [[nodiscard]] virtual Win32Result<> set_delete_on_close(FileHandle file, bool remove) = 0;
};

// Passes every call on to another file system unchanged: a decorator derives from it and
// overrides only the calls it changes.
class ForwardingFileSystem : public FileSystemApi {
 public:
  explicit ForwardingFileSystem(FileSystemApi& inner) : inner_(inner) {}

  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override {
    return inner_.create_file(path, access, share, disposition);
  }
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override {
    return inner_.write_file(file, bytes);
  }
  Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) override {
    return inner_.read_file(file, buffer);
  }
  Win32Result<> flush_file_buffers(FileHandle file) override { return inner_.flush_file_buffers(file); }
  void close_file(FileHandle file) override { inner_.close_file(file); }
  Win32Result<> delete_file(const WideString& path) override { return inner_.delete_file(path); }
  Win32Result<> move_file_replace(const WideString& from, const WideString& to) override {
    return inner_.move_file_replace(from, to);
  }
  Win32Result<> move_file(const WideString& from, const WideString& to) override { return inner_.move_file(from, to); }
  Win32Result<std::uint32_t> get_file_attributes(const WideString& path) override {
    return inner_.get_file_attributes(path);
  }
  Win32Result<> set_file_attributes(const WideString& path, std::uint32_t attributes) override {
    return inner_.set_file_attributes(path, attributes);
  }
  Win32Result<FileMetadata> query_metadata(const WideString& path) override { return inner_.query_metadata(path); }
  Win32Result<> create_directory(const WideString& path) override { return inner_.create_directory(path); }
  Win32Result<> remove_directory(const WideString& path) override { return inner_.remove_directory(path); }
  Win32Result<std::vector<FolderEntry>> list_folder(const WideString& folder) override {
    return inner_.list_folder(folder);
  }
  Win32Result<NativePath> final_path_name(const WideString& path) override { return inner_.final_path_name(path); }
  Win32Result<NativePath> final_path_of(FileHandle file) override { return inner_.final_path_of(file); }
  Win32Result<std::optional<FileHandle>> open_marked_for_deletion(
      const WideString& path, const std::function<bool(const NativePath&)>& keep) override {
    return inner_.open_marked_for_deletion(path, keep);
  }
  Win32Result<> set_delete_on_close(FileHandle file, bool remove) override {
    return inner_.set_delete_on_close(file, remove);
  }

 private:
  FileSystemApi& inner_;
};

}  // namespace tessaro

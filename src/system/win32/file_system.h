#pragma once

#include "system/file_system_api.h"

namespace tessaro::win32 {

class Win32FileSystem final : public FileSystemApi {
 public:
  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override;
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override;
  Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) override;
  Win32Result<> flush_file_buffers(FileHandle file) override;
  void close_file(FileHandle file) override;
  Win32Result<> delete_file(const WideString& path) override;
  Win32Result<> move_file_replace(const WideString& from, const WideString& to) override;
  Win32Result<> move_file(const WideString& from, const WideString& to) override;
  Win32Result<std::uint32_t> get_file_attributes(const WideString& path) override;
  Win32Result<> set_file_attributes(const WideString& path, std::uint32_t attributes) override;
  Win32Result<FileMetadata> query_metadata(const WideString& path) override;
  Win32Result<> create_directory(const WideString& path) override;
  Win32Result<> remove_directory(const WideString& path) override;
  Win32Result<std::vector<FolderEntry>> list_folder(const WideString& folder) override;
  Win32Result<NativePath> final_path_name(const WideString& path) override;
  Win32Result<NativePath> final_path_of(FileHandle file) override;
  Win32Result<std::optional<FileHandle>> open_marked_for_deletion(
      const WideString& path, const std::function<bool(const NativePath&)>& keep) override;
  Win32Result<> set_delete_on_close(FileHandle file, bool remove) override;
};

}  // namespace tessaro::win32

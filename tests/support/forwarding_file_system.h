#pragma once
// A file-system port that passes every call on to another one: a test derives from it and
// overrides only the calls it watches or alters.

#include "system/file_system_api.h"

namespace tessaro::test {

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
  Win32Result<NativePath> final_path_name(const WideString& path) override { return inner_.final_path_name(path); }

 private:
  FileSystemApi& inner_;
};

}  // namespace tessaro::test

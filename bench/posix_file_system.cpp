#include "posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "text/wide_text.h"

namespace tessaro::bench {
namespace {

std::string posix_path(const WideString& path) {
  std::string text = from_wide_lossy(path.view());
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

Win32Code last_error() {
  switch (errno) {
    case ENOENT: return win32_error::file_not_found;
    case ENOTDIR: return win32_error::path_not_found;
    case EACCES:
    case EPERM: return win32_error::access_denied;
    case EEXIST: return win32_error::file_exists;
    case ENOSPC: return win32_error::disk_full;
    case ENOTEMPTY: return win32_error::dir_not_empty;
    case EBADF: return win32_error::invalid_handle;
    default: return win32_error::write_fault;
  }
}

// The path with every link resolved.
Win32Result<NativePath> resolved_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::unexpected(last_error());
  return native_path(resolved);
}

// The attributes of a name as Windows reports them, the link itself for a symbolic link.
std::uint32_t attributes_of(const struct stat& status) {
  std::uint32_t attributes = S_ISDIR(status.st_mode) ? file_attribute::directory : 0;
  if (S_ISLNK(status.st_mode)) attributes |= file_attribute::reparse_point;
  if ((status.st_mode & S_IWUSR) == 0) attributes |= file_attribute::read_only;
  return attributes == 0 ? file_attribute::normal : attributes;
}

int descriptor(FileHandle file) { return static_cast<int>(static_cast<std::uintptr_t>(file)); }

Win32Result<> done(int status) {
  if (status != 0) return std::unexpected(last_error());
  return {};
}

}  // namespace

Win32Result<FileHandle> PosixFileSystem::create_file(const WideString& path, std::uint32_t access, std::uint32_t,
                                                     std::uint32_t disposition) {
  const bool writes = (access & file_access::generic_write) != 0;
  int flags = writes ? O_RDWR : O_RDONLY;
  if (disposition == file_disposition::create_new) flags |= O_CREAT | O_EXCL;
  const int fd = ::open(posix_path(path).c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_error());
  return static_cast<FileHandle>(static_cast<std::uintptr_t>(fd));
}

Win32Result<std::size_t> PosixFileSystem::write_file(FileHandle file, std::span<const std::byte> bytes) {
  const ssize_t written = ::write(descriptor(file), bytes.data(), bytes.size());
  if (written < 0) return std::unexpected(last_error());
  return static_cast<std::size_t>(written);
}

Win32Result<std::size_t> PosixFileSystem::read_file(FileHandle file, std::span<std::byte> buffer) {
  const ssize_t read = ::read(descriptor(file), buffer.data(), buffer.size());
  if (read < 0) return std::unexpected(last_error());
  return static_cast<std::size_t>(read);
}

Win32Result<> PosixFileSystem::flush_file_buffers(FileHandle file) { return done(::fsync(descriptor(file))); }

void PosixFileSystem::close_file(FileHandle file) { ::close(descriptor(file)); }

Win32Result<> PosixFileSystem::delete_file(const WideString& path) { return done(::unlink(posix_path(path).c_str())); }

Win32Result<> PosixFileSystem::move_file_replace(const WideString& from, const WideString& to) {
  return done(::rename(posix_path(from).c_str(), posix_path(to).c_str()));
}

Win32Result<> PosixFileSystem::move_file(const WideString& from, const WideString& to) {
  if (::renameat2(AT_FDCWD, posix_path(from).c_str(), AT_FDCWD, posix_path(to).c_str(), RENAME_NOREPLACE) != 0) {
    return std::unexpected(errno == EEXIST ? win32_error::already_exists : last_error());
  }
  return {};
}

// A file without write permission for its owner reads as read-only.
Win32Result<std::uint32_t> PosixFileSystem::get_file_attributes(const WideString& path) {
  struct stat status {};
  if (::lstat(posix_path(path).c_str(), &status) != 0) return std::unexpected(last_error());
  return attributes_of(status);
}

Win32Result<> PosixFileSystem::set_file_attributes(const WideString& path, std::uint32_t attributes) {
  const bool read_only = (attributes & file_attribute::read_only) != 0;
  return done(::chmod(posix_path(path).c_str(), read_only ? 0444 : 0644));
}

Win32Result<FileMetadata> PosixFileSystem::query_metadata(const WideString& path) {
  struct stat status {};
  if (::stat(posix_path(path).c_str(), &status) != 0) return std::unexpected(last_error());
  return FileMetadata{S_ISDIR(status.st_mode)};
}

Win32Result<> PosixFileSystem::create_directory(const WideString& path) {
  if (::mkdir(posix_path(path).c_str(), 0755) != 0) {
    return std::unexpected(errno == EEXIST ? win32_error::already_exists : last_error());
  }
  return {};
}

Win32Result<> PosixFileSystem::remove_directory(const WideString& path) {
  return done(::rmdir(posix_path(path).c_str()));
}

Win32Result<std::vector<FolderEntry>> PosixFileSystem::list_folder(const WideString& folder) {
  const std::string path = posix_path(folder);
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return std::unexpected(errno == ENOENT ? win32_error::path_not_found : last_error());
  std::vector<FolderEntry> entries;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({native_path(name), attributes_of(status), static_cast<std::uint64_t>(status.st_size)});
  }
  ::closedir(directory);
  return entries;
}

Win32Result<NativePath> PosixFileSystem::final_path_name(const WideString& path) {
  return resolved_path(posix_path(path));
}

Win32Result<NativePath> PosixFileSystem::final_path_of(FileHandle file) {
  // The kernel's link of the descriptor names the file it opened.
  return resolved_path("/proc/self/fd/" + std::to_string(static_cast<std::uintptr_t>(file)));
}

namespace {
constexpr Win32Code not_supported = 50;  // ERROR_NOT_SUPPORTED
}  // namespace

Win32Result<std::optional<FileHandle>> PosixFileSystem::open_marked_for_deletion(
    const WideString&, const std::function<bool(const NativePath&)>&) {
  return std::unexpected(not_supported);
}

Win32Result<> PosixFileSystem::set_delete_on_close(FileHandle, bool) { return std::unexpected(not_supported); }

}  // namespace tessaro::bench

#pragma once
// A fresh folder under the temporary folder for one Wine test, removed with everything in it
// (read-only files too) when the object goes.

#include <windows.h>

#include <array>
#include <string>

namespace tessaro {

class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::wstring& name) {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    if (GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()) == 0) return;
    path_ = std::wstring(temp.data()) + name + L"-" + std::to_wstring(GetCurrentProcessId());
    remove_tree(path_);
    made_ = CreateDirectoryW(path_.c_str(), nullptr) != FALSE;
  }
  ~TemporaryFolder() { remove_tree(path_); }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool made() const { return made_; }
  const std::wstring& path() const { return path_; }

 private:
  static void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_tree(child);
        } else {
          SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW(child.c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
  }

  std::wstring path_;
  bool made_ = false;
};

}  // namespace tessaro

// The file rules' table against the adapter, on real files under Wine; hold-file.exe plays the
// process that holds a file.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "file_system_contract.h"
#include "held_file.h"
#include "system/win32/file_system.h"
#include "temporary_folder.h"
#include "text/native_path.h"

namespace tessaro::contract {
namespace {

std::wstring to_w(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

class Win32Volume final : public Volume {
 public:
  FileSystemApi& files() override { return files_; }
  NativePath root() const override { return NativePath(folder_.path().begin(), folder_.path().end()); }
  void arrange(const Arrangement& arrangement) override {
    for (const std::string& folder : arrangement.folders) make_folders(folder + "\\");
    for (const auto& [name, content] : arrangement.files) {
      make_folders(name);
      HANDLE file =
          CreateFileW(path_of(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
      CloseHandle(file);
    }
    for (const std::string& name : arrangement.read_only) {
      SetFileAttributesW(path_of(name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    for (const std::string& name : arrangement.held) held_.push_back(std::make_unique<HeldFile>(path_of(name)));
  }
  void release_held() override { held_.clear(); }
  bool under_wine() const override { return true; }

 private:
  std::wstring path_of(const std::string& name) const { return to_w(join_path(root(), name)); }
  // Every folder on the way to the last component of name.
  void make_folders(const std::string& name) const {
    for (std::size_t end = name.find('\\'); end != std::string::npos; end = name.find('\\', end + 1)) {
      CreateDirectoryW(path_of(name.substr(0, end)).c_str(), nullptr);
    }
  }

  TemporaryFolder folder_{L"tessaro-file-rules"};
  win32::Win32FileSystem files_;
  std::vector<std::unique_ptr<HeldFile>> held_;
};

}  // namespace

std::unique_ptr<Volume> make_volume() { return std::make_unique<Win32Volume>(); }

}  // namespace tessaro::contract

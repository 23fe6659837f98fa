// The shortcut written through the real COM adapter, and read back through the shell's
// own link object.

#include <windows.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <objidl.h>
#include <propkey.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "registration/shortcut.h"
#include "system/result.h"
#include "system/win32/com.h"

namespace tessaro {
namespace {

NativePath native(const std::wstring& text) { return NativePath(text.begin(), text.end()); }
std::wstring wide(const NativePath& path) { return std::wstring(path.begin(), path.end()); }

bool file_exists(const NativePath& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct ReadBack {
  HRESULT loaded = E_FAIL;
  std::wstring target;
  std::wstring description;
};

// Loads the link file into a fresh shell link, in an apartment of its own.
ReadBack read_link(const NativePath& link) {
  ReadBack back;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return back;
  IShellLinkW* shell_link = nullptr;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shell_link))) &&
      SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    back.loaded = file->Load(wide(link).c_str(), STGM_READ);
    wchar_t buffer[MAX_PATH + 1] = {};
    if (SUCCEEDED(shell_link->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH))) back.target = buffer;
    wchar_t text[1024] = {};
    if (SUCCEEDED(shell_link->GetDescription(text, 1024))) back.description = text;
  }
  if (file) file->Release();
  if (shell_link) shell_link->Release();
  CoUninitialize();
  return back;
}

class ComAdapter : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = native(std::wstring(temp) + L"tessaro-com-test-" + std::to_wstring(GetCurrentProcessId()));
    ASSERT_TRUE(CreateDirectoryW(wide(folder_).c_str(), nullptr));
    link_ = folder_ + u"\\Tessaro.lnk";
    spec_.target = folder_ + u"\\tessaro.exe";
    spec_.description = "Über SSH und SFTP mit Servern verbinden";
    spec_.app_user_model_id = "app.tessaro.desktop";
    // The target exists, as it does after an install.
    HANDLE target = CreateFileW(wide(spec_.target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(target, INVALID_HANDLE_VALUE);
    CloseHandle(target);
  }

  void TearDown() override {
    DeleteFileW(wide(link_).c_str());
    DeleteFileW(wide(spec_.target).c_str());
    RemoveDirectoryW(wide(folder_).c_str());
  }

  void expect_link_as_written() const {
    const ReadBack back = read_link(link_);
    EXPECT_EQ(back.loaded, S_OK);
    EXPECT_EQ(back.target, wide(spec_.target));
    EXPECT_EQ(back.description, L"\u00DCber SSH und SFTP mit Servern verbinden");
  }

  NativePath folder_;
  NativePath link_;
  ShortcutContent spec_;
  win32::Win32Com com_;
};

TEST_F(ComAdapter, WritesALinkThatTheShellReadsBack) {
  ASSERT_EQ(create_shortcut(com_, link_, spec_), (Result<void, IoError>()));
  ASSERT_TRUE(file_exists(link_));
  expect_link_as_written();
  // COM was left: the thread can enter the other apartment mode now.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST_F(ComAdapter, ReplacesAnExistingLink) {
  HANDLE old = CreateFileW(wide(link_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(old, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(old, "not a link", 10, &written, nullptr);
  CloseHandle(old);

  ASSERT_EQ(create_shortcut(com_, link_, spec_), (Result<void, IoError>()));
  expect_link_as_written();
}

TEST_F(ComAdapter, InTheSameApartmentModeWritesTheLinkAndLeavesComAsItWas) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);

  EXPECT_EQ(create_shortcut(com_, link_, spec_), (Result<void, IoError>()));

  // Still initialised once, in the same mode: another call in it answers S_FALSE.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  expect_link_as_written();
}

TEST_F(ComAdapter, InTheOtherApartmentModeFailsWithoutWritingOrLeavingCom) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);

  EXPECT_EQ(create_shortcut(com_, link_, spec_),
            (Result<void, IoError>(std::unexpect, IoError::os(static_cast<std::uint32_t>(RPC_E_CHANGED_MODE)))));

  EXPECT_FALSE(file_exists(link_));
  // No CoUninitialize was made for the failed call: the thread is still in its own mode.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
}

TEST_F(ComAdapter, AMissingFolderIsTheErrorOfSave) {
  const NativePath nowhere = folder_ + u"\\missing\\Tessaro.lnk";

  const auto result = create_shortcut(com_, nowhere, spec_);

  ASSERT_FALSE(result);
  ASSERT_TRUE(std::holds_alternative<OsError>(result.error().cause));
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(std::get<OsError>(result.error().cause).code)));
  EXPECT_FALSE(file_exists(nowhere));
}

// Wine keeps no property store in the link file, so the key of the application identity
// is checked against the one the system's headers define.
TEST(ComPort, TheApplicationIdentityKeyIsTheSystemsOwn) {
  const PROPERTYKEY& system = PKEY_AppUserModel_ID;
  const PropertyKey& ours = pkey_app_user_model_id;
  EXPECT_EQ(ours.fmtid.data1, system.fmtid.Data1);
  EXPECT_EQ(ours.fmtid.data2, system.fmtid.Data2);
  EXPECT_EQ(ours.fmtid.data3, system.fmtid.Data3);
  for (std::size_t i = 0; i < ours.fmtid.data4.size(); ++i) {
    EXPECT_EQ(ours.fmtid.data4[i], system.fmtid.Data4[i]) << "byte " << i;
  }
  EXPECT_EQ(ours.pid, system.pid);
}

}  // namespace
}  // namespace tessaro

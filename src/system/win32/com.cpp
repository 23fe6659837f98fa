#include "system/win32/com.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <propsys.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <string>

#include "system/win32/wchar_buffer.h"

// The port's constants are passed to the calls as they stand.
static_assert(tessaro::coinit_apartmentthreaded == COINIT_APARTMENTTHREADED &&
              tessaro::coinit_multithreaded == COINIT_MULTITHREADED &&
              tessaro::coinit_disable_ole1dde == COINIT_DISABLE_OLE1DDE);
static_assert(tessaro::hresult::s_false == S_FALSE && tessaro::hresult::rpc_e_changed_mode == RPC_E_CHANGED_MODE);

namespace tessaro::win32 {
namespace {

PROPERTYKEY to_property_key(const PropertyKey& key) {
  PROPERTYKEY native{};
  native.fmtid.Data1 = key.fmtid.data1;
  native.fmtid.Data2 = key.fmtid.data2;
  native.fmtid.Data3 = key.fmtid.data3;
  for (std::size_t i = 0; i < key.fmtid.data4.size(); ++i) native.fmtid.Data4[i] = key.fmtid.data4[i];
  native.pid = key.pid;
  return native;
}

class Win32PersistFile final : public PersistFileObject {
 public:
  explicit Win32PersistFile(IPersistFile* file) : file_(file) {}

  HResult save(const WideString& path, bool remember) override {
    const std::wstring wide_path = to_wchar(path);
    return file_->Save(wide_path.c_str(), remember ? TRUE : FALSE);
  }

  HResult load(const WideString& path) override {
    const std::wstring wide_path = to_wchar(path);
    return file_->Load(wide_path.c_str(), STGM_READ);
  }

  void release() override {
    file_->Release();
    delete this;
  }

 private:
  IPersistFile* file_;
};

class Win32PropertyStore final : public PropertyStoreObject {
 public:
  explicit Win32PropertyStore(IPropertyStore* store) : store_(store) {}

  HResult set_string_value(const PropertyKey& key, const WideString& text) override {
    std::wstring value = to_wchar(text);
    const PROPERTYKEY native_key = to_property_key(key);
    // A VT_LPWSTR that points to our own buffer: SetValue copies it, so it is not cleared.
    PROPVARIANT variant;
    PropVariantInit(&variant);
    variant.vt = VT_LPWSTR;
    variant.pwszVal = value.data();
    return store_->SetValue(native_key, variant);
  }

  HResult commit() override { return store_->Commit(); }

  void release() override {
    store_->Release();
    delete this;
  }

 private:
  IPropertyStore* store_;
};

class Win32ShellLink final : public ShellLinkObject {
 public:
  explicit Win32ShellLink(IShellLinkW* link) : link_(link) {}

  HResult set_path(const WideString& target) override {
    const std::wstring wide = to_wchar(target);
    return link_->SetPath(wide.c_str());
  }

  HResult get_path(NativePath& target) override {
    std::wstring buffer(path_buffer_units, L'\0');
    const HRESULT result = link_->GetPath(buffer.data(), static_cast<int>(buffer.size()), nullptr, 0);
    target = NativePath(from_wchar(buffer.c_str(), wcsnlen(buffer.c_str(), buffer.size())));
    return result;
  }

  HResult set_description(const WideString& text) override {
    const std::wstring wide = to_wchar(text);
    return link_->SetDescription(wide.c_str());
  }

  HResult query_property_store(PropertyStoreObject** store) override {
    *store = nullptr;
    IPropertyStore* native = nullptr;
    const HRESULT result = link_->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&native));
    if (native) *store = new Win32PropertyStore(native);
    return result;
  }

  HResult query_persist_file(PersistFileObject** file) override {
    *file = nullptr;
    IPersistFile* native = nullptr;
    const HRESULT result = link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&native));
    if (native) *file = new Win32PersistFile(native);
    return result;
  }

  void release() override {
    link_->Release();
    delete this;
  }

 private:
  IShellLinkW* link_;
};

}  // namespace

HResult Win32Com::co_initialize_ex(std::uint32_t flags) { return CoInitializeEx(nullptr, flags); }

void Win32Com::co_uninitialize() { CoUninitialize(); }

HResult Win32Com::co_create_shell_link(ShellLinkObject** link) {
  *link = nullptr;
  IShellLinkW* native = nullptr;
  const HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          reinterpret_cast<void**>(&native));
  if (native) *link = new Win32ShellLink(native);
  return result;
}

}  // namespace tessaro::win32

#pragma once
// COM and the shell-link object, mirroring the interfaces we use.

#include <cstddef>
#include <cstdint>

#include "system/guid.h"
#include "system/wide_string.h"
#include "system/win32_types.h"

namespace tessaro {

inline constexpr std::uint32_t coinit_apartmentthreaded = 0x2;  // COINIT_APARTMENTTHREADED
inline constexpr std::uint32_t coinit_multithreaded = 0x0;      // COINIT_MULTITHREADED
inline constexpr std::uint32_t coinit_disable_ole1dde = 0x4;    // COINIT_DISABLE_OLE1DDE

struct PropertyKey {
  Guid fmtid;
  std::uint32_t pid;
  friend bool operator==(const PropertyKey&, const PropertyKey&) = default;
};

// PKEY_AppUserModel_ID: {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5
inline constexpr PropertyKey pkey_app_user_model_id{
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};

// IPersistFile
class PersistFileObject {
 public:
  [[nodiscard]] virtual HResult save(const WideString& path, bool remember) = 0;
  // Load(path, STGM_READ).
  [[nodiscard]] virtual HResult load(const WideString& path) = 0;
  virtual void release() = 0;

 protected:
  ~PersistFileObject() = default;
};

// IPropertyStore
class PropertyStoreObject {
 public:
  // SetValue with a PROPVARIANT of type VT_LPWSTR pointing to the text.
  [[nodiscard]] virtual HResult set_string_value(const PropertyKey& key, const WideString& text) = 0;
  [[nodiscard]] virtual HResult commit() = 0;
  virtual void release() = 0;

 protected:
  ~PropertyStoreObject() = default;
};

// IShellLinkW
class ShellLinkObject {
 public:
  [[nodiscard]] virtual HResult set_path(const WideString& target) = 0;
  [[nodiscard]] virtual HResult set_description(const WideString& text) = 0;
  // GetPath with a buffer of path_buffer_units and no flags: the target's path as the link
  // holds it, cut to the buffer.
  static constexpr std::size_t path_buffer_units = 32768;
  [[nodiscard]] virtual HResult get_path(NativePath& target) = 0;
  // QueryInterface(IID_IPropertyStore); the pointer may stay null even on success.
  [[nodiscard]] virtual HResult query_property_store(PropertyStoreObject** store) = 0;
  // QueryInterface(IID_IPersistFile); the pointer may stay null even on success.
  [[nodiscard]] virtual HResult query_persist_file(PersistFileObject** file) = 0;
  virtual void release() = 0;

 protected:
  ~ShellLinkObject() = default;
};

class ComApi {
 public:
  virtual ~ComApi() = default;

  // CoInitializeEx(nullptr, flags).
  [[nodiscard]] virtual HResult co_initialize_ex(std::uint32_t flags) = 0;
  virtual void co_uninitialize() = 0;
  // CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link);
  // the pointer may stay null even on success.
  [[nodiscard]] virtual HResult co_create_shell_link(ShellLinkObject** link) = 0;
};

// Passes every call on to another COM unchanged: a decorator derives from it and overrides
// only the calls it changes.
class ForwardingCom : public ComApi {
 public:
  explicit ForwardingCom(ComApi& inner) : inner_(inner) {}

  HResult co_initialize_ex(std::uint32_t flags) override { return inner_.co_initialize_ex(flags); }
  void co_uninitialize() override { inner_.co_uninitialize(); }
  HResult co_create_shell_link(ShellLinkObject** link) override { return inner_.co_create_shell_link(link); }

 private:
  ComApi& inner_;
};

}  // namespace tessaro

#include "registration/shortcut.h"

#include <memory>

#include "manifest/name_rules.h"
#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// Releases a COM interface of the port when its owner goes out of scope.
struct Releaser {
  template <class Interface>
  void operator()(Interface* object) const {
    object->release();
  }
};
template <class Interface>
using Owned = std::unique_ptr<Interface, Releaser>;

IoError hresult_error(HResult result) { return IoError::os(static_cast<std::uint32_t>(result)); }

// Obtains an interface through query: a failure, or a success that leaves the pointer
// null, is an error.
template <class Interface, class Query>
Result<Owned<Interface>, IoError> obtain(Query query) {
  Interface* raw = nullptr;
  const HResult result = query(&raw);
  Owned<Interface> owned(raw);
  if (failed(result)) return std::unexpected(hresult_error(result));
  if (!owned) return std::unexpected(IoError::fault(IoFault::NoInterface));
  return owned;
}

Result<void, IoError> succeeded(HResult result) {
  if (failed(result)) return std::unexpected(hresult_error(result));
  return {};
}

// Everything after CoInitializeEx. The interfaces are released on return in the reverse
// order of obtaining them: persist file, property store, shell link.
Result<void, IoError> write_link(ComApi& com, const NativePath& link_path, const ShortcutContent& shortcut) {
  auto link = obtain<ShellLinkObject>([&](ShellLinkObject** out) { return com.co_create_shell_link(out); });
  if (!link) return std::unexpected(link.error());

  if (auto set = succeeded((*link)->set_path(to_wide(shortcut.target))); !set) return set;
  if (auto set = succeeded((*link)->set_description(to_wide(shortcut.description))); !set) return set;

  auto store =
      obtain<PropertyStoreObject>([&](PropertyStoreObject** out) { return (*link)->query_property_store(out); });
  if (!store) return std::unexpected(store.error());
  const WideString app_id = to_wide(shortcut.app_user_model_id);
  if (auto set = succeeded((*store)->set_string_value(pkey_app_user_model_id, app_id)); !set) return set;
  if (auto committed = succeeded((*store)->commit()); !committed) return committed;

  auto file = obtain<PersistFileObject>([&](PersistFileObject** out) { return (*link)->query_persist_file(out); });
  if (!file) return std::unexpected(file.error());
  return succeeded((*file)->save(to_wide(link_path), true));
}

// Reads the saved link into a new shell link: the shell saves a link whose target it cannot
// store (a path of MAX_PATH characters or more) without complaint, and such a link opens nothing.
Result<void, IoError> check_saved_link(ComApi& com, const NativePath& link_path, const NativePath& target) {
  auto link = obtain<ShellLinkObject>([&](ShellLinkObject** out) { return com.co_create_shell_link(out); });
  if (!link) return std::unexpected(link.error());
  auto file = obtain<PersistFileObject>([&](PersistFileObject** out) { return (*link)->query_persist_file(out); });
  if (!file) return std::unexpected(file.error());
  if (auto loaded = succeeded((*file)->load(to_wide(link_path))); !loaded) return loaded;
  NativePath saved_target;
  if (auto read = succeeded((*link)->get_path(saved_target)); !read) return read;
  if (!names_equal(from_wide_lossy(saved_target), from_wide_lossy(target))) {
    return std::unexpected(IoError::fault(IoFault::ShortcutLeadsElsewhere));
  }
  return {};
}

}  // namespace

Result<void, IoError> create_shortcut(ComApi& com, const NativePath& link, const ShortcutContent& shortcut) {
  const HResult initialised = com.co_initialize_ex(coinit_apartmentthreaded | coinit_disable_ole1dde);
  if (failed(initialised)) return std::unexpected(hresult_error(initialised));
  // S_FALSE (already initialised in this mode) counts too: one CoUninitialize balances it.
  auto written = write_link(com, link, shortcut);
  if (written) written = check_saved_link(com, link, shortcut.target);
  com.co_uninitialize();
  return written;
}

}  // namespace tessaro

#include "simulated_com.h"

#include <map>
#include <tuple>

#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::sim {
namespace {

constexpr HResult hresult_path_not_found = static_cast<HResult>(0x80070003u);
constexpr HResult hresult_access_denied = static_cast<HResult>(0x80070005u);
constexpr HResult hresult_invalid_data = static_cast<HResult>(0x8007000Du);
constexpr std::size_t max_path_units = 260;

HResult planted(std::uint32_t code) { return static_cast<HResult>(code); }

constexpr std::string_view target_field = "target=";
constexpr std::string_view description_field = "description=";
constexpr std::string_view app_id_field = "app_user_model_id=";

}  // namespace

// One shell-link object. The property store and persist file it hands out are facets of
// it, each a pointer of its own that must be released.
class SimulatedCom::Link final : public ShellLinkObject {
 public:
  explicit Link(SimulatedCom& com) : com_(com) { ++com_.outstanding_; }

  HResult set_path(const WideString& target) override {
    if (auto code = com_.core_.enter(Operation::set_path, target.view())) return planted(*code);
    target_ = NativePath(target.view());
    return hresult::s_ok;
  }

  HResult get_path(NativePath& target) override {
    if (auto code = com_.core_.enter(Operation::get_path)) return planted(*code);
    target = target_.substr(0, path_buffer_units - 1);
    return hresult::s_ok;
  }

  HResult set_description(const WideString& text) override {
    if (auto code = com_.core_.enter(Operation::set_description, text.view())) return planted(*code);
    description_ = NativePath(text.view());
    return hresult::s_ok;
  }

  HResult query_property_store(PropertyStoreObject** store) override {
    *store = nullptr;
    if (auto code = com_.core_.enter(Operation::query_property_store)) return planted(*code);
    if (com_.succeed_without_pointer.contains(Operation::query_property_store)) return hresult::s_ok;
    stores_.push_back(std::make_unique<Store>(*this));
    *store = stores_.back().get();
    return hresult::s_ok;
  }

  HResult query_persist_file(PersistFileObject** file) override {
    *file = nullptr;
    if (auto code = com_.core_.enter(Operation::query_persist_file)) return planted(*code);
    if (com_.succeed_without_pointer.contains(Operation::query_persist_file)) return hresult::s_ok;
    files_.push_back(std::make_unique<File>(*this));
    *file = files_.back().get();
    return hresult::s_ok;
  }

  void release() override { com_.release_reference(Operation::release_shell_link, released_); }

 private:
  // IPropertyStore: values set are pending until Commit hands them to the link.
  class Store final : public PropertyStoreObject {
   public:
    explicit Store(Link& link) : link_(link) { ++link_.com_.outstanding_; }

    HResult set_string_value(const PropertyKey& key, const WideString& text) override {
      if (auto code = link_.com_.core_.enter(Operation::set_string_value, text.view())) return planted(*code);
      pending_.insert_or_assign(key, NativePath(text.view()));
      return hresult::s_ok;
    }

    HResult commit() override {
      if (auto code = link_.com_.core_.enter(Operation::commit)) return planted(*code);
      for (const auto& [key, value] : pending_) {
        if (key == pkey_app_user_model_id) link_.app_user_model_id_ = value;
      }
      pending_.clear();
      return hresult::s_ok;
    }

    void release() override { link_.com_.release_reference(Operation::release_property_store, released_); }

   private:
    struct KeyOrder {
      bool operator()(const PropertyKey& a, const PropertyKey& b) const {
        const auto tie = [](const PropertyKey& k) {
          return std::tuple(k.fmtid.data1, k.fmtid.data2, k.fmtid.data3, k.fmtid.data4, k.pid);
        };
        return tie(a) < tie(b);
      }
    };

    Link& link_;
    std::map<PropertyKey, NativePath, KeyOrder> pending_;
    bool released_ = false;
  };

  // IPersistFile: Save writes what the link holds as text.
  class File final : public PersistFileObject {
   public:
    explicit File(Link& link) : link_(link) { ++link_.com_.outstanding_; }

    HResult save(const WideString& path, bool remember) override {
      if (auto code = link_.com_.core_.enter(Operation::save, path.view())) return planted(*code);
      const NativePath link_path(path.view());
      SimulatedFileSystem& files = link_.com_.files_;
      const std::optional<NativePath> folder = parent_folder(link_path);
      if (!folder || !files.is_directory(*folder)) return hresult_path_not_found;
      if (files.is_directory(link_path)) return hresult_access_denied;
      files.add_file(link_path, link_.text());
      link_.com_.latest_save_remember_ = remember;
      return hresult::s_ok;
    }

    HResult load(const WideString& path) override {
      if (auto code = link_.com_.core_.enter(Operation::load, path.view())) return planted(*code);
      const auto text = link_.com_.files_.content(NativePath(path.view()));
      if (!text) return hresult_path_not_found;
      const auto saved = parse_saved_shortcut(*text);
      if (!saved) return hresult_invalid_data;
      link_.target_ = native_path(saved->target);
      link_.description_ = native_path(saved->description);
      return hresult::s_ok;
    }

    void release() override { link_.com_.release_reference(Operation::release_persist_file, released_); }

   private:
    Link& link_;
    bool released_ = false;
  };

  // The shell saves no local path for a target of MAX_PATH units or more.
  std::string text() const {
    std::string text;
    const NativePath saved_target = target_.size() < max_path_units ? target_ : NativePath();
    text.append(target_field).append(from_wide_lossy(saved_target)).append("\n");
    text.append(description_field).append(from_wide_lossy(description_)).append("\n");
    if (app_user_model_id_) text.append(app_id_field).append(from_wide_lossy(*app_user_model_id_)).append("\n");
    return text;
  }

  SimulatedCom& com_;
  NativePath target_;
  NativePath description_;
  std::optional<NativePath> app_user_model_id_;
  std::vector<std::unique_ptr<Store>> stores_;
  std::vector<std::unique_ptr<File>> files_;
  bool released_ = false;
};

SimulatedCom::SimulatedCom(SimulationCore& core, SimulatedFileSystem& files) : core_(core), files_(files) {}

SimulatedCom::~SimulatedCom() = default;

void SimulatedCom::preset_apartment(Apartment mode, std::size_t count) {
  apartment_ = count == 0 ? Apartment::Uninitialised : mode;
  initialisations_ = apartment_ == Apartment::Uninitialised ? 0 : count;
}

HResult SimulatedCom::co_initialize_ex(std::uint32_t flags) {
  if (auto code = core_.enter(Operation::co_initialize_ex)) return planted(*code);
  latest_flags_ = flags;
  const Apartment wanted =
      (flags & coinit_apartmentthreaded) != 0 ? Apartment::SingleThreaded : Apartment::MultiThreaded;
  if (apartment_ == Apartment::Uninitialised) {
    apartment_ = wanted;
    initialisations_ = 1;
    return hresult::s_ok;
  }
  if (apartment_ != wanted) return hresult::rpc_e_changed_mode;
  ++initialisations_;
  return hresult::s_false;
}

void SimulatedCom::co_uninitialize() {
  core_.note(Operation::co_uninitialize);
  if (initialisations_ == 0) {
    ++unbalanced_;
    return;
  }
  if (--initialisations_ == 0) apartment_ = Apartment::Uninitialised;
}

HResult SimulatedCom::co_create_shell_link(ShellLinkObject** link) {
  *link = nullptr;
  if (auto code = core_.enter(Operation::co_create_shell_link)) return planted(*code);
  if (apartment_ == Apartment::Uninitialised) return co_e_notinitialized;
  if (succeed_without_pointer.contains(Operation::co_create_shell_link)) return hresult::s_ok;
  links_.push_back(std::make_unique<Link>(*this));
  *link = links_.back().get();
  return hresult::s_ok;
}

void SimulatedCom::release_reference(Operation operation, bool& released) {
  core_.note(operation);
  if (released) {
    ++extra_releases_;
    return;
  }
  released = true;
  --outstanding_;
}

std::optional<SavedShortcut> parse_saved_shortcut(std::string_view text) {
  SavedShortcut saved;
  bool has_target = false;
  bool has_description = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.starts_with(target_field) && !has_target) {
      saved.target = line.substr(target_field.size());
      has_target = true;
    } else if (line.starts_with(description_field) && !has_description) {
      saved.description = line.substr(description_field.size());
      has_description = true;
    } else if (line.starts_with(app_id_field) && !saved.app_user_model_id) {
      saved.app_user_model_id = std::string(line.substr(app_id_field.size()));
    } else {
      return std::nullopt;
    }
  }
  if (!has_target || !has_description) return std::nullopt;
  return saved;
}

}  // namespace tessaro::sim

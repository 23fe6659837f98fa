#include "simulated_registry.h"

#include <algorithm>
#include <utility>

#include "text/wide_text.h"

namespace tessaro::sim {
namespace {

// Registry names compare without regard to case; the setup's own names are ASCII.
constexpr char16_t folded_unit(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

std::u16string folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = folded_unit(c);
  return out;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (folded_unit(a[i]) != folded_unit(b[i])) return false;
  }
  return true;
}

bool is_below(std::u16string_view folded_path, std::u16string_view folded_key) {
  return folded_path.size() > folded_key.size() && folded_path.starts_with(folded_key) &&
         folded_path[folded_key.size()] == u'\\';
}

std::u16string value_subject(std::u16string_view key, std::u16string_view name) {
  std::u16string subject(key);
  subject += u'\\';
  subject += name;
  return subject;
}

RegistryData string_data(std::string_view utf8) {
  const WideString wide = to_wide(utf8);
  const std::u16string_view units = wide.with_terminator();
  RegistryData data{registry_type::sz, std::vector<std::byte>(units.size() * 2)};
  for (std::size_t i = 0; i < units.size(); ++i) {
    data.bytes[2 * i] = static_cast<std::byte>(units[i] & 0xFF);
    data.bytes[2 * i + 1] = static_cast<std::byte>(units[i] >> 8);
  }
  return data;
}

}  // namespace

SimulatedRegistry::SimulatedRegistry(SimulationCore& core) : core_(core) {}

SimulatedRegistry::Key& SimulatedRegistry::ensure_key(std::u16string_view path) {
  // Every parent exists as a key of its own, as RegCreateKeyExW leaves them.
  for (std::size_t end = path.find(u'\\'); end != std::u16string_view::npos; end = path.find(u'\\', end + 1)) {
    const std::u16string_view parent = path.substr(0, end);
    keys_.try_emplace(folded(parent), Key{std::u16string(parent), {}});
  }
  return keys_.try_emplace(folded(path), Key{std::u16string(path), {}}).first->second;
}

const SimulatedRegistry::Key* SimulatedRegistry::find_key(std::u16string_view path) const {
  const auto found = keys_.find(folded(path));
  return found == keys_.end() ? nullptr : &found->second;
}

void SimulatedRegistry::put_value(Key& key, std::u16string_view name, RegistryData data) {
  for (Value& existing : key.values) {
    if (same_name(existing.name, name)) {
      existing.data = std::move(data);
      return;
    }
  }
  key.values.push_back(Value{std::u16string(name), std::move(data)});
}

const SimulatedRegistry::Value* SimulatedRegistry::find_value(const Key& key, std::u16string_view name) {
  for (const Value& existing : key.values) {
    if (same_name(existing.name, name)) return &existing;
  }
  return nullptr;
}

void SimulatedRegistry::create_key(std::string_view key) { ensure_key(native_path(key)); }

void SimulatedRegistry::set_string(std::string_view key, std::string_view name, std::string_view utf8) {
  set_value(key, name, string_data(utf8));
}

void SimulatedRegistry::set_dword(std::string_view key, std::string_view name, std::uint32_t value) {
  RegistryData data{registry_type::dword, {}};
  for (int shift = 0; shift < 32; shift += 8) data.bytes.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
  set_value(key, name, std::move(data));
}

void SimulatedRegistry::set_value(std::string_view key, std::string_view name, RegistryData data) {
  put_value(ensure_key(native_path(key)), native_path(name), std::move(data));
}

void SimulatedRegistry::after_next_size_query(std::function<void()> change) { after_size_query_ = std::move(change); }

std::optional<RegistryData> SimulatedRegistry::value(std::string_view key, std::string_view name) const {
  const Key* found = find_key(native_path(key));
  if (found == nullptr) return std::nullopt;
  const Value* value = find_value(*found, native_path(name));
  if (value == nullptr) return std::nullopt;
  return value->data;
}

std::optional<std::string> SimulatedRegistry::string_value(std::string_view key, std::string_view name) const {
  const std::optional<RegistryData> data = value(key, name);
  if (!data || data->type != registry_type::sz) return std::nullopt;
  std::u16string units(data->bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(std::to_integer<unsigned>(data->bytes[2 * i]) |
                                     (std::to_integer<unsigned>(data->bytes[2 * i + 1]) << 8));
  }
  if (!units.empty() && units.back() == u'\0') units.pop_back();
  return from_wide_lossy(units);
}

std::vector<std::string> SimulatedRegistry::value_names(std::string_view key) const {
  std::vector<std::string> names;
  if (const Key* found = find_key(native_path(key))) {
    for (const Value& value : found->values) names.push_back(from_wide_lossy(value.name));
  }
  return names;
}

bool SimulatedRegistry::key_exists(std::string_view key) const { return find_key(native_path(key)) != nullptr; }

Win32Result<RegistryKey> SimulatedRegistry::reg_create_key(const WideString& key) {
  if (auto code = core_.enter(Operation::reg_create_key, key.view())) return std::unexpected(*code);
  ensure_key(key.view());
  const std::uintptr_t handle = next_handle_;
  next_handle_ += 4;
  open_handles_[handle] = std::u16string(key.view());
  return RegistryKey{handle};
}

Win32Result<> SimulatedRegistry::reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                                               std::span<const std::byte> data) {
  const auto handle = open_handles_.find(static_cast<std::uintptr_t>(key));
  const std::u16string key_path = handle == open_handles_.end() ? std::u16string() : handle->second;
  if (auto code = core_.enter(Operation::reg_set_value, value_subject(key_path, name.view()))) {
    return std::unexpected(*code);
  }
  if (handle == open_handles_.end()) return std::unexpected(win32_error::invalid_handle);
  const auto target = keys_.find(folded(handle->second));
  if (target == keys_.end()) return std::unexpected(error_key_deleted);
  put_value(target->second, name.view(), RegistryData{type, std::vector<std::byte>(data.begin(), data.end())});
  return {};
}

void SimulatedRegistry::reg_close_key(RegistryKey key) {
  const auto handle = open_handles_.find(static_cast<std::uintptr_t>(key));
  core_.note(Operation::reg_close_key, handle == open_handles_.end() ? std::u16string() : handle->second);
  if (handle != open_handles_.end()) open_handles_.erase(handle);
}

Win32Result<> SimulatedRegistry::reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                                               std::optional<std::span<std::byte>> buffer, std::uint32_t& size) {
  if (auto code = core_.enter(Operation::reg_get_value, value_subject(key.view(), name.view()))) {
    return std::unexpected(*code);
  }
  // Only the one request the setup makes is modelled: REG_SZ without expansion. The real call
  // without RRF_NOEXPAND would expand a REG_EXPAND_SZ and return it as text; a request the
  // simulation cannot answer as Windows would is refused.
  if (flags != (rrf_rt_reg_sz | rrf_noexpand)) return std::unexpected(win32_error::invalid_parameter);
  const Key* found = find_key(key.view());
  const Value* value = found == nullptr ? nullptr : find_value(*found, name.view());
  if (value == nullptr) return std::unexpected(win32_error::file_not_found);
  if (value->data.type != registry_type::sz) return std::unexpected(win32_error::unsupported_type);
  const auto needed = static_cast<std::uint32_t>(value->data.bytes.size());
  if (!buffer) {
    size = needed;
    if (after_size_query_) std::exchange(after_size_query_, nullptr)();
    return {};
  }
  if (size < needed || buffer->size() < needed) {
    size = needed;
    return std::unexpected(win32_error::more_data);
  }
  std::copy(value->data.bytes.begin(), value->data.bytes.end(), buffer->begin());
  size = needed;
  return {};
}

Win32Result<> SimulatedRegistry::reg_delete_tree(const WideString& key) {
  if (auto code = core_.enter(Operation::reg_delete_tree, key.view())) return std::unexpected(*code);
  const std::u16string target = folded(key.view());
  if (!keys_.contains(target)) return std::unexpected(win32_error::file_not_found);
  std::erase_if(keys_, [&](const auto& entry) { return entry.first == target || is_below(entry.first, target); });
  return {};
}

}  // namespace tessaro::sim

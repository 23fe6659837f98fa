#pragma once
// The simulated registry: HKEY_CURRENT_USER only. Key and value names compare without
// regard to letter case and keep the case they were created with. Values are typed raw
// bytes, kept in the order they were first written.
//
// Subjects of the recorded calls, for planting faults: the key path as given; for
// reg_set_value and reg_get_value the key path, "\" and the value name, so that a fault
// on one value can name just the value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation_core.h"
#include "system/registry_api.h"

namespace tessaro::sim {

struct RegistryData {
  std::uint32_t type;
  std::vector<std::byte> bytes;
  friend bool operator==(const RegistryData&, const RegistryData&) = default;
};

inline constexpr Win32Code error_key_deleted = 1018;  // ERROR_KEY_DELETED

class SimulatedRegistry final : public RegistryApi {
 public:
  explicit SimulatedRegistry(SimulationCore& core);

  // --- what a test sets up (no call is recorded) ---
  // Creates the key and its missing parents.
  void create_key(std::string_view key);
  // A REG_SZ of the text with its terminator, creating the key when needed.
  void set_string(std::string_view key, std::string_view name, std::string_view utf8);
  // A REG_DWORD, least significant byte first.
  void set_dword(std::string_view key, std::string_view name, std::uint32_t value);
  // Any type and bytes, for values the setup never writes itself.
  void set_value(std::string_view key, std::string_view name, RegistryData data);
  // Runs once, right after the next reg_get_value that only asks for the size: lets a
  // value change between the two calls of a read.
  void after_next_size_query(std::function<void()> change);

  // --- what a test reads ---
  std::optional<RegistryData> value(std::string_view key, std::string_view name) const;
  // A REG_SZ value as UTF-8 without its terminator; none when absent or of another type.
  std::optional<std::string> string_value(std::string_view key, std::string_view name) const;
  // The names of the key's values in the order they were first written.
  std::vector<std::string> value_names(std::string_view key) const;
  bool key_exists(std::string_view key) const;
  // Handles from reg_create_key not closed yet.
  std::size_t open_keys() const { return open_handles_.size(); }

  // --- RegistryApi ---
  Win32Result<RegistryKey> reg_create_key(const WideString& key) override;
  Win32Result<> reg_set_value(RegistryKey key, const WideString& name, std::uint32_t type,
                              std::span<const std::byte> data) override;
  void reg_close_key(RegistryKey key) override;
  Win32Result<> reg_get_value(const WideString& key, const WideString& name, std::uint32_t flags,
                              std::optional<std::span<std::byte>> buffer, std::uint32_t& size) override;
  Win32Result<> reg_delete_tree(const WideString& key) override;

 private:
  struct Value {
    std::u16string name;
    RegistryData data;
  };
  struct Key {
    std::u16string path;  // as first created
    std::vector<Value> values;
  };

  Key& ensure_key(std::u16string_view path);
  const Key* find_key(std::u16string_view path) const;
  static void put_value(Key& key, std::u16string_view name, RegistryData data);
  static const Value* find_value(const Key& key, std::u16string_view name);

  SimulationCore& core_;
  std::map<std::u16string, Key> keys_;                     // by folded path
  std::map<std::uintptr_t, std::u16string> open_handles_;  // handle -> key path as opened
  std::uintptr_t next_handle_ = 0x2000;
  std::function<void()> after_size_query_;
};

}  // namespace tessaro::sim

#pragma once
// The setup's three registry operations, all under HKEY_CURRENT_USER: write a key with
// its values, read one string value, delete a key with everything below it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "errors/errors.h"
#include "system/registry_api.h"
#include "system/result.h"

namespace tessaro {

// One value to write: text becomes REG_SZ, a number REG_DWORD.
struct RegistryValue {
  std::string name;  // UTF-8; empty for the key's default value
  std::variant<std::string, std::uint32_t> data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// One key to create (with its missing parents) or open, and the values to write into it in order.
struct RegistryKeyWrite {
  std::string key;  // UTF-8, below HKEY_CURRENT_USER
  std::vector<RegistryValue> values;
  friend bool operator==(const RegistryKeyWrite&, const RegistryKeyWrite&) = default;
};

// Creates or opens the key and writes the values in order. The first failure ends it; the
// key and the values written before stay.
Result<void, IoError> write_registry_key(RegistryApi& registry, const RegistryKeyWrite& write);

// The text of a REG_SZ value; none when the key or the value does not exist. A value of
// another type, REG_EXPAND_SZ included, is the error ERROR_UNSUPPORTED_TYPE.
Result<std::optional<std::string>, IoError> read_registry_string(RegistryApi& registry, std::string_view key,
                                                                 std::string_view name);

// The text of a value that the setup writes as REG_SZ, read to decide whether a registration
// is ours: none also when the value has another type (REG_EXPAND_SZ, REG_DWORD, ...), since
// the setup never wrote it and leaves it alone.
Result<std::optional<std::string>, IoError> read_registration_string(RegistryApi& registry, std::string_view key,
                                                                     std::string_view name);

// Deletes the key with all its subkeys and values; a key that does not exist is success.
Result<void, IoError> delete_registry_tree(RegistryApi& registry, std::string_view key);

}  // namespace tessaro

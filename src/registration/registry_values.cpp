#include "registration/registry_values.h"

#include <algorithm>
#include <cstddef>

#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

// Registry data is little-endian on every Windows the setup runs on.
void append_unit(std::vector<std::byte>& bytes, char16_t unit) {
  bytes.push_back(static_cast<std::byte>(unit & 0xFF));
  bytes.push_back(static_cast<std::byte>(unit >> 8));
}

struct EncodedValue {
  std::uint32_t type;
  std::vector<std::byte> bytes;
};

EncodedValue encode(const std::string& text) {
  EncodedValue value{registry_type::sz, {}};
  // The terminator is part of the data: the empty text is 2 bytes.
  const WideString wide = to_wide(text);
  for (const char16_t unit : wide.with_terminator()) append_unit(value.bytes, unit);
  return value;
}

EncodedValue encode(std::uint32_t number) {
  EncodedValue value{registry_type::dword, {}};
  for (int shift = 0; shift < 32; shift += 8) value.bytes.push_back(static_cast<std::byte>((number >> shift) & 0xFF));
  return value;
}

std::u16string units_of(std::span<const std::byte> bytes, std::size_t count) {
  std::u16string units(count, u'\0');
  for (std::size_t i = 0; i < count; ++i) {
    units[i] = static_cast<char16_t>(std::to_integer<unsigned>(bytes[2 * i]) |
                                     (std::to_integer<unsigned>(bytes[2 * i + 1]) << 8));
  }
  return units;
}

}  // namespace

Result<void, IoError> write_registry_key(RegistryApi& registry, const RegistryKeyWrite& write) {
  const Win32Result<RegistryKey> key = registry.reg_create_key(to_wide(write.key));
  if (!key) return std::unexpected(IoError::os(key.error()));
  for (const RegistryValue& value : write.values) {
    const EncodedValue encoded = std::visit([](const auto& data) { return encode(data); }, value.data);
    const Win32Result<> set = registry.reg_set_value(*key, to_wide(value.name), encoded.type, encoded.bytes);
    if (!set) {
      registry.reg_close_key(*key);
      return std::unexpected(IoError::os(set.error()));
    }
  }
  registry.reg_close_key(*key);
  return {};
}

Result<std::optional<std::string>, IoError> read_registry_string(RegistryApi& registry, std::string_view key,
                                                                 std::string_view name) {
  // Without RRF_NOEXPAND the call would expand a REG_EXPAND_SZ and hand it back as REG_SZ:
  // only a real REG_SZ is read as text.
  constexpr std::uint32_t sz_only = rrf_rt_reg_sz | rrf_noexpand;
  const WideString wide_key = to_wide(key);
  const WideString wide_name = to_wide(name);
  std::uint32_t size = 0;
  if (const Win32Result<> query = registry.reg_get_value(wide_key, wide_name, sz_only, std::nullopt, size); !query) {
    if (query.error() == win32_error::file_not_found) return std::nullopt;
    return std::unexpected(IoError::os(query.error()));
  }

  const std::size_t capacity_units = size / 2 + size % 2;
  std::vector<std::byte> buffer(2 * capacity_units, std::byte{0});
  size = static_cast<std::uint32_t>(buffer.size());
  // A value that grew since the size query fails with ERROR_MORE_DATA like any other
  // error: one read, no second attempt.
  if (const Win32Result<> read = registry.reg_get_value(wide_key, wide_name, sz_only, buffer, size); !read) {
    if (read.error() == win32_error::file_not_found) return std::nullopt;
    return std::unexpected(IoError::os(read.error()));
  }
  // The stored terminator is dropped; the count never goes past the buffer, whatever
  // size the call reported.
  const std::size_t reported_units = size < 2 ? 0 : size / 2 - 1;
  return from_wide_lossy(units_of(buffer, std::min(reported_units, capacity_units)));
}

Result<std::optional<std::string>, IoError> read_registration_string(RegistryApi& registry, std::string_view key,
                                                                     std::string_view name) {
  auto text = read_registry_string(registry, key, name);
  if (!text && text.error() == IoError::os(win32_error::unsupported_type)) return std::nullopt;
  return text;
}

Result<void, IoError> delete_registry_tree(RegistryApi& registry, std::string_view key) {
  const Win32Result<> deleted = registry.reg_delete_tree(to_wide(key));
  if (!deleted && deleted.error() != win32_error::file_not_found) return std::unexpected(IoError::os(deleted.error()));
  return {};
}

}  // namespace tessaro

#pragma once
// Unsigned little-endian integers in byte arrays, as the payload's formats store them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaro {

// The value of the first `width` bytes (at most 8); the caller makes sure they are there.
constexpr std::uint64_t load_little_endian(std::span<const std::byte> bytes, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | std::to_integer<std::uint64_t>(bytes[i]);
  return value;
}

inline void append_little_endian(std::vector<std::byte>& out, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

}  // namespace tessaro

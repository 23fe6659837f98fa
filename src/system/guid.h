#pragma once

#include <array>
#include <cstdint>

namespace tessaro {

// A GUID in the layout of the Windows structure.
struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::array<std::uint8_t, 8> data4;
  friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace tessaro

// An arbitrary stream with an arbitrary declared size: the first 8 bytes of the input are the
// size (little-endian), the rest the stored bytes. The inflater must never hand out more than
// the size, and succeed only with exactly the size.

#include <cstddef>
#include <cstdint>
#include <span>

#include "payload/inflate_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t declared = 0;
  for (int i = 7; i >= 0; --i) declared = (declared << 8) | data[i];
  const std::span<const std::byte> stored(reinterpret_cast<const std::byte*>(data + 8), size - 8);
  const tessaro::PayloadEntry entry{"fuzz.bin", stored, stored.size(), declared, tessaro::EntryRole::File};

  std::uint64_t delivered = 0;
  const auto inflated = tessaro::inflate_entry(entry, [&](std::span<const std::byte> piece) {
    if (piece.empty()) __builtin_trap();
    delivered += piece.size();
  });
  if (delivered > declared) __builtin_trap();
  if (inflated && delivered != declared) __builtin_trap();
  return 0;
}

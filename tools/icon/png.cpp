#include "png.h"

#include <zlib.h>

#include <array>
#include <string_view>

namespace tessaro::icon {
namespace {

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::vector<std::uint8_t>& data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the chunk type and data, not the length.
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  put_u32_be(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> encode_png(const Image& image) {
  const auto size = static_cast<std::uint32_t>(image.size);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

  std::vector<std::uint8_t> header;
  put_u32_be(header, size);
  put_u32_be(header, size);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, deflate, no filter, no interlace
  put_chunk(out, "IHDR", header);

  std::vector<std::uint8_t> scanlines;
  const std::size_t row_bytes = static_cast<std::size_t>(size) * 4;
  for (std::uint32_t y = 0; y < size; ++y) {
    scanlines.push_back(0);  // filter type None
    const auto row = image.rgba.begin() + static_cast<std::ptrdiff_t>(y * row_bytes);
    scanlines.insert(scanlines.end(), row, row + static_cast<std::ptrdiff_t>(row_bytes));
  }
  uLongf deflated_size = compressBound(static_cast<uLong>(scanlines.size()));
  std::vector<std::uint8_t> deflated(deflated_size);
  compress2(deflated.data(), &deflated_size, scanlines.data(), static_cast<uLong>(scanlines.size()), 9);
  deflated.resize(deflated_size);
  put_chunk(out, "IDAT", deflated);
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace tessaro::icon

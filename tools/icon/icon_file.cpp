#include "icon_file.h"

#include "png.h"

namespace tessaro::icon {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

constexpr int png_from_size = 256;

// BITMAPINFOHEADER with twice the height (colour plus mask), the BGRA rows bottom up,
// then the 1-bit mask rows (set where fully transparent), each padded to 32 bits.
std::vector<std::uint8_t> encode_bitmap(const Image& image) {
  const auto size = static_cast<std::uint32_t>(image.size);
  const std::uint32_t mask_row_bytes = (size + 31) / 32 * 4;
  std::vector<std::uint8_t> out;
  put_u32(out, 40);
  put_u32(out, size);
  put_u32(out, size * 2);
  put_u16(out, 1);   // planes
  put_u16(out, 32);  // bits per pixel
  put_u32(out, 0);   // BI_RGB
  put_u32(out, size * size * 4 + mask_row_bytes * size);
  for (int i = 0; i < 4; ++i) put_u32(out, 0);  // resolution and palette: unused
  for (std::uint32_t row = size; row-- > 0;) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint8_t* p = &image.rgba[(row * size + x) * 4];
      out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  for (std::uint32_t row = size; row-- > 0;) {
    std::vector<std::uint8_t> mask(mask_row_bytes, 0);
    for (std::uint32_t x = 0; x < size; ++x) {
      if (image.rgba[(row * size + x) * 4 + 3] == 0) mask[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), mask.begin(), mask.end());
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> encode_icon_file(const std::vector<Image>& images) {
  std::vector<std::vector<std::uint8_t>> encoded;
  for (const Image& image : images) {
    encoded.push_back(image.size >= png_from_size ? encode_png(image) : encode_bitmap(image));
  }
  std::vector<std::uint8_t> out;
  put_u16(out, 0);  // reserved
  put_u16(out, 1);  // icon
  put_u16(out, static_cast<std::uint32_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto dimension = static_cast<std::uint8_t>(images[i].size >= 256 ? 0 : images[i].size);  // 0 means 256
    out.insert(out.end(), {dimension, dimension, 0, 0});  // width, height, no palette, reserved
    put_u16(out, 1);                                      // planes
    put_u16(out, 32);                                     // bits per pixel
    put_u32(out, static_cast<std::uint32_t>(encoded[i].size()));
    put_u32(out, offset);
    offset += static_cast<std::uint32_t>(encoded[i].size());
  }
  for (const auto& image : encoded) out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace tessaro::icon

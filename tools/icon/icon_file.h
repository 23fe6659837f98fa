#pragma once
// An icon file: the directory and its images, small ones as 32-bit bitmaps (colour and
// mask), large ones (256 pixels) as PNG.

#include <cstdint>
#include <vector>

#include "emblem.h"

namespace tessaro::icon {

std::vector<std::uint8_t> encode_icon_file(const std::vector<Image>& images);

}  // namespace tessaro::icon

#pragma once
// PNG encoding of an RGBA image: signature, IHDR, one deflated IDAT, IEND.

#include <cstdint>
#include <vector>

#include "emblem.h"

namespace tessaro::icon {

std::vector<std::uint8_t> encode_png(const Image& image);

}  // namespace tessaro::icon

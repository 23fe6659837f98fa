#pragma once
// The setup's emblem: a prompt chevron and cursor bar on a rounded teal square, drawn
// at any square size with anti-aliased edges.

#include <cstdint>
#include <vector>

namespace tessaro::icon {

// Straight (not premultiplied) RGBA, rows from the top.
struct Image {
  int size = 0;
  std::vector<std::uint8_t> rgba;
};

Image draw_emblem(int size);

}  // namespace tessaro::icon

#include "emblem.h"

#include <algorithm>
#include <cmath>

namespace tessaro::icon {
namespace {

// Shapes in a unit square, (0,0) top left; each answers whether a point is inside.
bool in_rounded_square(double x, double y) {
  constexpr double margin = 0.04;
  constexpr double radius = 0.20;
  const double dx = std::max({margin + radius - x, 0.0, x - (1 - margin - radius)});
  const double dy = std::max({margin + radius - y, 0.0, y - (1 - margin - radius)});
  if (x < margin || x > 1 - margin || y < margin || y > 1 - margin) return false;
  return dx * dx + dy * dy <= radius * radius;
}

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double vx = bx - ax, vy = by - ay;
  const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
  const double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

bool in_chevron(double x, double y) {
  constexpr double half_width = 0.075;
  return distance_to_segment(x, y, 0.24, 0.28, 0.50, 0.50) <= half_width ||
         distance_to_segment(x, y, 0.50, 0.50, 0.24, 0.72) <= half_width;
}

bool in_cursor(double x, double y) { return x >= 0.54 && x <= 0.80 && y >= 0.64 && y <= 0.76; }

struct Colour {
  double r, g, b;
};

constexpr Colour teal{15, 118, 110};
constexpr Colour white{255, 255, 255};
constexpr int samples = 8;  // per axis and pixel

}  // namespace

Image draw_emblem(int size) {
  Image image{size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int background = 0, mark = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const double x = (px + (sx + 0.5) / samples) / size;
          const double y = (py + (sy + 0.5) / samples) / size;
          if (!in_rounded_square(x, y)) continue;
          ++background;
          if (in_chevron(x, y) || in_cursor(x, y)) ++mark;
        }
      }
      // The mark lies wholly inside the square, so its colour mixes only with teal.
      const double white_share = background ? static_cast<double>(mark) / background : 0.0;
      const auto channel = [&](double t, double w) {
        return static_cast<std::uint8_t>(std::lround(t + (w - t) * white_share));
      };
      std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      pixel[0] = channel(teal.r, white.r);
      pixel[1] = channel(teal.g, white.g);
      pixel[2] = channel(teal.b, white.b);
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * background / (samples * samples)));
    }
  }
  return image;
}

}  // namespace tessaro::icon

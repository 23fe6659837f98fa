// tessaro-icon OUTPUT.ico [PREVIEW.png]: writes the setup's icon file with the emblem at
// every size the shell asks for, and optionally the largest image alone as PNG.

#include <cstdio>
#include <fstream>
#include <vector>

#include "emblem.h"
#include "icon_file.h"
#include "png.h"

namespace {

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: tessaro-icon OUTPUT.ico [PREVIEW.png]\n");
    return 1;
  }
  std::vector<tessaro::icon::Image> images;
  for (const int size : {16, 20, 24, 32, 40, 48, 64, 256}) images.push_back(tessaro::icon::draw_emblem(size));
  if (!write_file(argv[1], tessaro::icon::encode_icon_file(images))) {
    std::fprintf(stderr, "tessaro-icon: cannot write %s\n", argv[1]);
    return 1;
  }
  if (argc == 3 && !write_file(argv[2], tessaro::icon::encode_png(images.back()))) {
    std::fprintf(stderr, "tessaro-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

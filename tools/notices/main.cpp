// tessaro-notices COMPONENTS TEXTS_DIR BUILD_FLAVOUR TEXT_OUT SOURCE_OUT
// Lays out the notices text from the component list and the licence texts in
// TEXTS_DIR (one file NAME.txt per cited name), and writes it as it is and as a C++
// source that compiles it into the setup.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "notices_layout.h"

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tessaro-notices: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) return fail("usage: tessaro-notices COMPONENTS TEXTS_DIR BUILD_FLAVOUR TEXT_OUT SOURCE_OUT");
  const std::filesystem::path texts_dir = argv[2];

  const auto list = read_file(argv[1]);
  if (!list) return fail(std::string("cannot read ") + argv[1]);
  const auto components = tessaro::notices::parse_components(*list);
  if (!components) return fail(std::string(argv[1]) + ": " + components.error());

  std::map<std::string, std::string> texts;
  for (const std::string& name : tessaro::notices::texts_in_citation_order(*components)) {
    const std::filesystem::path path = texts_dir / (name + ".txt");
    const auto text = read_file(path);
    if (!text) return fail("cannot read " + path.string());
    if (auto fault = tessaro::notices::licence_text_fault(*text)) return fail(path.string() + " " + *fault);
    texts.emplace(name, *text);
  }

  const std::string notices = tessaro::notices::lay_out_notices(argv[3], *components, texts);
  if (!write_file(argv[4], notices)) return fail(std::string("cannot write ") + argv[4]);
  if (!write_file(argv[5], tessaro::notices::notices_source(notices))) {
    return fail(std::string("cannot write ") + argv[5]);
  }
  return 0;
}

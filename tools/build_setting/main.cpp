// tessaro-check-setting text|version NAME FILE: whether the build setting NAME, whose value
// is the whole content of FILE, may go into generated code. Exit 0 when it may, and for a
// version the four numbers of the version block on standard output ("2,3,1,0"); otherwise
// the reason on standard error and exit 1. The value comes in a file so that no character
// of it is lost on the way from CMake.

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "build_setting.h"

int main(int argc, char** argv) {
  using tessaro::tools::SettingKind;
  if (argc != 4 || (std::string_view(argv[1]) != "text" && std::string_view(argv[1]) != "version")) {
    std::cerr << "usage: tessaro-check-setting text|version NAME FILE\n";
    return 2;
  }
  std::ifstream file(argv[3], std::ios::binary);
  if (!file) {
    std::cerr << "tessaro-check-setting: cannot read " << argv[3] << "\n";
    return 2;
  }
  const std::string value{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const SettingKind kind = std::string_view(argv[1]) == "version" ? SettingKind::Version : SettingKind::Text;
  if (const auto refused = tessaro::tools::setting_refusal(kind, argv[2], value)) {
    std::cerr << *refused << "\n";
    return 1;
  }
  if (kind == SettingKind::Version) std::cout << *tessaro::tools::version_block(value) << "\n";
  return 0;
}

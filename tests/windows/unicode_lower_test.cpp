#include "windows/unicode_lower.h"

#include <gtest/gtest.h>

namespace tessaro {
namespace {

TEST(ToLowerFull, MapsEveryCodePointByTheFullMapping) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\Users\\ANN\\Tessaro.EXE", "c:\\users\\ann\\tessaro.exe"},
      {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},  // ÄÖÜ
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower-case of its own
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ: i and a combining dot above
      {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x83"},  // ΣΟΣ: no final-sigma context rule
      {"\xD0\x96", "\xD0\xB6"},                                  // Ж
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // U+10400 outside the basic plane
      {"\xE2\x84\xAA", "k"},                                     // KELVIN SIGN
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // no case at all
      {"A\xFF" "B\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},           // bytes that are no UTF-8: U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_lower_full(c.text), c.lower);
  }
}

}  // namespace
}  // namespace tessaro

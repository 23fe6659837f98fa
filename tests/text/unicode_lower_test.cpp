#include "text/unicode_lower.h"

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
      {"@AZ[`az{ 09~", "@az[`az{ 09~"},                          // the neighbours of the letters stay
      {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},  // ÄÖÜ
      {"\xC3\x9F", "\xC3\x9F"},                                  // ß has no lower-case of its own
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ: i and a combining dot above
      {"\xD0\x96", "\xD0\xB6"},                                  // Ж
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // U+10400 outside the basic plane
      {"\xE2\x84\xAA", "k"},                                     // KELVIN SIGN
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // no case at all
      {"A\xFF"
       "B\xC3",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},  // bytes that are no UTF-8: U+FFFD
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_lower_full(c.text), c.lower);
  }
}

// A capital sigma that ends a word becomes the final form: it follows a cased letter (with
// only case-ignorable characters between) and no cased letter follows it (likewise).
TEST(ToLowerFull, GivesTheFinalSigmaAtTheEndOfAWord) {
  struct Case {
    std::string text;
    std::string lower;
  };
  const Case cases[] = {
      {"\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x82"},                    // ΣΟΣ: σος
      {"\xCE\xA3", "\xCF\x83"},                                                    // Σ alone: no letter before it
      {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},                    // ΑΣΑ: a letter follows
      {"C:\\\xCE\x9F\xCE\xA3\\x", "c:\\\xCE\xBF\xCF\x82\\x"},                      // "\" ends the word
      {"\xCE\x9F\xCE\xA3.\xCE\x91", "\xCE\xBF\xCF\x83.\xCE\xB1"},                  // "." is case-ignorable
      {"\xCE\x9F\xCE\xA3\xCC\x81", "\xCE\xBF\xCF\x82\xCC\x81"},                    // a combining accent after it
      {"\xCE\x9F\xCC\x81\xCE\xA3", "\xCE\xBF\xCC\x81\xCF\x82"},                    // and one before it
      {"1\xCE\xA3", "1\xCF\x83"},                                                  // a digit is not cased
      {"\xCE\xBF\xCF\x83 \xCE\xBF\xCF\x82", "\xCE\xBF\xCF\x83 \xCE\xBF\xCF\x82"},  // small sigmas stay as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_lower_full(c.text), c.lower);
  }
}

}  // namespace
}  // namespace tessaro

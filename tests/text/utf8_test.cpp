#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro {
namespace {

TEST(IsValidUtf8, TakesWellFormedSequencesAmongAsciiAndNothingElse) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"Tessaro 1.0/README.txt", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.txt", true},
      {"ab\xFF", false},             // a byte that starts nothing, after ASCII
      {"\x80xy", false},             // a continuation byte alone, before ASCII
      {"ab\xC3", false},             // a sequence cut short at the end
      {"\xC3x", false},              // ... or by ASCII
      {"a\xC0\xAF", false},          // an overlong form
      {"a\xED\xA0\x80", false},      // an encoded surrogate
      {"a\xF4\x90\x80\x80", false},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
}

}  // namespace
}  // namespace tessaro

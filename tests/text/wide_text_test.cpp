#include "text/wide_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "install_folder.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

TEST(ToWide, GivesUtf16UnitsAndOneTerminator) {
  struct Case {
    std::string utf8;
    std::u16string units_with_terminator;
  };
  const Case cases[] = {
      {"", std::u16string(1, u'\0')},
      {"A", std::u16string(u"A\0", 2)},
      {"\xC3\xA4", std::u16string(u"\u00E4\0", 2)},                // ä, two bytes
      {"\xE2\x82\xAC", std::u16string(u"\u20AC\0", 2)},            // €, three bytes
      {"\xF0\x9F\x98\x80", std::u16string(u"\xD83D\xDE00\0", 3)},  // U+1F600, a surrogate pair
      {"C:\\Users\\\xC3\x84nn", std::u16string(u"C:\\Users\\\u00C4nn\0", 13)},
      // Bytes that are no UTF-8 become U+FFFD one by one, and the text after them is kept.
      {"A\xFF"
       "B",
       std::u16string(u"A\uFFFDB\0", 4)},
      {"\xE2\x82", std::u16string(u"\uFFFD\uFFFD\0", 3)},  // a sequence cut short
      {"\xC0\xAF"
       "x",
       std::u16string(u"\uFFFD\uFFFDx\0", 4)},                       // an overlong form
      {"\xED\xA0\x80", std::u16string(u"\uFFFD\uFFFD\uFFFD\0", 4)},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(to_wide(c.utf8).with_terminator(), c.units_with_terminator);
  }
}

TEST(ToWide, KeepsEveryUnitOfANativePath) {
  const NativePath path =
      u"C:\\a\xD800"
      u"b\xDC00";
  const WideString wide = to_wide(path);
  EXPECT_EQ(wide.view(), path);
  EXPECT_EQ(wide.with_terminator().size(), path.size() + 1);
  EXPECT_EQ(wide.c_str()[path.size()], u'\0');
}

TEST(FromWideLossy, DecodesPairsAndReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string units;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"Tessaro", "Tessaro"},
      {u"\u00E4\u20AC", "\xC3\xA4\xE2\x82\xAC"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {u"\xD800\x0041",
       "\xEF\xBF\xBD"
       "A"},                                                    // high surrogate before a non-surrogate
      {u"\xDC00", "\xEF\xBF\xBD"},                              // lone low surrogate
      {u"a\xD800", "a\xEF\xBF\xBD"},                            // high surrogate at the end
      {u"\xD800\xD800\xDC00", "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // the next unit starts a valid pair
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},            // reversed pair
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},     // a 0 unit is U+0000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(from_wide_lossy(c.units), c.utf8);
  }
}

TEST(FromWideLossy, ReversesToWide) {
  const std::string text = "C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80\\tessaro.exe";
  EXPECT_EQ(from_wide_lossy(to_wide(text).view()), text);
}

TEST(UsablePathText, IsThePathTextOnlyWhenItCanBeQuoted) {
  struct Case {
    NativePath path;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {test::install_dir, test::install_dir_text},
      {u"C:\\Users\\\u00C4nn\\\xD83D\xDE00 folder\\", "C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80 folder\\"},
      {u"", std::nullopt},
      {u"C:\\Users\\A\"nn", std::nullopt},
      {u"\"", std::nullopt},
      {u"C:\\Users\\\xD800nn", std::nullopt},
      {u"C:\\Users\\Ann\xDC00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(from_wide_lossy(c.path));
    EXPECT_EQ(usable_path_text(c.path), c.text);
  }
}

TEST(JoinPath, PutsOneSeparatorBetween) {
  struct Case {
    NativePath folder;
    std::string name;
    NativePath joined;
  };
  const Case cases[] = {
      {u"C:\\Programs", "tessaro", u"C:\\Programs\\tessaro"},
      {u"C:\\Programs\\", "tessaro", u"C:\\Programs\\tessaro"},
      {u"C:\\Programs/", "tessaro", u"C:\\Programs/tessaro"},
      {u"C:\\", "tessaro", u"C:\\tessaro"},
      {u"C:\\\xD800", "\xC3\xA4.txt", u"C:\\\xD800\\\u00E4.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_path(c.folder, c.name), c.joined);
  }
}

TEST(PathComponents, SplitAtTheLastSeparator) {
  struct Case {
    NativePath path;
    std::optional<NativePath> parent;
    std::optional<NativePath> name;
  };
  const Case cases[] = {
      {u"C:\\Programs\\tessaro\\tessaro.exe", u"C:\\Programs\\tessaro", u"tessaro.exe"},
      {u"C:\\tessaro.exe", u"C:\\", u"tessaro.exe"},
      {u"C:\\Programs\\", u"C:\\Programs", std::nullopt},
      {u"tessaro.exe", std::nullopt, u"tessaro.exe"},
      {u"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(from_wide_lossy(c.path));
    EXPECT_EQ(parent_folder(c.path), c.parent);
    EXPECT_EQ(final_component(c.path), c.name);
  }
}

}  // namespace
}  // namespace tessaro

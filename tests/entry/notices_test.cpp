#include <gtest/gtest.h>

#include <string>

#include "entry/notices_text.h"
#include "notices_layout.h"

namespace tessaro {
namespace {

using notices::Component;

TEST(NoticesLayout, NumbersTextsByFirstCitationAndSharesThem) {
  const std::vector<Component> components = {
      {"Alpha", "1.0", "MIT", "https://example.org/alpha", std::nullopt, {"b", "a"}, "alpha-dev"},
      {"Beta",
       "2.1-3",
       "MIT OR Zlib",
       "https://example.org/beta",
       "Copyright 2020 Beta people",
       {"a", "c"},
       "beta-dev"},
  };
  const std::map<std::string, std::string> texts = {
      {"a", "Text A.\n"}, {"b", "Text B\n\nsecond paragraph\n"}, {"c", "C\n"}};
  const std::string dashes(72, '-');
  EXPECT_EQ(notices::lay_out_notices("flavour-x", components, texts),
            "THIRD-PARTY SOFTWARE NOTICES\n"
            "\n"
            "Build: flavour-x\n"
            "\n"
            "Alpha 1.0\n"
            "  Licence: MIT\n"
            "  Source: https://example.org/alpha\n"
            "  Texts: [1], [2]\n"
            "Beta 2.1-3\n"
            "  Licence: MIT OR Zlib\n"
            "  Source: https://example.org/beta\n"
            "  Note: Copyright 2020 Beta people\n"
            "  Texts: [2], [3]\n"
            "\n" +
                dashes +
                "\n[1]\n\nText B\n\nsecond paragraph\n"
                "\n" +
                dashes +
                "\n[2]\n\nText A.\n"
                "\n" +
                dashes + "\n[3]\n\nC\n");
}

TEST(NoticesLayout, TheComponentListIsReadWithItsOptionalNote) {
  const auto components = notices::parse_components(
      "# comment\n"
      "name: Alpha\nversion: 1\nlicence: MIT\nsource: s\ntexts: a, b\npackage: alpha-dev\n"
      "\n\n"
      "name: Beta\nversion: 2\nlicence: Zlib\nsource: t\nnote: n\ntexts: b\npackage: beta-dev\n");
  ASSERT_TRUE(components.has_value()) << components.error();
  ASSERT_EQ(components->size(), 2u);
  EXPECT_EQ((*components)[0].name, "Alpha");
  EXPECT_EQ((*components)[0].note, std::nullopt);
  EXPECT_EQ((*components)[0].texts, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ((*components)[1].note, "n");
  EXPECT_EQ((*components)[1].package, "beta-dev");
  EXPECT_EQ(notices::texts_in_citation_order(*components), (std::vector<std::string>{"a", "b"}));
}

TEST(NoticesLayout, AFaultyComponentListIsRefusedWithTheReason) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "the component list is empty"},
      {"name: A\nversion: 1\nlicence: MIT\ntexts: a\n", "no source of component \"A\""},
      {"version: 1\nlicence: MIT\nsource: s\ntexts: a\n", "a component has no name"},
      {"name: A\nversion: 1\nlicence: MIT\nsource: s\ntexts: a\n", "no package of component \"A\""},
      {"name: A\nname: B\n", "name given twice"},
      {"name: A\ncolour: red\n", "unknown key: colour"},
      {"name A\n", "not a \"key: value\" line: name A"},
      {"name: A\r\n", "the component list holds a carriage return"},
  };
  for (const auto& [input, reason] : cases) {
    const auto components = notices::parse_components(input);
    ASSERT_FALSE(components.has_value()) << input;
    EXPECT_EQ(components.error(), reason);
  }
}

TEST(NoticesLayout, LicenceTextsMustBeLineFeedTerminatedWithoutCarriageReturns) {
  EXPECT_EQ(notices::licence_text_fault("fine\n"), std::nullopt);
  EXPECT_EQ(notices::licence_text_fault(""), "is empty");
  EXPECT_EQ(notices::licence_text_fault("no end"), "does not end with a line feed");
  EXPECT_EQ(notices::licence_text_fault("dos\r\n"), "holds a carriage return");
}

TEST(NoticesLayout, TheSourceHoldsEveryByteAsACharacterLiteral) {
  const std::string source = notices::notices_source("A\xc3\xa9\n");
  EXPECT_NE(source.find("constexpr char notices_bytes[] = {\n    '\\x41', '\\xc3', '\\xa9', '\\x0a',\n};"),
            std::string::npos)
      << source;
  EXPECT_NE(source.find("const std::string_view NOTICES_TEXT{notices_bytes, 4};"), std::string::npos) << source;
}

// The text built into the setup.
TEST(NoticesText, BeginsWithTheHeadingAndBuildAndEndsWithOneLineFeed) {
  const std::string_view text = NOTICES_TEXT;
  EXPECT_TRUE(text.starts_with("THIRD-PARTY SOFTWARE NOTICES\n\nBuild: windows-installer-x86_64\n\n"));
  EXPECT_TRUE(text.ends_with("\n"));
  EXPECT_FALSE(text.ends_with("\n\n"));
  EXPECT_EQ(text.find('\r'), std::string_view::npos);
  EXPECT_FALSE(text.starts_with("\xef\xbb\xbf"));
}

TEST(NoticesText, NamesEveryLinkedComponentAndNumbersItsTextsInOrder) {
  const std::string text(NOTICES_TEXT);
  for (const char* block :
       {"\nMinGW-w64 runtime 10.0.0-3\n", "\nlibgcc 12.2.0-14+deb12u1+25.2+b1\n",
        "\nlibstdc++ 12.2.0-14+deb12u1+25.2+b1\n", "\nwinpthreads 10.0.0-3\n", "\nzlib 1.2.13+dfsg-1\n"}) {
    EXPECT_NE(text.find(block), std::string::npos) << block;
  }
  // Every text has its separator and number, counted up from 1 without gaps.
  const std::string separator = "\n" + std::string(72, '-') + "\n[";
  std::size_t number = 0;
  for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1)) {
    ++number;
    EXPECT_EQ(text.compare(at + separator.size(), std::to_string(number).size() + 3, std::to_string(number) + "]\n\n"),
              0)
        << "text " << number;
  }
  EXPECT_GE(number, 5u);
  EXPECT_NE(text.find("  Texts: [1]"), std::string::npos);
  EXPECT_NE(text.find("GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007"), std::string::npos);
  EXPECT_NE(text.find("GCC RUNTIME LIBRARY EXCEPTION\n\nVersion 3.1, 31 March 2009"), std::string::npos);
}

}  // namespace
}  // namespace tessaro

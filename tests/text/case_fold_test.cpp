#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaro {
namespace {

struct PairCase {
  std::string a;
  std::string b;
  bool equal;
};

void PrintTo(const PairCase& c, std::ostream* out) { *out << '"' << c.a << "\" vs \"" << c.b << '"'; }

class EqualFoldedTest : public testing::TestWithParam<PairCase> {};

TEST_P(EqualFoldedTest, ComparesAsTheFileSystemComparesNames) {
  EXPECT_EQ(equal_folded(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(equal_folded(GetParam().b, GetParam().a), GetParam().equal);
  EXPECT_EQ(fold_case(GetParam().a) == fold_case(GetParam().b), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EqualFoldedTest,
    testing::Values(
        PairCase{"Setup.EXE", "setup.exe", true}, PairCase{"setup.exe", "setup.ex", false},
        PairCase{"@[`{", "`{@[", false}, PairCase{"", "", true},
        // Latin-1, Greek, Cyrillic.
        PairCase{"\xC3\x84.txt", "\xC3\xA4.txt", true},                          // Ä ä
        PairCase{"\xC3\x98", "\xC3\xB8", true},                                  // Ø ø
        PairCase{"\xC3\x84", "a", false},                                        // Ä a: no accent is dropped
        PairCase{"\xCE\xA3", "\xCF\x83", true},                                  // Σ σ
        PairCase{"\xCF\x82", "\xCF\x83", true},                                  // ς σ
        PairCase{"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82", true},                  // ΟΣ ος
        PairCase{"\xD0\x96\xD0\xBE\xD1\x80", "\xD0\xB6\xD0\x9E\xD0\xA0", true},  // Жор жОР
        PairCase{"\xD0\x81", "\xD0\x95", false},                                 // Ё Е
        // Folds whose bytes differ in length.
        PairCase{"\xE2\x84\xAA", "k", true},                     // KELVIN SIGN
        PairCase{"\xC5\xBF", "S", true},                         // ſ s
        PairCase{"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // U+10400 U+10428
        // No simple folding: ß has only a full one, İ only a full and a Turkic one.
        PairCase{"\xC3\x9F", "ss", false}, PairCase{"\xE1\xBA\x9E", "\xC3\x9F", true},  // ẞ ß
        PairCase{"\xC4\xB0", "i", false}, PairCase{"\xC4\xB0", "i\xCC\x87", false}, PairCase{"\xC4\xB1", "I", false},
        PairCase{"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", true},  // テスト
        // Composed against decomposed: no normalisation.
        PairCase{"caf\xC3\xA9", "cafe\xCC\x81", false}, PairCase{"CAF\xC3\x89", "caf\xC3\xA9", true},
        // Bytes that are no UTF-8 compare as themselves, never as a code point.
        PairCase{"A\xFF", "a\xFF", true}, PairCase{"a\xFF", "a\xFE", false}, PairCase{"\xC3", "\xC3\x83", false},
        PairCase{"\x80Z", "\x80z", true}, PairCase{"ab\xC3", "AB\xC3", true},
        // ASCII beside longer sequences, and against one at the same place.
        PairCase{"Ab\xC3\x84Gh", "aB\xC3\xA4gH", true}, PairCase{"x\xE2\x84\xAA", "XK", true},
        PairCase{"xK\xC3\x84", "x\xE2\x84\xAA\xC3\xA4", true}, PairCase{"\xC3\x84x", "\xC3\xA4y", false}));

TEST(FoldCase, FoldsEachCodePointToOne) {
  EXPECT_EQ(fold_case("Licenses/GCC/libstdc++ NOTICE.txt"), "licenses/gcc/libstdc++ notice.txt");
  EXPECT_EQ(fold_case("\xCE\xA3\xCE\x9F\xCE\xA3"), "\xCF\x83\xCE\xBF\xCF\x83");  // ΣΟΣ: σοσ, no final form
  EXPECT_EQ(fold_case("\xE2\x84\xAA"
                      "B"),
            "kb");
  EXPECT_EQ(fold_case("Ab\xC3\x84Gh"), "ab\xC3\xA4gh");
  EXPECT_EQ(fold_case("A\xFF"
                      "B"),
            "a\xFF"
            "b");
}

TEST(EqualFolded, ComparesNativeTextWithItsSurrogates) {
  EXPECT_TRUE(equal_folded(u"\u00C4.DLL", u"\u00E4.dll"));
  EXPECT_TRUE(equal_folded(u"\U00010400", u"\U00010428"));
  EXPECT_FALSE(equal_folded(u"\u00C4", u"a"));
  const std::u16string unpaired{u'a', char16_t{0xD801}};
  EXPECT_TRUE(equal_folded(unpaired, std::u16string{u'A', char16_t{0xD801}}));
  EXPECT_FALSE(equal_folded(unpaired, std::u16string{u'a', char16_t{0xD802}}));
  EXPECT_TRUE(equal_folded(u"x\U00010400Y", u"X\U00010428y"));
  EXPECT_FALSE(equal_folded(u"x\U00010400Y", u"X\U00010428z"));
  // A high surrogate whose low half is missing is not the pair it starts.
  EXPECT_FALSE(equal_folded(std::u16string{char16_t{0xD801}, u'x'}, u"\U00010400"));
}

TEST(FoldCodePoint, TakesTheSimpleFoldingOfTheDatabase) {
  EXPECT_EQ(fold_code_point(U'A'), U'a');
  EXPECT_EQ(fold_code_point(U'\u0130'), U'\u0130');
  EXPECT_EQ(fold_code_point(U'\u1E9E'), U'\u00DF');
  EXPECT_EQ(fold_code_point(U'\u03C2'), U'\u03C3');
  EXPECT_EQ(fold_code_point(U'\u1F88'), U'\u1F80');          // status S: the title-case form of ᾀ
  EXPECT_EQ(fold_code_point(U'\U0001E900'), U'\U0001E922');  // Adlam, the last plane's letters
}

}  // namespace
}  // namespace tessaro

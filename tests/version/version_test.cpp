#include "version/version.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessaro {
namespace {

TEST(ParseVersion, TakesTheNumbersAndThePreReleaseIdentifiers) {
  EXPECT_EQ(parse_version("0.0.0"), (Version{0, 0, 0, {}}));
  EXPECT_EQ(parse_version("1.0.0-beta.1"), (Version{1, 0, 0, {"beta", "1"}}));
  EXPECT_EQ(parse_version("10.20.30"), (Version{10, 20, 30, {}}));
  EXPECT_EQ(parse_version("1.0.0-0"), (Version{1, 0, 0, {"0"}}));
  EXPECT_EQ(parse_version("1.0.0-0a"), (Version{1, 0, 0, {"0a"}}));
  EXPECT_EQ(parse_version("1.0.0--"), (Version{1, 0, 0, {"-"}}));
  EXPECT_EQ(parse_version("1.0.0-beta-2"), (Version{1, 0, 0, {"beta-2"}}));
  EXPECT_EQ(parse_version("1.0.0-rc.1-x.007a"), (Version{1, 0, 0, {"rc", "1-x", "007a"}}));
  EXPECT_EQ(parse_version("18446744073709551615.0.0"), (Version{18446744073709551615u, 0, 0, {}}));
  // A numeric identifier too large for 64 bits is still a valid identifier.
  EXPECT_EQ(parse_version("1.0.0-beta.18446744073709551616"), (Version{1, 0, 0, {"beta", "18446744073709551616"}}));
}

class NotAVersion : public testing::TestWithParam<std::string> {};

TEST_P(NotAVersion, IsRejected) { EXPECT_EQ(parse_version(GetParam()), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Texts, NotAVersion,
                         testing::Values("1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.00", "1.0.0-", "1.0.0-beta..1",
                                         "1.0.0-beta.", "1.0.0-.beta", "1.0.0-beta.01", "1.0.0+build",
                                         "1.0.0-beta+build", " 1.0.0", "1.0.0 ", "v1.0.0", "", "1..0", "1.0.", "-1.0.0",
                                         "1.-0.0", "1.0.0-beta_1", "1.0.0-bet\xC3\xA4", "1.0.a",
                                         "18446744073709551616.0.0", "1.18446744073709551616.0",
                                         "1.0.18446744073709551616", std::string("1.0.0\0", 6)));

struct Ordered {
  std::string lower;
  std::string higher;
};

void PrintTo(const Ordered& pair, std::ostream* out) { *out << pair.lower << " < " << pair.higher; }

class VersionOrder : public testing::TestWithParam<Ordered> {};

TEST_P(VersionOrder, PutsTheLowerBelowTheHigherBothWays) {
  const std::optional<Version> lower = parse_version(GetParam().lower);
  const std::optional<Version> higher = parse_version(GetParam().higher);
  ASSERT_TRUE(lower && higher);
  EXPECT_EQ(compare_versions(*lower, *higher), std::strong_ordering::less);
  EXPECT_EQ(compare_versions(*higher, *lower), std::strong_ordering::greater);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, VersionOrder,
    testing::Values(Ordered{"1.0.0-beta.1", "1.0.0"}, Ordered{"1.0.0-beta.9", "1.0.0-beta.10"},
                    Ordered{"1.0.0-beta", "1.0.0-beta.1"}, Ordered{"1.0.0-alpha", "1.0.0-beta"},
                    Ordered{"1.0.0-1", "1.0.0-alpha"}, Ordered{"1.0.0-RC.1", "1.0.0-rc.1"}, Ordered{"1.99.99", "2.0.0"},
                    Ordered{"1.0.9", "1.0.10"}, Ordered{"1.9.0", "1.10.0"}, Ordered{"1.0.0-alpha", "1.0.0-alpha.1"},
                    Ordered{"1.0.0-alpha.1", "1.0.0-alpha.beta"}, Ordered{"1.0.0-alpha.beta", "1.0.0-beta"},
                    Ordered{"1.0.0-beta.2", "1.0.0-beta.11"}, Ordered{"1.0.0-beta.11", "1.0.0-rc.1"},
                    Ordered{"1.0.0-rc.1", "1.0.0"}, Ordered{"1.0.0", "1.0.1-alpha"}, Ordered{"1.0.0-a", "1.0.0-aa"},
                    // Digits too large for 64 bits are a word: above any number, ordered by bytes.
                    Ordered{"1.0.0-beta.18446744073709551615", "1.0.0-beta.18446744073709551616"},
                    Ordered{"1.0.0-99999999999999999999", "1.0.0-alpha"},
                    Ordered{"18446744073709551614.0.0", "18446744073709551615.0.0"}));

TEST(CompareVersions, EqualTextsAreEqual) {
  for (const char* text : {"1.0.0", "1.0.0-beta.1", "0.0.0-0"}) {
    EXPECT_EQ(compare_versions(*parse_version(text), *parse_version(text)), std::strong_ordering::equal) << text;
  }
}

struct Gate {
  std::string installed;
  std::string setup;
  bool newer;
};

void PrintTo(const Gate& gate, std::ostream* out) {
  *out << '"' << gate.installed << "\" over \"" << gate.setup << '"';
}

class NewerInstalled : public testing::TestWithParam<Gate> {};

TEST_P(NewerInstalled, StopsOnlyWhenBothParseAndTheInstalledIsAbove) {
  EXPECT_EQ(is_newer_installed(GetParam().installed, GetParam().setup), GetParam().newer);
}

INSTANTIATE_TEST_SUITE_P(Gates, NewerInstalled,
                         testing::Values(Gate{"1.0.0", "1.0.0-beta.1", true}, Gate{"1.0.0-beta.1", "1.0.0", false},
                                         Gate{"1.0.0-beta.1", "1.0.0-beta.1", false},
                                         Gate{"2.0.0", "1.0.0-beta.1", true}, Gate{"0.9.0", "1.0.0-beta.1", false},
                                         Gate{"1.0.0-beta.18446744073709551616", "1.0.0-beta.1", true},
                                         // A text that does not parse never stops the install, on either side.
                                         Gate{"", "1.0.0-beta.1", false}, Gate{"9.0", "1.0.0-beta.1", false},
                                         Gate{"9.0.0+build", "1.0.0-beta.1", false},
                                         Gate{" 9.0.0", "1.0.0-beta.1", false}, Gate{"9.0.0", "not a version", false}));

}  // namespace
}  // namespace tessaro

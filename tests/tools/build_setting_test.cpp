// The configure-time rules of the build settings: what goes into generated code.

#include "build_setting.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tessaro::tools {
namespace {

struct SettingCase {
  const char* name;
  SettingKind kind;
  std::string value;
  bool accepted;
};

void PrintTo(const SettingCase& c, std::ostream* out) { *out << c.name; }

class BuildSetting : public testing::TestWithParam<SettingCase> {};

TEST_P(BuildSetting, IsAcceptedOnlyWhenTheSetupCouldUseIt) {
  const SettingCase& c = GetParam();
  EXPECT_EQ(!setting_refusal(c.kind, "SETTING", c.value).has_value(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BuildSetting,
    testing::Values(SettingCase{"Release", SettingKind::Version, "2.0.0", true},
                    SettingCase{"PreRelease", SettingKind::Version, "1.0.0-beta.1", true},
                    SettingCase{"HyphenatedPreRelease", SettingKind::Version, "1.0.0-rc-2.x", true},
                    SettingCase{"BuildMetadata", SettingKind::Version, "2.0.0+build.7", false},
                    SettingCase{"TwoParts", SettingKind::Version, "1.2", false},
                    SettingCase{"LeadingZero", SettingKind::Version, "01.2.3", false},
                    SettingCase{"LeadingZeroInPreRelease", SettingKind::Version, "1.2.3-01", false},
                    SettingCase{"EmptyPreRelease", SettingKind::Version, "1.2.3-", false},
                    SettingCase{"QuotedVersion", SettingKind::Version, "1.0.0\"", false},
                    SettingCase{"EmptyVersion", SettingKind::Version, "", false},
                    SettingCase{"LargestForTheVersionBlock", SettingKind::Version, "65535.65535.65535-rc.70000", true},
                    SettingCase{"MajorTooLargeForTheVersionBlock", SettingKind::Version, "65536.0.0", false},
                    SettingCase{"MinorTooLargeForTheVersionBlock", SettingKind::Version, "1.65536.0", false},
                    SettingCase{"PatchTooLargeForTheVersionBlock", SettingKind::Version, "1.0.99999999999-beta", false},
                    SettingCase{"PlainText", SettingKind::Text, "Copyright (C) 2026 Quillmore; all rights", true},
                    SettingCase{"EmptyText", SettingKind::Text, "", true},
                    SettingCase{"DoubleQuote", SettingKind::Text, "Copyright \"Q\"", false},
                    SettingCase{"Backslash", SettingKind::Text, "Quillmore\\n", false},
                    SettingCase{"LineFeed", SettingKind::Text, "Copyright\nQuillmore", false},
                    SettingCase{"Tab", SettingKind::Text, "Copyright\tQuillmore", false},
                    SettingCase{"NonAscii", SettingKind::Text, "\xC2\xA9 2026 Quillmore", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BuildSettingRefusal, NamesTheSettingAndTheValueAndSaysWhatIsAccepted) {
  EXPECT_EQ(setting_refusal(SettingKind::Text, "TESSARO_LEGAL_COPYRIGHT", "A \"B\""),
            "TESSARO_LEGAL_COPYRIGHT is \"A \"B\"\", which is not accepted: only printable ASCII characters other "
            "than the double quote and the backslash are accepted.");
  const auto version = setting_refusal(SettingKind::Version, "TESSARO_SETUP_VERSION", "1.2");
  ASSERT_TRUE(version);
  EXPECT_TRUE(
      version->starts_with("TESSARO_SETUP_VERSION is \"1.2\", which is not accepted: only a version is "
                           "accepted: three numbers"))
      << *version;
}

TEST(BuildSettingRefusal, NamesTheSettingWhoseNumbersDoNotFitTheVersionBlock) {
  EXPECT_EQ(setting_refusal(SettingKind::Version, "TESSARO_SETUP_VERSION", "2.70000.1"),
            "TESSARO_SETUP_VERSION is \"2.70000.1\", which is not accepted: only versions whose three numbers are at "
            "most 65535 are accepted: the version block of the executables (FILEVERSION, PRODUCTVERSION) holds each "
            "in 16 bits.");
}

TEST(VersionBlock, IsTheThreeNumbersAndZero) {
  EXPECT_EQ(version_block("2.3.1"), "2,3,1,0");
  EXPECT_EQ(version_block("1.0.0-beta.1"), "1,0,0,0");
  EXPECT_EQ(version_block("65535.0.65535-rc.1"), "65535,0,65535,0");
  EXPECT_EQ(version_block("1.2"), std::nullopt);
}

}  // namespace
}  // namespace tessaro::tools

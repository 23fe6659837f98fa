// The language of a run from the user's first preferred UI language.

#include "driver/choose_language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "simulated_process.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

struct LanguageCase {
  std::vector<std::u16string> languages;
  Lang expected;
};

// Names the case in test listings by its language list.
void PrintTo(const LanguageCase& c, std::ostream* out) {
  *out << "[";
  for (const auto& name : c.languages) *out << " " << from_wide_lossy(name);
  *out << " ]";
}

class ChooseLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(ChooseLanguage, FirstNameDecides) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.ui_languages = GetParam().languages;
  EXPECT_EQ(choose_language(process), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Driver, ChooseLanguage,
    testing::Values(LanguageCase{{u"de-DE"}, Lang::German}, LanguageCase{{u"de"}, Lang::German},
                    LanguageCase{{u"DE"}, Lang::German}, LanguageCase{{u"de_AT"}, Lang::German},
                    LanguageCase{{u"de.UTF-8"}, Lang::German}, LanguageCase{{u"de@euro"}, Lang::German},
                    LanguageCase{{u"deu"}, Lang::English}, LanguageCase{{u"d"}, Lang::English},
                    LanguageCase{{u"en-US"}, Lang::English}, LanguageCase{{u"fr-FR"}, Lang::English},
                    LanguageCase{{u"en-US", u"de-DE"}, Lang::English}, LanguageCase{{}, Lang::English}));

TEST(ChooseLanguageQuery, FailingQueryGivesEnglish) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.ui_languages = {u"de-DE"};
  core.fail_operation(sim::Operation::get_user_preferred_ui_languages, u"", 87);
  EXPECT_EQ(choose_language(process), Lang::English);
}

TEST(ChooseLanguageQuery, SecondCallFailingGivesEnglish) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.ui_languages = {u"de-DE"};
  core.fail_call(2, 87);
  EXPECT_EQ(choose_language(process), Lang::English);
}

TEST(ChooseLanguageQuery, BufferWithoutTerminatorIsTakenWhole) {
  sim::SimulationCore core;
  sim::SimulatedProcess process(core);
  process.raw_ui_language_buffer = u"de";
  EXPECT_EQ(choose_language(process), Lang::German);
}

}  // namespace
}  // namespace tessaro

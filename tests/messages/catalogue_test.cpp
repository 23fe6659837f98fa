// The catalogue's structure: every key has a text of its own in English and in German, each
// with the placeholders that the key's callers fill, and lookups that miss fall back. The
// exact texts are asserted where a run shows them.

#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "product.h"

namespace tessaro {
namespace {

struct KeyCase {
  std::string key;
  bool names_the_product;                 // holds {app}
  std::vector<std::string> placeholders;  // the others, as the callers fill them, sorted
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << '"' << c.key << '"'; }

const Lang both_languages[] = {Lang::English, Lang::German};

const char* name_of(Lang lang) { return lang == Lang::German ? "German" : "English"; }

// The names of the placeholders left in a text, sorted, each once.
std::vector<std::string> placeholders_in(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t open = text.find('{'); open != std::string_view::npos; open = text.find('{', open + 1)) {
    const std::size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    names.emplace_back(text.substr(open + 1, close - open - 1));
  }
  std::ranges::sort(names);
  names.erase(std::ranges::unique(names).begin(), names.end());
  return names;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class CatalogueKey : public testing::TestWithParam<KeyCase> {};

TEST_P(CatalogueKey, HasATextOfItsOwnInEachLanguage) {
  const std::string& key = GetParam().key;
  for (const Lang lang : both_languages) {
    SCOPED_TRACE(name_of(lang));
    const std::string text = message(lang, key);
    EXPECT_NE(text, key);  // a key that is missing is its own text
    EXPECT_FALSE(text.empty());
  }
  EXPECT_NE(message(Lang::English, key), message(Lang::German, key));
}

TEST_P(CatalogueKey, HoldsTheKeysPlaceholdersInEachLanguage) {
  const KeyCase& c = GetParam();
  for (const Lang lang : both_languages) {
    SCOPED_TRACE(name_of(lang));
    // Unfilled placeholders stay as they are; {app} is always filled.
    const std::string text = message(lang, c.key);
    EXPECT_EQ(placeholders_in(text), c.placeholders) << text;
    EXPECT_EQ(text.find(PRODUCT_NAME) != std::string::npos, c.names_the_product) << text;
  }
}

TEST_P(CatalogueKey, FillsEveryPlaceholderWithItsArgument) {
  const KeyCase& c = GetParam();
  std::vector<MessageArg> args;
  for (const std::string& name : c.placeholders) args.push_back({name, "<" + name + " value>"});
  for (const Lang lang : both_languages) {
    SCOPED_TRACE(name_of(lang));
    const std::string unfilled = message(lang, c.key);
    const std::string filled = message(lang, c.key, args);
    EXPECT_EQ(placeholders_in(filled), std::vector<std::string>{}) << filled;
    for (const MessageArg& arg : args) {
      const std::size_t places = occurrences(unfilled, "{" + arg.name + "}");
      EXPECT_GE(places, 1u) << unfilled;
      EXPECT_EQ(occurrences(filled, arg.value), places) << filled;
    }
  }
}

// A language that is not German reads the English texts.
TEST_P(CatalogueKey, AnyOtherLanguageReadsTheEnglishText) {
  const std::string& key = GetParam().key;
  EXPECT_EQ(message(static_cast<Lang>(2), key, {{"reason", "why"}}), message(Lang::English, key, {{"reason", "why"}}));
}

// Every key the setup looks up, with the placeholders its callers fill.
INSTANTIATE_TEST_SUITE_P(
    EveryKey, CatalogueKey,
    testing::Values(
        KeyCase{"installer.title", true, {}}, KeyCase{"installer.busy", true, {}},
        KeyCase{"installer.failed", true, {"reason"}}, KeyCase{"installer.running", true, {}},
        KeyCase{"installer.still_running", true, {}}, KeyCase{"installer.file_in_use", false, {"file", "program"}},
        KeyCase{"installer.file_in_use_unknown", false, {"file"}},
        KeyCase{"installer.programs_in_use", true, {"programs"}},
        KeyCase{"installer.newer_installed", true, {"installed", "version"}},
        KeyCase{"installer.uninstall_confirm", true, {"path"}}, KeyCase{"installer.uninstalled", true, {"path"}},
        KeyCase{"installer.uninstalled_without_data", true, {}}, KeyCase{"installer.no_installation", true, {}},
        KeyCase{"installer.uninstall_failed", true, {"reason"}},
        KeyCase{"installer.log_failed", false, {"path", "reason"}}, KeyCase{"installer.log_refused", true, {"path"}},
        KeyCase{"installer.progress_install", true, {"version"}},
        KeyCase{"installer.progress_update", true, {"installed", "version"}},
        KeyCase{"installer.progress_reinstall", true, {"version"}}, KeyCase{"installer.progress_uninstall", true, {}},
        KeyCase{"installer.progress_waiting_program", false, {"program"}},
        KeyCase{"installer.progress_waiting_file", false, {"file"}}, KeyCase{"installer.cancel", false, {}},
        KeyCase{"desktop_entry.comment", false, {}}),
    [](const auto& test) {
      std::string name = test.param.key;
      std::ranges::replace(name, '.', '_');
      return name;
    });

struct Lookup {
  Lang lang;
  std::string key;
  std::vector<MessageArg> args;
  std::string expected;
};

void PrintTo(const Lookup& lookup, std::ostream* out) {
  *out << (lookup.lang == Lang::German ? "German " : "English ") << '"' << lookup.key << '"';
}

class CatalogueText : public testing::TestWithParam<Lookup> {};

TEST_P(CatalogueText, FillsTheProductNameAndTheArguments) {
  const Lookup& lookup = GetParam();
  EXPECT_EQ(message(lookup.lang, lookup.key, lookup.args), lookup.expected);
}

// How placeholders are filled: order, leftovers, values that look like placeholders. A key that
// is not in the catalogue is its own text, so these texts are their own keys.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, CatalogueText,
    testing::Values(
        // No argument for a placeholder: it stays.
        Lookup{Lang::English, "{app} failed: {reason}", {}, "Tessaro failed: {reason}"},
        // An empty value removes the placeholder and nothing around it.
        Lookup{Lang::English, "They stay in {path}.", {{"path", ""}}, "They stay in ."},
        // {app} is filled before the arguments, so a value keeps "{app}" as it is.
        Lookup{
            Lang::English, "{app} failed: {reason}", {{"reason", "bad {app} name"}}, "Tessaro failed: bad {app} name"},
        // A value holding a later argument's placeholder is filled by that argument...
        Lookup{Lang::English,
               "{installed} is newer than {version}.",
               {{"installed", "{version}"}, {"version", "1.0.0"}},
               "1.0.0 is newer than 1.0.0."},
        // ...but one holding an earlier argument's placeholder is not.
        Lookup{Lang::English,
               "{installed} is newer than {version}.",
               {{"installed", "2.0.0"}, {"version", "{installed}"}},
               "2.0.0 is newer than {installed}."},
        // An argument the message does not use changes nothing.
        Lookup{Lang::English, "{app} Setup", {{"reason", "x"}}, "Tessaro Setup"},
        // The same name twice: the first binding wins, the second finds nothing left.
        Lookup{Lang::English, "failed: {reason}", {{"reason", "first"}, {"reason", "second"}}, "failed: first"}));

// Keys are matched byte for byte; an unknown key is its own text, with {app} filled in.
INSTANTIATE_TEST_SUITE_P(
    UnknownKeys, CatalogueText,
    testing::Values(Lookup{Lang::English, "installer.unknown", {}, "installer.unknown"},
                    Lookup{Lang::German, "installer.unknown", {}, "installer.unknown"},
                    Lookup{Lang::English, "Installer.Title", {}, "Installer.Title"},
                    Lookup{Lang::English, "installer.title ", {}, "installer.title "},
                    Lookup{Lang::English, "installer.titl", {}, "installer.titl"}, Lookup{Lang::English, "", {}, ""},
                    Lookup{Lang::English, "about {app} and {app}", {}, "about Tessaro and Tessaro"},
                    Lookup{Lang::English, "{reason}", {{"reason", "why"}}, "why"}));

TEST(NewerInstalledMessage, NamesTheInstalledVersionAndThisSetupsVersion) {
  for (const Lang lang : both_languages) {
    SCOPED_TRACE(name_of(lang));
    EXPECT_EQ(newer_installed_message(lang, "2.0.0"),
              message(lang, "installer.newer_installed", {{"installed", "2.0.0"}, {"version", SETUP_VERSION}}));
  }
}

}  // namespace
}  // namespace tessaro

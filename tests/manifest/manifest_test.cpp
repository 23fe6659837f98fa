#include "manifest/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "manifest/name_rules.h"

namespace tessaro {
namespace {

const std::string comment =
    "# The install manifest of Tessaro, written by its setup. Update and uninstall remove only the files named here.\n";

Manifest this_builds_manifest() {
  return Manifest{"1.0.0-beta.1",
                  {{"tessaro-desktop.exe", EntryRole::Program},
                   {"THIRD-PARTY-NOTICES.txt", EntryRole::File},
                   {"tessaro-resources.pak", EntryRole::File},
                   {"default-settings.json", EntryRole::File},
                   {"uninstall.exe", EntryRole::Uninstaller}},
                  "Tessaro.lnk"};
}

TEST(RenderManifest, WritesThisBuildsManifestByteForByte) {
  EXPECT_EQ(render_manifest(this_builds_manifest()),
            "# The install manifest of Tessaro, written by its setup. Update and uninstall remove only the files named "
            "here.\n"
            "version 1.0.0-beta.1\n"
            "program tessaro-desktop.exe\n"
            "file THIRD-PARTY-NOTICES.txt\n"
            "file tessaro-resources.pak\n"
            "file default-settings.json\n"
            "uninstaller uninstall.exe\n"
            "shortcut Tessaro.lnk\n");
}

TEST(RenderManifest, LeavesOutAnAbsentShortcutAndKeepsEntryOrder) {
  const Manifest manifest{"2", {{"u.exe", EntryRole::Uninstaller}, {"a.dll", EntryRole::File}}, std::nullopt};
  EXPECT_EQ(render_manifest(manifest), comment + "version 2\nuninstaller u.exe\nfile a.dll\n");
}

TEST(RenderManifest, NamesFilesInFoldersByTheirPathsAndTheFoldersAfterThem) {
  const Manifest manifest{"1.0.0",
                          {{"tessaro-desktop.exe", EntryRole::Program},
                           {"plugins/sftp-plugin.dll", EntryRole::File},
                           {"plugins/x64/agent.dll", EntryRole::File},
                           {"uninstall.exe", EntryRole::Uninstaller}},
                          "Tessaro.lnk",
                          {"plugins", "plugins/x64"}};
  EXPECT_EQ(render_manifest(manifest), comment +
                                           "version 1.0.0\n"
                                           "program tessaro-desktop.exe\n"
                                           "file plugins/sftp-plugin.dll\n"
                                           "file plugins/x64/agent.dll\n"
                                           "uninstaller uninstall.exe\n"
                                           "folder plugins\n"
                                           "folder plugins/x64\n"
                                           "shortcut Tessaro.lnk\n");
}

struct ParseFailure {
  std::string label;
  std::string text;
  std::string error;
};

void PrintTo(const ParseFailure& c, std::ostream* out) { *out << c.label; }

class ParseManifestFailure : public testing::TestWithParam<ParseFailure> {};

TEST_P(ParseManifestFailure, ReportsTheFirstFaultWithItsLine) {
  const auto parsed = parse_manifest(GetParam().text);
  ASSERT_FALSE(parsed.has_value());
  EXPECT_EQ(parsed.error().text, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseManifestFailure,
    testing::Values(
        ParseFailure{"empty", "", "manifest without version"},
        ParseFailure{"only comments and blanks", comment + "\n   \n# more\n", "manifest without version"},
        ParseFailure{"comment line counted", comment + "version 1\nfile a:b\n", "manifest line 3: invalid file a:b"},
        ParseFailure{"lone CR at the end stays in the value", comment + "version 1\r\nshortcut Tessaro.lnk\r",
                     "manifest line 3: unknown shortcut"},
        ParseFailure{"two spaces before a hash is no comment", "version 1\n  # word\n", "manifest line 2: unknown "},
        ParseFailure{"a tab does not separate", "version 1\nfile\ta.dll\n", "manifest line 2: no value"},
        ParseFailure{"two spaces keep the second in the value", "version 1\nfile  a.dll\n",
                     "manifest line 2: invalid file  a.dll"},
        ParseFailure{"names differing in case across roles", "version 1\nfile A.dll\nprogram a.DLL\n",
                     "manifest line 3: invalid file a.DLL"},
        ParseFailure{"names differing in the case of non-ASCII letters",
                     "version 1\nfile \xC3\x84/\xCE\xA3.txt\n"
                     "file \xC3\xA4/\xCF\x82.TXT\n",
                     "manifest line 3: invalid file \xC3\xA4/\xCF\x82.TXT"},
        ParseFailure{"a Cyrillic folder where a file is", "version 1\nfile \xD0\x96\nfolder \xD0\xB6\n",
                     "manifest line 3: invalid folder \xD0\xB6"},
        ParseFailure{"a space at the end of a name", "version 1\nfile a.txt \n",
                     "manifest line 2: invalid file a.txt "},
        ParseFailure{"a file name without room for its staging name", "version 1\nfile " + std::string(244, 'n') + "\n",
                     "manifest line 2: invalid file " + std::string(244, 'n')},
        ParseFailure{"the manifest's own name", "version 1\nfile TESSARO-INSTALL.TXT\n",
                     "manifest line 2: invalid file TESSARO-INSTALL.TXT"},
        ParseFailure{"a staging name", "version 1\nprogram a.exe.tessaro-new\n",
                     "manifest line 2: invalid file a.exe.tessaro-new"},
        ParseFailure{"a backup name", "version 1\nuninstaller U.EXE.Tessaro-Old\n",
                     "manifest line 2: invalid file U.EXE.Tessaro-Old"},
        ParseFailure{"a device as shortcut", "version 1\nshortcut CON.lnk\n", "manifest line 2: unknown shortcut"},
        ParseFailure{"the console as shortcut", "version 1\nshortcut CONOUT$.lnk\n",
                     "manifest line 2: unknown shortcut"},
        ParseFailure{"a path instead of a name", "version 1\nuninstaller ..\\u.exe\n",
                     "manifest line 2: invalid file ..\\u.exe"},
        ParseFailure{"a program in a folder", "version 1\nprogram bin/p.exe\n",
                     "manifest line 2: invalid file bin/p.exe"},
        ParseFailure{"an uninstaller in a folder", "version 1\nuninstaller bin/u.exe\n",
                     "manifest line 2: invalid file bin/u.exe"},
        ParseFailure{"a .. component", "version 1\nfile a/../b\n", "manifest line 2: invalid file a/../b"},
        ParseFailure{"a file under a file", "version 1\nfile a/b\nfile A/b/c\n", "manifest line 3: invalid file A/b/c"},
        ParseFailure{"paths differing in case", "version 1\nfile a/b\nfile A/B\n", "manifest line 3: invalid file A/B"},
        ParseFailure{"a folder where a file is", "version 1\nfile a/b\nfolder A/B\n",
                     "manifest line 3: invalid folder A/B"},
        ParseFailure{"a folder inside a file", "version 1\nfile a\nfolder a/b\n",
                     "manifest line 3: invalid folder a/b"},
        ParseFailure{"a file where a folder is", "version 1\nfolder a/b\nfile a\n", "manifest line 3: invalid file a"},
        ParseFailure{"a folder twice", "version 1\nfolder a\nfolder A\n", "manifest line 3: invalid folder A"},
        ParseFailure{"a folder that is no path", "version 1\nfolder a/\n", "manifest line 2: invalid folder a/"},
        ParseFailure{"byte-order mark", "\xEF\xBB\xBF" + comment + "version 1\n",
                     "manifest line 1: unknown \xEF\xBB\xBF#"},
        ParseFailure{"second version", "version 1\nversion 2\n", "manifest line 2: unknown version"},
        ParseFailure{"second shortcut", "version 1\nshortcut a.lnk\nshortcut b.lnk\n",
                     "manifest line 3: unknown shortcut"},
        ParseFailure{"no shortcut name", "version 1\nshortcut Tessaro.LNK\n", "manifest line 2: unknown shortcut"},
        ParseFailure{"a shortcut name that is not UTF-8", "version 1\nshortcut Te\x8C\x8C.lnk\n",
                     "manifest line 2: unknown shortcut"},
        ParseFailure{"keys are case-sensitive", "Version 1\n", "manifest line 1: unknown Version"},
        ParseFailure{"a line of one word", "version 1\nfile\n", "manifest line 2: no value"},
        ParseFailure{"white-space lines skipped and counted",
                     // space and tab; no-break space; ideographic space; line separator; then a word
                     "version 1\n \t \n\xC2\xA0\xC2\xA0\n\xE3\x80\x80\n\xE2\x80\xA8\x0B\x0C\nword\n",
                     "manifest line 6: no value"},
        ParseFailure{"zero-width space is no white space", "version 1\n\xE2\x80\x8B\n", "manifest line 2: no value"},
        ParseFailure{"the first fault ends the parse", "bogus x\nfile\n", "manifest line 1: unknown bogus"}));

struct ParseSuccess {
  std::string label;
  std::string text;
  Manifest manifest;
};

void PrintTo(const ParseSuccess& c, std::ostream* out) { *out << c.label; }

class ParseManifestSuccess : public testing::TestWithParam<ParseSuccess> {};

TEST_P(ParseManifestSuccess, GivesTheRecordedManifest) {
  const auto parsed = parse_manifest(GetParam().text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
  EXPECT_EQ(*parsed, GetParam().manifest);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseManifestSuccess,
    testing::Values(
        ParseSuccess{"CR LF endings", comment + "version 1.0\r\nfile a.dll\r\nshortcut Tessaro.lnk\r\n",
                     Manifest{"1.0", {{"a.dll", EntryRole::File}}, "Tessaro.lnk"}},
        ParseSuccess{"the comment line of earlier setups",
                     "# Written by the tessaro setup (plan 5.19). Update and uninstall remove only the files named "
                     "here.\nversion 1.0\nprogram p.exe\n",
                     Manifest{"1.0", {{"p.exe", EntryRole::Program}}, std::nullopt}},
        ParseSuccess{"empty version", "version \n", Manifest{"", {}, std::nullopt}},
        ParseSuccess{"version verbatim with spaces", "version  1.0 beta \n", Manifest{" 1.0 beta ", {}, std::nullopt}},
        // The one value that a rendered manifest cannot give back: written with its LF, the CR
        // reads as part of the line end.
        ParseSuccess{"a lone CR at the end stays in the version", "program p.exe\nversion 1.0\r",
                     Manifest{"1.0\r", {{"p.exe", EntryRole::Program}}, std::nullopt}},
        ParseSuccess{"no shortcut line", "version 1\nprogram p.exe\n",
                     Manifest{"1", {{"p.exe", EntryRole::Program}}, std::nullopt}},
        ParseSuccess{
            "records in any order, last line without LF",
            "shortcut My App.lnk\nfile b.dat\n# note\n\nversion 3\nprogram p.exe\nprogram q.exe",
            Manifest{"3",
                     {{"b.dat", EntryRole::File}, {"p.exe", EntryRole::Program}, {"q.exe", EntryRole::Program}},
                     "My App.lnk"}},
        ParseSuccess{"no program and no uninstaller", "version 1\nfile a\n",
                     Manifest{"1", {{"a", EntryRole::File}}, std::nullopt}},
        ParseSuccess{
            "folders anywhere, a file in one and beside one",
            "folder a\nversion 1\nfile a/b/c\nfolder a/B\nfile a/bc\n",
            Manifest{"1", {{"a/b/c", EntryRole::File}, {"a/bc", EntryRole::File}}, std::nullopt, {"a", "a/B"}}},
        ParseSuccess{
            "composed and decomposed letters are two names", "version 1\nfile caf\xC3\xA9.txt\nfile cafe\xCC\x81.txt\n",
            Manifest{
                "1", {{"caf\xC3\xA9.txt", EntryRole::File}, {"cafe\xCC\x81.txt", EntryRole::File}}, std::nullopt}}));

// Every class of name the rules accept, in a file line and as a folder: the value is everything
// after the first space.
TEST(ManifestRoundTrip, KeepsEveryClassOfAcceptedName) {
  const std::vector<std::string> names{"libstdc++-6.dll",
                                       "THIRD-PARTY NOTICES.txt",
                                       "icon@2x.png",
                                       "a+b (1).txt",
                                       ".config",
                                       "#,;=[]{}'~!$%&",
                                       "donn\xC3\xA9"
                                       "es",
                                       "\xE8\xA8\xAD\xE5\xAE\x9A",
                                       "\xCE\xA3\xCF\x8C\xCF\x86\xCE\xB9\xCE\xB1",
                                       "\xF0\x9D\x84\x9E",
                                       "a\xC2\xA0"
                                       "b",
                                       "a  b",
                                       std::string(243, 'x')};
  Manifest manifest{"2.3.1", {{"tessaro-desktop.exe", EntryRole::Program}}, "Tessaro.lnk"};
  for (const std::string& name : names) {
    manifest.entries.push_back({name, EntryRole::File});
    manifest.entries.push_back({"licenses/" + name + "/" + name, EntryRole::File});
  }
  manifest.entries.push_back({"uninstall.exe", EntryRole::Uninstaller});
  manifest.folders.push_back("licenses");
  for (const std::string& name : names) manifest.folders.push_back("licenses/" + name);
  const std::string text = render_manifest(manifest);
  EXPECT_NE(text.find("\nfile licenses/THIRD-PARTY NOTICES.txt/THIRD-PARTY NOTICES.txt\n"), std::string::npos);
  const auto parsed = parse_manifest(text);
  ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
  EXPECT_EQ(*parsed, manifest);
}

// Manifests that satisfy what render_manifest promises to keep: a version without line
// breaks, plain and pairwise different entry names other than the setup's own, a
// shortcut name or none.
class ManifestGenerator {
 public:
  explicit ManifestGenerator(std::uint32_t seed) : random_(seed) {}

  Manifest next() {
    Manifest manifest;
    manifest.version = version();
    const std::size_t count = pick(0, 8);
    PathCollisions paths;
    while (manifest.entries.size() < count) {
      const EntryRole chosen = role();
      std::string candidate = name();
      if (chosen == EntryRole::File && pick(0, 2) == 0) candidate = name() + "/" + candidate;
      const bool fits = is_file_path(candidate) && !paths.conflict(candidate, PathCollisions::Kind::File);
      if (!fits || (chosen != EntryRole::File && !is_top_level(candidate))) continue;
      paths.add(candidate, PathCollisions::Kind::File);
      for (const std::string_view folder : enclosing_folders(candidate)) {
        if (!paths.conflict(folder, PathCollisions::Kind::Folder)) {
          paths.add(folder, PathCollisions::Kind::Folder);
          manifest.folders.emplace_back(folder);
        }
      }
      manifest.entries.push_back({std::move(candidate), chosen});
    }
    if (pick(0, 3) != 0) manifest.shortcut = shortcut();
    return manifest;
  }

 private:
  std::size_t pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }
  template <class T>
  const T& any_of(const std::vector<T>& choices) {
    return choices[pick(0, choices.size() - 1)];
  }

  // Pieces of text, multi-byte ones and white space among them; never CR or LF.
  std::string version() {
    static const std::vector<std::string> pieces{"1",  ".", "0",        "-",        "beta",         "+",       " ",
                                                 "\t", "#", "\xC2\xA0", "\xC3\xA4", "\xE2\x82\xAC", "version", "x"};
    std::string text;
    for (std::size_t i = pick(0, 6); i > 0; --i) text += any_of(pieces);
    return text;
  }

  // Characters of every class the rules accept, letters that fold among them; a name made of
  // them may still break a rule (a space or dot at an end).
  std::string name() {
    static const std::vector<std::string> alphabet{"a",
                                                   "X",
                                                   "0",
                                                   ".",
                                                   "-",
                                                   "_",
                                                   " ",
                                                   "+",
                                                   "@",
                                                   "(",
                                                   "#",
                                                   "~",
                                                   "\xC3\x84",
                                                   "\xC3\xA4",
                                                   "\xCE\xA3",
                                                   "\xCF\x82",
                                                   "\xCF\x83",
                                                   "\xE3\x81\x82",
                                                   "\xF0\x9D\x84\x9E",
                                                   "e\xCC\x81",
                                                   "\xC3\xA9"};
    std::string text;
    // Short names meet each other (and the device names) often; long ones reach the limit.
    const std::size_t length = pick(0, 4) == 0 ? pick(120, 250) : pick(1, 6);
    for (std::size_t i = 0; i < length; ++i) text += any_of(alphabet);
    if (pick(0, 20) == 0) text = any_of<std::string>({"con.txt", "Nul", "TESSARO-install.TXT", "lpt1", "CONIN$"});
    return text;
  }

  EntryRole role() { return any_of<EntryRole>({EntryRole::Program, EntryRole::File, EntryRole::Uninstaller}); }

  std::string shortcut() {
    static const std::vector<std::string> pieces{"Tessaro", " ", "\xC3\xA9", "-", "(2)", ".", "#", "App"};
    std::string text;
    do {
      text.clear();
      for (std::size_t i = pick(1, 5); i > 0; --i) text += any_of(pieces);
      text += ".lnk";
    } while (!is_shortcut_name(text));
    return text;
  }

  std::mt19937 random_;
};

TEST(ManifestRoundTrip, ParsingTheRenderGivesTheSameManifest) {
  ManifestGenerator generator(20261230);
  for (int i = 0; i < 3000; ++i) {
    const Manifest manifest = generator.next();
    const std::string text = render_manifest(manifest);
    const auto parsed = parse_manifest(text);
    ASSERT_TRUE(parsed.has_value()) << text << parsed.error().text;
    ASSERT_EQ(*parsed, manifest) << text;

    std::string crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto parsed_crlf = parse_manifest(crlf);
    ASSERT_TRUE(parsed_crlf.has_value()) << crlf;
    ASSERT_EQ(*parsed_crlf, manifest) << crlf;
  }
}

}  // namespace
}  // namespace tessaro

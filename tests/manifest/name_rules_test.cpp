#include "manifest/name_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

struct NameCase {
  std::string name;
  bool accepted;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

// Every name of a class, by its fault under the rule; none when it is accepted.
struct FaultCase {
  std::string name;
  std::optional<NameFault> fault;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class NameFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(NameFaultTest, TakesWindowsRuleForANameInAFolder) {
  EXPECT_EQ(name_fault(GetParam().name), GetParam().fault);
  EXPECT_EQ(is_file_name(GetParam().name), !GetParam().fault);
}

// "あ" (U+3042) is one UTF-16 unit in three bytes, "𝄞" (U+1D11E) two units in four bytes.
std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

using F = NameFault;

INSTANTIATE_TEST_SUITE_P(
    Names, NameFaultTest,
    testing::Values(
        // What real clients ship.
        FaultCase{"libstdc++-6.dll", {}}, FaultCase{"THIRD-PARTY NOTICES.txt", {}}, FaultCase{"icon@2x.png", {}},
        FaultCase{"libstdc++ NOTICE.txt", {}}, FaultCase{"a+b (1).txt", {}}, FaultCase{".config", {}},
        FaultCase{".hidden.ini", {}},
        FaultCase{"donn\xC3\xA9"
                  "es.txt",
                  {}},
        FaultCase{"\xE8\xA8\xAD\xE5\xAE\x9A.ini", {}},  // 設定.ini
        FaultCase{"#,;=[]{}'~!$%&.txt", {}}, FaultCase{"a..b", {}},
        FaultCase{"a\xC2\xA0"
                  "b",
                  {}},
        FaultCase{"a\xC2\x85"
                  "b",
                  {}},  // C1 controls are names to Windows
        FaultCase{"\xF0\x9D\x84\x9E", {}}, FaultCase{"a", {}},
        // Lengths in UTF-16 units, not bytes.
        FaultCase{"", F::Length}, FaultCase{std::string(255, 'x'), {}}, FaultCase{std::string(256, 'x'), F::Length},
        FaultCase{repeated("\xE3\x81\x82", 255), {}}, FaultCase{repeated("\xE3\x81\x82", 256), F::Length},
        FaultCase{repeated("\xF0\x9D\x84\x9E", 127) + "x", {}}, FaultCase{repeated("\xF0\x9D\x84\x9E", 128), F::Length},
        // Not UTF-8: a lone continuation byte, a cut sequence, an encoded surrogate, an overlong "/".
        FaultCase{"a\x80", F::NotUtf8}, FaultCase{"a\xE3\x81", F::NotUtf8}, FaultCase{"\xED\xA0\x80", F::NotUtf8},
        FaultCase{"a\xC0\xAF"
                  "b",
                  F::NotUtf8},
        // Characters Windows refuses.
        FaultCase{"a\"b", F::Character}, FaultCase{"a*b", F::Character}, FaultCase{"dir/file", F::Character},
        FaultCase{"c:file", F::Character}, FaultCase{"a<b", F::Character}, FaultCase{"a>b", F::Character},
        FaultCase{"a?b", F::Character}, FaultCase{"dir\\file", F::Character}, FaultCase{"a|b", F::Character},
        FaultCase{"a\tb", F::Character},
        FaultCase{"a\x1F"
                  "b",
                  F::Character},
        FaultCase{"a\x7F"
                  "b",
                  F::Character},
        FaultCase{std::string("a\0b", 3), F::Character},
        // Dots and spaces at the ends.
        FaultCase{" a", F::SpaceFirst}, FaultCase{"a ", F::DotOrSpaceLast}, FaultCase{"file.", F::DotOrSpaceLast},
        FaultCase{".", F::DotOrSpaceLast}, FaultCase{"..", F::DotOrSpaceLast}, FaultCase{"a b", {}},
        // Device names, on the stem before the first dot, spaces at its end ignored, any case.
        FaultCase{"nul", F::DeviceName}, FaultCase{"Con.txt", F::DeviceName}, FaultCase{"aux.tar.gz", F::DeviceName},
        FaultCase{"PRN", F::DeviceName}, FaultCase{"COM0.log", F::DeviceName}, FaultCase{"com9", F::DeviceName},
        FaultCase{"lpt9", F::DeviceName}, FaultCase{"LPT1.txt", F::DeviceName}, FaultCase{"CON .txt", F::DeviceName},
        FaultCase{"nul  .tar.gz", F::DeviceName}, FaultCase{"conin$", F::DeviceName},
        FaultCase{"CONOUT$.log", F::DeviceName}, FaultCase{"com\xC2\xB9", F::DeviceName},
        FaultCase{"LPT\xC2\xB2.txt", F::DeviceName}, FaultCase{"Com\xC2\xB3", F::DeviceName},
        FaultCase{"COM\xC2\xB4", {}}, FaultCase{"COM\xE2\x81\xB4", {}},  // ´ and ⁴ are no digits to it
        FaultCase{"lpt", {}}, FaultCase{"com10.txt", {}}, FaultCase{"nul_", {}}, FaultCase{"CONSOLE", {}},
        FaultCase{"NULL", {}}, FaultCase{"COM", {}}, FaultCase{"comx", {}}, FaultCase{"txt.nul", {}},
        FaultCase{" nul.txt", F::SpaceFirst}, FaultCase{"conin", {}}, FaultCase{"CONIN$x", {}}, FaultCase{".nul", {}},
        // The setup's own names in any letter case.
        FaultCase{"tessaro-install.txt", F::OwnName}, FaultCase{"TESSARO-INSTALL.TXT", F::OwnName},
        FaultCase{"lib.dll.Tessaro-New", F::OwnName}, FaultCase{"a.TESSARO-OLD", F::OwnName},
        FaultCase{"lib.dll.te\xC5\xBF\xC5\xBF"
                  "aro-new",
                  F::OwnName},  // ſ folds to s
        FaultCase{"te\xC5\xBFsaro-install.txt", F::OwnName}, FaultCase{"tessaro-install.txt.bak", {}}));

class ShortcutNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ShortcutNameTest, AcceptsOnlyShortcutNames) {
  EXPECT_EQ(is_shortcut_name(GetParam().name), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShortcutNameTest,
    testing::Values(NameCase{"a.lnk", true}, NameCase{".lnk", false}, NameCase{"Tessaro.lnk", true},
                    NameCase{"Tessaro.LNK", false}, NameCase{"Tessaro", false}, NameCase{" Tessaro.lnk", false},
                    NameCase{".Tessaro.lnk", false}, NameCase{"Tessaro Desktop.lnk", true}, NameCase{"a|b.lnk", false},
                    NameCase{"a:b.lnk", false}, NameCase{"a\"b.lnk", false}, NameCase{"a*b.lnk", false},
                    NameCase{"a/b.lnk", false}, NameCase{"a<b.lnk", false}, NameCase{"a>b.lnk", false},
                    NameCase{"a?b.lnk", false}, NameCase{"a\\b.lnk", false}, NameCase{"a\tb.lnk", false},
                    NameCase{"a\x7F"
                             "b.lnk",
                             false},
                    NameCase{"a\xC2\x80"
                             "b.lnk",
                             false},
                    NameCase{"a\xC2\x9F"
                             "b.lnk",
                             false},
                    NameCase{"a\xC2\xA0"
                             "b.lnk",
                             true},
                    NameCase{"Gr\xC3\xBC\xC3\x9F"
                             "e.lnk",
                             true},
                    NameCase{std::string(116, 'x') + ".lnk", true},
                    // Not UTF-8 (a lone continuation byte, an overlong "/", a surrogate): converted
                    // for Windows, each would name another file than the one recorded.
                    NameCase{"a\xBB"
                             "b.lnk",
                             false},
                    NameCase{"a\xC0\xAF"
                             "b.lnk",
                             false},
                    NameCase{"a\xED\xA0\x80"
                             "b.lnk",
                             false},
                    // Device names: the shortcut would be a device in every folder.
                    NameCase{"nul.lnk", false}, NameCase{"CON.lnk", false}, NameCase{"Aux.backup.lnk", false},
                    NameCase{"con .lnk", false}, NameCase{"COM1.lnk", false}, NameCase{"lpt\xC2\xB9.lnk", false},
                    NameCase{"COM\xC2\xB3.lnk", false}, NameCase{"COM\xC2\xB4.lnk", true},
                    NameCase{"CONOUT$.lnk", false}, NameCase{"conin$ .Tessaro.lnk", false},
                    NameCase{"CONOUT$1.lnk", true}, NameCase{"COM10.lnk", true}, NameCase{"Console.lnk", true},
                    NameCase{"My CON.lnk", true}, NameCase{std::string(117, 'x') + ".lnk", false}));

class OwnNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(OwnNameTest, KnowsTheSetupsOwnNamesInAnyCase) { EXPECT_EQ(is_own_name(GetParam().name), GetParam().accepted); }

INSTANTIATE_TEST_SUITE_P(Names, OwnNameTest,
                         testing::Values(NameCase{"tessaro-install.txt", true}, NameCase{"TESSARO-INSTALL.TXT", true},
                                         NameCase{"lib.dll.tessaro-new", true}, NameCase{"LIB.DLL.TESSARO-OLD", true},
                                         NameCase{"a.Tessaro-New", true}, NameCase{".tessaro-old", true},
                                         NameCase{"tessaro-install.txt.bak", false},
                                         NameCase{"my-tessaro-install.txt", false},
                                         NameCase{"lib.dll.tessaro-newer", false}, NameCase{"tessaro-new", false},
                                         NameCase{"lib.tessaro-old.dll", false},
                                         NameCase{"tessaro-desktop.exe", false}));

struct PathCase {
  std::string path;
  std::optional<PathFault> folder_fault;
  std::optional<PathFault> file_fault;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class PathFaultTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathFaultTest, AcceptsOnlyRelativePathsOfNames) {
  EXPECT_EQ(path_fault(GetParam().path, PathKind::Folder), GetParam().folder_fault);
  EXPECT_EQ(path_fault(GetParam().path, PathKind::File), GetParam().file_fault);
  EXPECT_EQ(is_entry_path(GetParam().path), !GetParam().folder_fault);
  EXPECT_EQ(is_file_path(GetParam().path), !GetParam().file_fault);
}

PathCase accepted(std::string path) { return PathCase{std::move(path), {}, {}}; }
PathCase refused(std::string path, PathFault fault) { return PathCase{std::move(path), fault, fault}; }
PathCase bad_name(std::string path, std::string_view component, NameFault fault) {
  return refused(path, PathFault{PathFault::Kind::Name, component, fault});
}

const std::string name_255(255, 'n');
const std::string name_243(243, 'f');
const std::string name_244(244, 'f');
const std::string name_256(256, 'y');
// Four names of 255 and three separators: 1023 units, a folder one unit below the limit.
const std::string longest_folder = name_255 + "/" + name_255 + "/" + name_255 + "/" + name_255;

INSTANTIATE_TEST_SUITE_P(
    Paths, PathFaultTest,
    testing::Values(accepted("a"), accepted("plugins/sftp-plugin.dll"), accepted("a/b/c/d/e/f/g/h"),
                    accepted("licenses/gcc-runtime/libstdc++ NOTICE.txt"),
                    accepted("share/locale/fr/donn\xC3\xA9"
                             "es.txt"),
                    accepted(".config/defaults.ini"), accepted("icons/icon@2x.png"), accepted("a..b/c.d"),
                    refused("a/b/c/d/e/f/g/h/i", PathFault{PathFault::Kind::Components, {}}),
                    // A file's own name leaves room for the 12 units of its staging suffix; a folder's need not.
                    accepted(name_243), accepted(name_255 + "/" + name_243),
                    PathCase{name_255, {}, PathFault{PathFault::Kind::FileNameLength, name_255}},
                    PathCase{"a/" + name_244, {}, PathFault{PathFault::Kind::FileNameLength, name_244}},
                    // 1024 units in all, and one more.
                    PathCase{longest_folder, {}, PathFault{PathFault::Kind::FileNameLength, name_255}},
                    accepted(name_255 + "/" + name_255 + "/" + name_255 + "/" + name_243 + "/" + std::string(12, 'x')),
                    refused(name_255 + "/" + name_255 + "/" + name_255 + "/" + name_243 + "/" + std::string(13, 'x'),
                            PathFault{PathFault::Kind::Length, {}}),
                    bad_name(name_255 + "/" + name_256, name_256, NameFault::Length),
                    bad_name("", "", NameFault::Length), bad_name("/a", "", NameFault::Length),
                    bad_name("a/", "", NameFault::Length), bad_name("a//b", "", NameFault::Length),
                    bad_name("./a", ".", NameFault::DotOrSpaceLast), bad_name("a/./b", ".", NameFault::DotOrSpaceLast),
                    bad_name("a/../b", "..", NameFault::DotOrSpaceLast),
                    bad_name("../a", "..", NameFault::DotOrSpaceLast),
                    bad_name("a/..", "..", NameFault::DotOrSpaceLast), bad_name("a\\b", "a\\b", NameFault::Character),
                    bad_name("c:/a", "c:", NameFault::Character), bad_name("C:a", "C:a", NameFault::Character),
                    bad_name("a/nul.txt", "nul.txt", NameFault::DeviceName),
                    bad_name("Con/a", "Con", NameFault::DeviceName), bad_name("a /b", "a ", NameFault::DotOrSpaceLast),
                    bad_name("a/ b", " b", NameFault::SpaceFirst),
                    bad_name("a/tessaro-install.txt", "tessaro-install.txt", NameFault::OwnName),
                    bad_name("a.tessaro-new/b", "a.tessaro-new", NameFault::OwnName),
                    bad_name("a/b.TESSARO-OLD", "b.TESSARO-OLD", NameFault::OwnName)));

struct CollisionCase {
  std::vector<std::string> files;
  std::vector<std::string> folders;  // added after the files
  std::optional<std::size_t> conflict_of_last;
};

void PrintTo(const CollisionCase& c, std::ostream* out) {
  for (const auto& f : c.files) *out << f << ' ';
  for (const auto& f : c.folders) *out << "folder:" << f << ' ';
}

class PathCollisionTest : public testing::TestWithParam<CollisionCase> {};

// Every path but the last is added; the last is asked about.
TEST_P(PathCollisionTest, RefusesTwoNamesForOneObject) {
  const CollisionCase& c = GetParam();
  PathCollisions paths;
  using Kind = PathCollisions::Kind;
  std::vector<std::pair<std::string, Kind>> all;
  for (const auto& f : c.files) all.emplace_back(f, Kind::File);
  for (const auto& f : c.folders) all.emplace_back(f, Kind::Folder);
  for (std::size_t i = 0; i + 1 < all.size(); ++i) {
    ASSERT_EQ(paths.conflict(all[i].first, all[i].second), std::nullopt) << all[i].first;
    paths.add(all[i].first, all[i].second);
  }
  EXPECT_EQ(paths.conflict(all.back().first, all.back().second), c.conflict_of_last);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathCollisionTest,
    testing::Values(CollisionCase{{"a/x.dll", "b/x.dll"}, {}, std::nullopt},
                    CollisionCase{{"a/x.dll", "A/X.DLL"}, {}, 0}, CollisionCase{{"a/b", "a/b/c"}, {}, 0},
                    CollisionCase{{"a/b/c", "a/b"}, {}, 0}, CollisionCase{{"a/b/c", "A/B"}, {}, 0},
                    CollisionCase{{"A/b", "a/B/c"}, {}, 0}, CollisionCase{{"x", "a/b/c", "a"}, {}, 1},
                    CollisionCase{{"a/b", "a/bc"}, {}, std::nullopt}, CollisionCase{{"a/b-c", "a/b"}, {}, std::nullopt},
                    CollisionCase{{"a.b/c", "a"}, {}, std::nullopt},
                    CollisionCase{{"de.pak", "locales/de.pak"}, {}, std::nullopt},
                    CollisionCase{{"a/b"}, {"a"}, std::nullopt}, CollisionCase{{"a/b"}, {"A/B"}, 0},
                    CollisionCase{{"a"}, {"a/b"}, 0}, CollisionCase{{}, {"a", "A"}, 0},
                    CollisionCase{{}, {"a/b", "a"}, std::nullopt}));

struct PairCase {
  std::string a;
  std::string b;
  bool equal;
};

void PrintTo(const PairCase& c, std::ostream* out) { *out << '"' << c.a << "\" vs \"" << c.b << '"'; }

class NamesEqualTest : public testing::TestWithParam<PairCase> {};

TEST_P(NamesEqualTest, FoldsTheCaseOfEveryLetterAndNothingElse) {
  EXPECT_EQ(names_equal(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(names_equal(GetParam().b, GetParam().a), GetParam().equal);
  EXPECT_EQ(name_key(GetParam().a) == name_key(GetParam().b), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, NamesEqualTest,
    testing::Values(PairCase{"Setup.EXE", "setup.exe", true}, PairCase{"Notes.txt", "NOTES.TXT", true},
                    PairCase{"a", "a", true}, PairCase{"", "", true}, PairCase{"setup.exe", "setup.exe.", false},
                    PairCase{"ab", "a", false}, PairCase{"a-b", "a_b", false}, PairCase{"@", "`", false},
                    PairCase{"[", "{", false}, PairCase{"\xC3\x84.txt", "\xC3\xA4.txt", true},  // Ä ä
                    PairCase{"\xCE\xA3.txt", "\xCF\x83.TXT", true},                             // Σ σ
                    PairCase{"\xD0\x9B\xD0\xB8\xD1\x86", "\xD0\xBB\xD0\x98\xD0\xA6", true},     // Лиц лИЦ
                    PairCase{"stra\xC3\x9F"
                             "e",
                             "STRASSE", false},                                 // ß: no simple folding
                    PairCase{"caf\xC3\xA9", "cafe\xCC\x81", false},             // composed, decomposed
                    PairCase{"\xE3\x83\x86.txt", "\xE3\x83\x87.txt", false}));  // テ デ

TEST(PathCollisions, FindsNamesThatDifferBeyondAscii) {
  PathCollisions paths;
  paths.add(
      "share/locale/fr/donn\xC3\xA9"
      "es.txt",
      PathKind::File);
  paths.add("\xCE\xA3/a", PathKind::File);
  EXPECT_EQ(paths.conflict("SHARE/Locale/FR/DONN\xC3\x89"
                           "ES.TXT",
                           PathKind::File),
            0);
  EXPECT_EQ(paths.conflict("\xCF\x83", PathKind::File), 1);  // a file where the folder Σ is
  EXPECT_EQ(paths.conflict("share/locale/fr/donne\xCC\x81"
                           "es.txt",
                           PathKind::File),
            std::nullopt);
}

}  // namespace
}  // namespace tessaro

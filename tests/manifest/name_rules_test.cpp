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

class FileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, AcceptsOnlyPlainNames) { EXPECT_EQ(is_file_name(GetParam().name), GetParam().accepted); }

INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    testing::Values(NameCase{"a", true}, NameCase{"", false}, NameCase{std::string(100, 'x'), true},
                    NameCase{std::string(101, 'x'), false}, NameCase{"a..b", true}, NameCase{"..", false},
                    NameCase{"file.", false}, NameCase{".hidden", false}, NameCase{"caf\xC3\xA9.txt", false},
                    NameCase{"my file.txt", false}, NameCase{"dir/file", false}, NameCase{"dir\\file", false},
                    NameCase{"c:file", false}, NameCase{"tessaro-desktop.exe", true},
                    NameCase{"THIRD-PARTY-NOTICES.txt", true}, NameCase{"a_b-c.9", true},
                    NameCase{std::string("a\0b", 3), false},
                    // Reserved device names, tested on the stem before the first dot.
                    NameCase{"nul", false}, NameCase{"Con.txt", false}, NameCase{"aux.tar.gz", false},
                    NameCase{"PRN", false}, NameCase{"COM0.log", false}, NameCase{"com9", false},
                    NameCase{"lpt9", false}, NameCase{"LPT1.txt", false}, NameCase{"nul.txt", false},
                    NameCase{"COM1", false}, NameCase{"lpt", true}, NameCase{"com10.txt", true},
                    NameCase{"nul_", true}, NameCase{"CONSOLE", true}, NameCase{"NULL", true},
                    NameCase{"COM", true}, NameCase{"comx", true}, NameCase{"txt.nul", true}));

class ShortcutNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ShortcutNameTest, AcceptsOnlyShortcutNames) {
  EXPECT_EQ(is_shortcut_name(GetParam().name), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShortcutNameTest,
    testing::Values(NameCase{"a.lnk", true}, NameCase{".lnk", false}, NameCase{"Tessaro.lnk", true},
                    NameCase{"Tessaro.LNK", false}, NameCase{"Tessaro", false}, NameCase{" Tessaro.lnk", false},
                    NameCase{".Tessaro.lnk", false}, NameCase{"Tessaro Desktop.lnk", true},
                    NameCase{"a|b.lnk", false}, NameCase{"a:b.lnk", false}, NameCase{"a\"b.lnk", false},
                    NameCase{"a*b.lnk", false}, NameCase{"a/b.lnk", false}, NameCase{"a<b.lnk", false},
                    NameCase{"a>b.lnk", false}, NameCase{"a?b.lnk", false}, NameCase{"a\\b.lnk", false},
                    NameCase{"a\tb.lnk", false}, NameCase{"a\x7F" "b.lnk", false},
                    NameCase{"a\xC2\x80" "b.lnk", false}, NameCase{"a\xC2\x9F" "b.lnk", false},
                    NameCase{"a\xC2\xA0" "b.lnk", true}, NameCase{"Gr\xC3\xBC\xC3\x9F" "e.lnk", true},
                    NameCase{std::string(116, 'x') + ".lnk", true},
                    // Not UTF-8 (a lone continuation byte, an overlong "/", a surrogate): converted
                    // for Windows, each would name another file than the one recorded.
                    NameCase{"a\xBB" "b.lnk", false}, NameCase{"a\xC0\xAF" "b.lnk", false},
                    NameCase{"a\xED\xA0\x80" "b.lnk", false},
                    // Device names: the shortcut would be a device in every folder.
                    NameCase{"nul.lnk", false}, NameCase{"CON.lnk", false}, NameCase{"Aux.backup.lnk", false},
                    NameCase{"con .lnk", false}, NameCase{"COM1.lnk", false}, NameCase{"lpt\xC2\xB9.lnk", false},
                    NameCase{"COM\xC2\xB3.lnk", false}, NameCase{"COM\xC2\xB4.lnk", true},
                    NameCase{"CONOUT$.lnk", false}, NameCase{"conin$ .Tessaro.lnk", false},
                    NameCase{"CONOUT$1.lnk", true}, NameCase{"COM10.lnk", true}, NameCase{"Console.lnk", true}, NameCase{"My CON.lnk", true},
                    NameCase{std::string(117, 'x') + ".lnk", false}));

class OwnNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(OwnNameTest, KnowsTheSetupsOwnNamesInAnyCase) { EXPECT_EQ(is_own_name(GetParam().name), GetParam().accepted); }

INSTANTIATE_TEST_SUITE_P(
    Names, OwnNameTest,
    testing::Values(NameCase{"tessaro-install.txt", true}, NameCase{"TESSARO-INSTALL.TXT", true},
                    NameCase{"lib.dll.tessaro-new", true}, NameCase{"LIB.DLL.TESSARO-OLD", true},
                    NameCase{"a.Tessaro-New", true}, NameCase{".tessaro-old", true},
                    NameCase{"tessaro-install.txt.bak", false}, NameCase{"my-tessaro-install.txt", false},
                    NameCase{"lib.dll.tessaro-newer", false}, NameCase{"tessaro-new", false},
                    NameCase{"lib.tessaro-old.dll", false}, NameCase{"tessaro-desktop.exe", false}));

class EntryPathTest : public testing::TestWithParam<NameCase> {};

TEST_P(EntryPathTest, AcceptsOnlyRelativePathsOfPlainNames) {
  EXPECT_EQ(is_entry_path(GetParam().name), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EntryPathTest,
    testing::Values(NameCase{"a", true}, NameCase{"plugins/sftp-plugin.dll", true}, NameCase{"a/b/c/d/e/f/g/h", true},
                    NameCase{"a/b/c/d/e/f/g/h/i", false},
                    NameCase{std::string(100, 'x') + "/" + std::string(99, 'y'), true},
                    NameCase{std::string(100, 'x') + "/" + std::string(100, 'y'), false},
                    NameCase{std::string(99, 'x') + "/" + std::string(99, 'y') + "/", false},
                    NameCase{std::string(101, 'x') + "/y", false}, NameCase{"", false},
                    NameCase{"/a", false}, NameCase{"a/", false}, NameCase{"a//b", false}, NameCase{"./a", false},
                    NameCase{"a/./b", false}, NameCase{"a/../b", false}, NameCase{"../a", false},
                    NameCase{"a/..", false}, NameCase{"a\\b", false}, NameCase{"c:/a", false},
                    NameCase{"C:a", false}, NameCase{"a/nul.txt", false}, NameCase{"Con/a", false},
                    NameCase{"a/.hidden", false}, NameCase{"a /b", false}, NameCase{"caf\xC3\xA9/a", false},
                    NameCase{"a/tessaro-install.txt", false}, NameCase{"a.tessaro-new/b", false},
                    NameCase{"a/b.TESSARO-OLD", false}, NameCase{"a..b/c.d", true}));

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
                    CollisionCase{{"a.b/c", "a"}, {}, std::nullopt}, CollisionCase{{"de.pak", "locales/de.pak"}, {}, std::nullopt},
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

TEST_P(NamesEqualTest, IgnoresOnlyAsciiCase) {
  EXPECT_EQ(names_equal(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(names_equal(GetParam().b, GetParam().a), GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(Pairs, NamesEqualTest,
                         testing::Values(PairCase{"Setup.EXE", "setup.exe", true}, PairCase{"Notes.txt", "NOTES.TXT", true},
                                         PairCase{"a", "a", true}, PairCase{"", "", true},
                                         PairCase{"setup.exe", "setup.exe.", false}, PairCase{"ab", "a", false},
                                         PairCase{"a-b", "a_b", false}, PairCase{"@", "`", false},
                                         PairCase{"[", "{", false},
                                         PairCase{"\xC3\x84", "\xC3\xA4", false}));

}  // namespace
}  // namespace tessaro

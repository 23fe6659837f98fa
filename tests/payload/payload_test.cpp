#include "payload/payload.h"

#include <gtest/gtest.h>

#include <functional>

#include "payload_builder.h"

namespace tessaro {
namespace {

using test::Bytes;
using test::container;
using test::entry;

constexpr std::uint8_t program = 1, file = 2, uninstaller = 3;

std::vector<test::EntryBytes> good_entries() {
  return {entry(program, "tessaro-desktop.exe", "program bytes"), entry(file, "THIRD-PARTY-NOTICES.txt", "notices"),
          entry(uninstaller, "uninstall.exe", "uninstaller bytes")};
}

Bytes with(std::function<void(std::vector<test::EntryBytes>&)> change) {
  auto entries = good_entries();
  change(entries);
  return container(entries);
}

TEST(ParsePayload, ReadsEveryEntryInPlace) {
  const Bytes range = container(good_entries());
  const auto payload = parse_payload(range);
  ASSERT_TRUE(payload.has_value()) << static_cast<int>(payload.error().fault);
  ASSERT_EQ(payload->entries.size(), 3u);

  const std::vector<std::pair<std::string, EntryRole>> expected{{"tessaro-desktop.exe", EntryRole::Program},
                                                                {"THIRD-PARTY-NOTICES.txt", EntryRole::File},
                                                                {"uninstall.exe", EntryRole::Uninstaller}};
  const auto sources = good_entries();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PayloadEntry& e = payload->entries[i];
    EXPECT_EQ(e.name, expected[i].first);
    EXPECT_EQ(e.role, expected[i].second);
    EXPECT_EQ(e.size, sources[i].size);
    EXPECT_EQ(e.stored_size, sources[i].stored.size());
    EXPECT_EQ(Bytes(e.stored.begin(), e.stored.end()), sources[i].stored);
    // Views into the range, not copies.
    EXPECT_GE(reinterpret_cast<const std::byte*>(e.name.data()), range.data());
    EXPECT_GE(e.stored.data(), range.data());
    EXPECT_LE(e.stored.data() + e.stored.size(), range.data() + range.size());
  }
  // The first entry starts right after the header: role, name length, name, two sizes.
  EXPECT_EQ(reinterpret_cast<const std::byte*>(payload->entries[0].name.data()), range.data() + 15);
  EXPECT_EQ(payload->entries[0].stored.data(), range.data() + 15 + 19 + 16);
}

TEST(ParsePayload, EmptyRangeIsAnEmptyPayload) {
  const auto payload = parse_payload({});
  ASSERT_TRUE(payload.has_value());
  EXPECT_TRUE(payload->empty());
}

TEST(ParsePayload, AcceptsAPayloadWithoutFilesAndSizesThatDisagreeWithTheirStreams) {
  const Bytes range =
      container({entry(uninstaller, "u.exe", "u"), {program, "p.exe", 999, test::zlib_stream("p"), {}}});
  const auto payload = parse_payload(range);
  ASSERT_TRUE(payload.has_value()) << static_cast<int>(payload.error().fault);
  EXPECT_EQ(payload->entries.size(), 2u);
  EXPECT_EQ(payload->entries[1].size, 999u);
}

TEST(ParsePayload, TakesTheNamesThatClientsShip) {
  const std::vector<std::string> names{"libstdc++-6.dll",
                                       "THIRD-PARTY NOTICES.txt",
                                       "icons/icon@2x.png",
                                       "share/locale/fr/donn\xC3\xA9"
                                       "es.txt",
                                       "\xE8\xA8\xAD\xE5\xAE\x9A.ini",
                                       ".config/defaults.ini",
                                       "a+b (1).txt",
                                       "caf\xC3\xA9.txt",
                                       "cafe\xCC\x81.txt",
                                       std::string(243, 'n')};
  std::vector<test::EntryBytes> entries{entry(program, "tessaro-desktop.exe", "p")};
  for (const std::string& name : names) entries.push_back(entry(file, name, name));
  entries.push_back(entry(uninstaller, "uninstall.exe", "u"));
  const Bytes range = container(entries);
  const auto payload = parse_payload(range);
  ASSERT_TRUE(payload.has_value()) << static_cast<int>(payload.error().fault);
  ASSERT_EQ(payload->entries.size(), names.size() + 2);
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(payload->entries[i + 1].name, names[i]);
}

struct FailureCase {
  std::string what;
  Bytes range;
  FormatFault fault;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.what; }

Bytes header_only(std::uint32_t count) { return container({}, count); }

Bytes cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

Bytes plus(Bytes bytes, std::string_view extra) {
  for (char c : extra) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

Bytes with_name(std::string name) {
  return with([&](auto& entries) { entries[1].name = name; });
}

std::vector<FailureCase> failure_cases() {
  const Bytes good = container(good_entries());
  const std::size_t first_entry_end = 12 + 3 + 19 + 16 + good_entries()[0].stored.size();
  return {
      {"shorter than the magic", test::bytes_of("TSSA"), FormatFault::MissingHeader},
      {"magic without count", test::bytes_of("TSSAROP1\x01"), FormatFault::MissingHeader},
      {"other magic", plus(test::bytes_of("TSSAROP2"), std::string(4, '\0')), FormatFault::MissingHeader},
      {"lower-case magic", plus(test::bytes_of("tssarop1"), std::string(4, '\0')), FormatFault::MissingHeader},
      {"count 0", header_only(0), FormatFault::RoleCounts},
      {"count 1, no entry", header_only(1), FormatFault::Truncated},
      {"count larger than the entries", container(good_entries(), 0xFFFFFFFFu), FormatFault::Truncated},
      {"count smaller than the entries", container(good_entries(), 2), FormatFault::TrailingBytes},
      {"role 0", with([](auto& e) { e[1].role = 0; }), FormatFault::Role},
      {"role 4", with([](auto& e) { e[1].role = 4; }), FormatFault::Role},
      {"role 0 before a cut entry", cut(with([](auto& e) { e[0].role = 0; }), 13), FormatFault::Role},
      {"only the role byte", cut(good, 13), FormatFault::Truncated},
      {"half the name length", cut(good, 14), FormatFault::Truncated},
      {"name cut", cut(good, 12 + 3 + 18), FormatFault::Truncated},
      {"sizes cut", cut(good, 12 + 3 + 19 + 15), FormatFault::Truncated},
      {"stored bytes cut", cut(good, first_entry_end - 1), FormatFault::Truncated},
      {"stored size one past the end", with([](auto& e) { e[2].stored_size = e[2].stored.size() + 1; }),
       FormatFault::Truncated},
      {"one trailing byte", plus(good, std::string_view("\0", 1)), FormatFault::TrailingBytes},
      {"bad name before cut sizes", cut(with([](auto& e) { e[0].name = "nul.txt"; }), 12 + 3 + 7), FormatFault::Name},
      {"nul.txt", with_name("nul.txt"), FormatFault::Name},
      {"COM1", with_name("COM1"), FormatFault::Name},
      {"a space first", with_name(" notes.txt"), FormatFault::Name},
      {"a dot last", with_name("notes."), FormatFault::Name},
      {"a colon", with_name("a:b.txt"), FormatFault::Name},
      {"CONOUT$", with_name("conout$.log"), FormatFault::Name},
      {"COM with a superscript", with_name("lib/COM\xC2\xB9.dll"), FormatFault::Name},
      {"dir\\file", with_name("dir\\file"), FormatFault::Name},
      {"a drive", with_name("c:/file"), FormatFault::Name},
      {"an empty component", with_name("dir//file"), FormatFault::Name},
      {"a . component", with_name("dir/./file"), FormatFault::Name},
      {"a .. component", with_name("dir/../file"), FormatFault::Name},
      {"nine components", with_name("a/b/c/d/e/f/g/h/i"), FormatFault::Name},
      {"1025 units",
       with_name(std::string(255, 'a') + "/" + std::string(255, 'b') + "/" + std::string(255, 'c') + "/" +
                 std::string(256, 'd')),
       FormatFault::Name},
      {"a device inside a folder", with_name("dir/aux.dll"), FormatFault::Name},
      {"a staging name inside a folder", with_name("dir/lib.dll.tessaro-new"), FormatFault::Name},
      {"a file under a file",
       container({entry(program, "p.exe", "p"), entry(file, "data", "a"), entry(file, "DATA/x.bin", "b"),
                  entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"a file where a folder is",
       container({entry(program, "p.exe", "p"), entry(file, "data/x.bin", "a"), entry(file, "Data", "b"),
                  entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"paths differing in case",
       container({entry(program, "p.exe", "p"), entry(file, "locales/de.pak", "a"), entry(file, "Locales/DE.pak", "b"),
                  entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"a program in a folder", container({entry(program, "bin/p.exe", "p"), entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"an uninstaller in a folder", container({entry(program, "p.exe", "p"), entry(uninstaller, "bin/u.exe", "u")}),
       FormatFault::Name},
      {"a space last", with_name("my notes.txt "), FormatFault::Name},
      {"256 units", with_name(std::string(256, 'n')), FormatFault::Name},
      {"a file name without room for its staging name", with_name(std::string(244, 'n')), FormatFault::Name},
      {"empty name", with_name(""), FormatFault::Name},
      {"not UTF-8", with_name("a\xFF.txt"), FormatFault::Name},
      {"the manifest's name", with_name("tessaro-install.txt"), FormatFault::Name},
      {"a staging name", with_name("lib.dll.tessaro-new"), FormatFault::Name},
      {"a backup name in other letters", with_name("LIB.DLL.TESSARO-OLD"), FormatFault::Name},
      {"names differing in case",
       container({entry(program, "p.exe", "p"), entry(file, "Notes.txt", "a"), entry(file, "NOTES.TXT", "b"),
                  entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"names differing in the case of a non-ASCII letter",
       container({entry(program, "p.exe", "p"), entry(file, "\xC3\x84.txt", "a"), entry(file, "\xC3\xA4.TXT", "b"),
                  entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"a file where a Greek folder is",
       container({entry(program, "p.exe", "p"), entry(file, "\xCE\xA3/x.bin", "a"), entry(file, "\xCF\x82", "b"),
                  entry(uninstaller, "u.exe", "u")}),
       FormatFault::Name},
      {"program and uninstaller with one name",
       container({entry(program, "Setup.EXE", "p"), entry(uninstaller, "setup.exe", "u")}), FormatFault::Name},
      {"two programs", with([](auto& e) { e[1].role = program; }), FormatFault::RoleCounts},
      {"no uninstaller", with([](auto& e) { e[2].role = file; }), FormatFault::RoleCounts},
      {"no program", with([](auto& e) { e.erase(e.begin()); }), FormatFault::RoleCounts},
      {"two uninstallers", with([](auto& e) { e[1].role = uninstaller; }), FormatFault::RoleCounts},
  };
}

class ParsePayloadFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(ParsePayloadFailure, ReportsTheFault) {
  const auto payload = parse_payload(GetParam().range);
  ASSERT_FALSE(payload.has_value());
  EXPECT_EQ(payload.error().fault, GetParam().fault);
  EXPECT_EQ(to_bad_payload(payload.error()), BadPayload::format(GetParam().fault));
}

INSTANTIATE_TEST_SUITE_P(Containers, ParsePayloadFailure, testing::ValuesIn(failure_cases()));

TEST(FindEntry, FindsTheProgramAndTheUninstaller) {
  const Bytes range = container(good_entries());
  const auto payload = parse_payload(range);
  ASSERT_TRUE(payload.has_value());
  const auto found_program = find_program(*payload);
  const auto found_uninstaller = find_uninstaller(*payload);
  ASSERT_TRUE(found_program.has_value());
  ASSERT_TRUE(found_uninstaller.has_value());
  EXPECT_EQ(found_program->name, "tessaro-desktop.exe");
  EXPECT_EQ(found_uninstaller->name, "uninstall.exe");
}

TEST(FindEntry, FailsOnAPayloadWithoutTheRole) {
  const Payload empty;
  EXPECT_EQ(find_program(empty), std::unexpected(BadPayload::format(FormatFault::NoProgram)));
  EXPECT_EQ(find_uninstaller(empty), std::unexpected(BadPayload::format(FormatFault::NoUninstaller)));
}

}  // namespace
}  // namespace tessaro

#include "system/win32/payload_resource.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "payload/inflate_entry.h"
#include "payload/payload.h"

namespace tessaro {
namespace {

struct Expected {
  EntryRole role;
  std::string name;
  std::string content;  // as in tests/wine/payload/data
};

const Expected expected_entries[] = {
    {EntryRole::Program, "tessaro-desktop.exe", "stand-in for the client program\n"},
    {EntryRole::File, "THIRD-PARTY-NOTICES.txt", "Notices of the components\n\nzlib\nGoogleTest\n"},
    {EntryRole::Uninstaller, "uninstall.exe", "stand-in for the uninstaller\n"},
};

TEST(EmbeddedPayload, HoldsThePackedFiles) {
  const auto range = win32::embedded_payload();
  const auto payload = parse_payload(range);
  ASSERT_TRUE(payload.has_value()) << static_cast<int>(payload.error().fault);
  ASSERT_EQ(payload->entries.size(), std::size(expected_entries));
  for (std::size_t i = 0; i < std::size(expected_entries); ++i) {
    const PayloadEntry& entry = payload->entries[i];
    const Expected& want = expected_entries[i];
    EXPECT_EQ(entry.role, want.role);
    EXPECT_EQ(entry.name, want.name);
    EXPECT_EQ(entry.size, want.content.size());
    std::string content;
    const auto inflated = inflate_entry(entry, [&](std::span<const std::byte> piece) {
      content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    ASSERT_TRUE(inflated.has_value()) << entry.name;
    EXPECT_EQ(content, want.content);
  }
}

TEST(EmbeddedPayload, IsReadInPlaceFromTheImage) {
  const auto range = win32::embedded_payload();
  ASSERT_FALSE(range.empty());
  EXPECT_EQ(win32::embedded_payload().data(), range.data());

  const auto* base = reinterpret_cast<const std::byte*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  EXPECT_GE(range.data(), base);
  EXPECT_LE(range.data() + range.size(), base + nt->OptionalHeader.SizeOfImage);
}

}  // namespace
}  // namespace tessaro

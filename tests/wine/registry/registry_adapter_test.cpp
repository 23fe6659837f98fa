// The registry adapter against the real registry calls. Values are checked both through
// the adapter and with the registry API directly, so that the types and sizes on disk are
// those Windows gives.

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registration/registry_values.h"
#include "system/result.h"
#include "system/win32/registry.h"

namespace tessaro {
namespace {

constexpr const char* test_root = "Software\\Tessaro Adapter Tests";
constexpr const wchar_t* test_root_wide = L"Software\\Tessaro Adapter Tests";

struct StoredValue {
  LSTATUS status = ERROR_SUCCESS;
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

// The value as the registry holds it, read without the adapter.
StoredValue stored_value(const std::wstring& key, const std::wstring& name) {
  StoredValue value;
  DWORD size = 0;
  value.status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                              nullptr, &size);
  if (value.status != ERROR_SUCCESS) return value;
  value.bytes.resize(size);
  value.status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                              value.bytes.data(), &size);
  value.bytes.resize(size);
  return value;
}

bool key_exists(const std::wstring& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

class RegistryAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, test_root_wide); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, test_root_wide); }

  win32::Win32Registry registry;
};

TEST_F(RegistryAdapterTest, WritesTypedValuesWithTheirExactSizes) {
  const std::string key = std::string(test_root) + "\\Values";
  const RegistryKeyWrite write{key,
                               {{"", std::string("URL:Tessaro")},
                                {"URL Protocol", std::string()},
                                {"Path", std::string("C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80")},
                                {"NoModify", std::uint32_t{1}},
                                {"EstimatedSize", std::uint32_t{0x12345678}}}};

  ASSERT_TRUE(write_registry_key(registry, write).has_value());

  const std::wstring wide_key = std::wstring(test_root_wide) + L"\\Values";
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  };
  const Case cases[] = {
      {L"", REG_SZ, {'U', 0, 'R', 0, 'L', 0, ':', 0, 'T', 0, 'e', 0, 's', 0, 's', 0, 'a', 0, 'r', 0, 'o', 0, 0, 0}},
      {L"URL Protocol", REG_SZ, {0, 0}},
      {L"Path", REG_SZ, {'C',  0, ':',  0, '\\', 0, 'U', 0, 's',  0, 'e',  0,    'r',  0,    's', 0,
                         '\\', 0, 0xC4, 0, 'n',  0, 'n', 0, '\\', 0, 0x3D, 0xD8, 0x00, 0xDE, 0,   0}},
      {L"NoModify", REG_DWORD, {1, 0, 0, 0}},
      {L"EstimatedSize", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    const StoredValue stored = stored_value(wide_key, c.name);
    ASSERT_EQ(stored.status, ERROR_SUCCESS);
    EXPECT_EQ(stored.type, c.type);
    EXPECT_EQ(stored.bytes, c.bytes);
  }
}

TEST_F(RegistryAdapterTest, ReadsBackWhatWasWritten) {
  const std::string key = std::string(test_root) + "\\Read";
  const std::string path = "C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80\\tessaro.exe";
  ASSERT_TRUE(write_registry_key(registry, {key, {{"", path}, {"Empty", std::string()}, {"Number", std::uint32_t{7}}}})
                  .has_value());

  using Read = Result<std::optional<std::string>, IoError>;
  EXPECT_EQ(read_registry_string(registry, key, ""), Read(std::optional<std::string>(path)));
  EXPECT_EQ(read_registry_string(registry, key, "empty"), Read(std::optional<std::string>("")));
  EXPECT_EQ(read_registry_string(registry, key, "Missing"), Read(std::optional<std::string>()));
  EXPECT_EQ(read_registry_string(registry, key + "\\Missing", ""), Read(std::optional<std::string>()));

  // A number read as text is an error with the registry's code, not absent.
  const Read number = read_registry_string(registry, key, "Number");
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(number.error(), IoError::os(ERROR_UNSUPPORTED_TYPE));
}

// Without RRF_NOEXPAND the system would expand a REG_EXPAND_SZ and return it as REG_SZ; the
// setup reads only what it could have written itself.
TEST_F(RegistryAdapterTest, TextOfAnotherTypeIsNotReadAsAString) {
  const std::string key = std::string(test_root) + "\\Foreign";
  const std::wstring wide_key = std::wstring(test_root_wide) + L"\\Foreign";
  const wchar_t expandable[] = L"%SystemRoot%\\tessaro.exe";
  const wchar_t multi[] = L"a\0b\0";
  ASSERT_EQ(
      RegSetKeyValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Expand", REG_EXPAND_SZ, expandable, sizeof(expandable)),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, wide_key.c_str(), L"Multi", REG_MULTI_SZ, multi, sizeof(multi)),
            ERROR_SUCCESS);
  ASSERT_TRUE(
      write_registry_key(registry, {key, {{"Number", std::uint32_t{7}}, {"Text", std::string("C:\\x")}}}).has_value());

  using Read = Result<std::optional<std::string>, IoError>;
  for (const char* name : {"Expand", "Multi", "Number"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_registry_string(registry, key, name), Read(std::unexpected(IoError::os(ERROR_UNSUPPORTED_TYPE))));
    EXPECT_EQ(read_registration_string(registry, key, name), Read(std::optional<std::string>()));
  }
  EXPECT_EQ(read_registration_string(registry, key, "Text"), Read(std::optional<std::string>("C:\\x")));
}

TEST_F(RegistryAdapterTest, DeletesTheKeyItselfWithEverythingBelow) {
  const std::string scheme = std::string(test_root) + "\\Classes\\tessaro";
  ASSERT_TRUE(write_registry_key(registry, {scheme, {{"", std::string("URL:Tessaro")}}}).has_value());
  ASSERT_TRUE(
      write_registry_key(registry, {scheme + "\\shell\\open\\command", {{"", std::string("\"x\"")}}}).has_value());
  ASSERT_TRUE(write_registry_key(registry, {scheme + "-other", {{"", std::string("stays")}}}).has_value());

  ASSERT_TRUE(delete_registry_tree(registry, scheme).has_value());

  const std::wstring wide_scheme = std::wstring(test_root_wide) + L"\\Classes\\tessaro";
  EXPECT_FALSE(key_exists(wide_scheme));
  EXPECT_FALSE(key_exists(wide_scheme + L"\\shell"));
  EXPECT_TRUE(key_exists(wide_scheme + L"-other"));
  EXPECT_TRUE(key_exists(std::wstring(test_root_wide) + L"\\Classes"));

  // Nothing left to delete is success too.
  EXPECT_TRUE(delete_registry_tree(registry, scheme).has_value());
}

}  // namespace
}  // namespace tessaro

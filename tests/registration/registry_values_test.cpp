#include "registration/registry_values.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "simulated_registry.h"
#include "simulation_core.h"
#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro::sim {
// Readable failure messages: the type and the bytes in hex.
void PrintTo(const RegistryData& data, std::ostream* out) {
  *out << "type " << data.type << ":";
  for (const std::byte b : data.bytes) *out << ' ' << std::hex << std::to_integer<unsigned>(b) << std::dec;
}
}  // namespace tessaro::sim

namespace tessaro {
namespace {

using sim::RegistryData;

std::vector<std::byte> bytes(std::initializer_list<unsigned> values) {
  std::vector<std::byte> out;
  for (const unsigned v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

using ReadResult = Result<std::optional<std::string>, IoError>;

ReadResult text(std::string value) { return ReadResult(std::optional<std::string>(std::move(value))); }
ReadResult absent() { return ReadResult(std::optional<std::string>()); }
ReadResult failure(Win32Code code) { return ReadResult(std::unexpect, IoError::os(code)); }

constexpr const char* key_path = "Software\\Tessaro Test\\Values";

class RegistryTest : public ::testing::Test {
 protected:
  sim::SimulationCore core;
  sim::SimulatedRegistry registry{core};
};

TEST_F(RegistryTest, WritesTextAsTerminatedUtf16AndNumbersAsFourBytesLeastSignificantFirst) {
  struct Case {
    RegistryValue value;
    RegistryData stored;
  };
  const Case cases[] = {
      {{"Empty", std::string()}, {registry_type::sz, bytes({0, 0})}},
      {{"Text", std::string("Ab")}, {registry_type::sz, bytes({'A', 0, 'b', 0, 0, 0})}},
      {{"Umlaut", std::string("\xC3\xA4")}, {registry_type::sz, bytes({0xE4, 0, 0, 0})}},
      {{"Emoji", std::string("\xF0\x9F\x98\x80")}, {registry_type::sz, bytes({0x3D, 0xD8, 0x00, 0xDE, 0, 0})}},
      {{"Number", std::uint32_t{0x12345678}}, {registry_type::dword, bytes({0x78, 0x56, 0x34, 0x12})}},
      {{"One", std::uint32_t{1}}, {registry_type::dword, bytes({1, 0, 0, 0})}},
      {{"", std::string("default")},
       {registry_type::sz, bytes({'d', 0, 'e', 0, 'f', 0, 'a', 0, 'u', 0, 'l', 0, 't', 0, 0, 0})}},
  };
  RegistryKeyWrite write{key_path, {}};
  for (const Case& c : cases) write.values.push_back(c.value);

  ASSERT_TRUE(write_registry_key(registry, write).has_value());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.name);
    EXPECT_EQ(registry.value(key_path, c.value.name), c.stored);
  }
  EXPECT_EQ(registry.value_names(key_path),
            (std::vector<std::string>{"Empty", "Text", "Umlaut", "Emoji", "Number", "One", ""}));
  EXPECT_EQ(registry.open_keys(), 0u);
}

TEST_F(RegistryTest, CreatesTheMissingParentKeys) {
  ASSERT_TRUE(write_registry_key(registry, {"Software\\Classes\\tessaro\\shell\\open\\command", {}}).has_value());
  EXPECT_TRUE(registry.key_exists("Software\\Classes\\tessaro\\shell"));
  EXPECT_TRUE(registry.key_exists("Software\\Classes\\tessaro\\shell\\open\\command"));
  EXPECT_EQ(registry.open_keys(), 0u);
}

TEST_F(RegistryTest, AFailingValueStopsTheWriteAndKeepsTheValuesBefore) {
  core.fail_operation(sim::Operation::reg_set_value, u"Third", win32_error::access_denied);
  const RegistryKeyWrite write{key_path,
                               {{"First", std::string("1")},
                                {"Second", std::uint32_t{2}},
                                {"Third", std::string("3")},
                                {"Fourth", std::string("4")},
                                {"Fifth", std::uint32_t{5}}}};

  const auto written = write_registry_key(registry, write);

  EXPECT_EQ(written, std::unexpected(IoError::os(win32_error::access_denied)));
  EXPECT_EQ(registry.value_names(key_path), (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(registry.string_value(key_path, "First"), "1");
  EXPECT_EQ(registry.open_keys(), 0u);
  EXPECT_EQ(core.count(sim::Operation::reg_set_value), 3u);
}

TEST_F(RegistryTest, AKeyThatCannotBeCreatedWritesNothing) {
  core.fail_operation(sim::Operation::reg_create_key, u"", win32_error::access_denied);

  const auto written = write_registry_key(registry, {key_path, {{"First", std::string("1")}}});

  EXPECT_EQ(written, std::unexpected(IoError::os(win32_error::access_denied)));
  EXPECT_FALSE(registry.key_exists(key_path));
  EXPECT_EQ(core.count(sim::Operation::reg_set_value), 0u);
  EXPECT_EQ(core.count(sim::Operation::reg_close_key), 0u);
}

TEST_F(RegistryTest, ReadsAStringValueOrNothingWhenItIsAbsent) {
  registry.set_string(key_path, "Path", "C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80");
  registry.set_string(key_path, "Empty", "");
  registry.set_string(key_path, "", "default");
  registry.set_value(key_path, "NoBytes", RegistryData{registry_type::sz, {}});
  registry.set_value(key_path, "OneByte", RegistryData{registry_type::sz, bytes({'A'})});
  struct Case {
    std::string key;
    std::string name;
    ReadResult result;
  };
  const Case cases[] = {
      {key_path, "Path", text("C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80")},
      {key_path, "path", text("C:\\Users\\\xC3\x84nn\\\xF0\x9F\x98\x80")},  // names ignore case
      {key_path, "Empty", text("")},
      {key_path, "", text("default")},
      {key_path, "NoBytes", text("")},  // a size below 2 leaves no unit once the terminator is dropped
      {key_path, "OneByte", text("")},
      {key_path, "Missing", absent()},
      {"Software\\Missing", "Path", absent()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " / " + c.name);
    EXPECT_EQ(read_registry_string(registry, c.key, c.name), c.result);
  }
}

TEST_F(RegistryTest, ReadingAValueOfAnotherTypeIsAnError) {
  registry.set_dword(key_path, "EstimatedSize", 12);
  EXPECT_EQ(read_registry_string(registry, key_path, "EstimatedSize"), failure(win32_error::unsupported_type));
}

// Text of a type the setup never writes is somebody else's: no registration of ours.
TEST_F(RegistryTest, ARegistrationOfAnotherTypeReadsAsAbsent) {
  constexpr std::uint32_t reg_expand_sz = 2;
  constexpr std::uint32_t reg_multi_sz = 7;
  const auto units = bytes({'C', 0, ':', 0, 0, 0});
  registry.set_value(key_path, "Expand", {reg_expand_sz, units});
  registry.set_value(key_path, "Multi", {reg_multi_sz, bytes({'C', 0, 0, 0, 0, 0})});
  registry.set_dword(key_path, "Number", 12);
  registry.set_string(key_path, "Text", "C:\\x");
  for (const std::string name : {"Expand", "Multi", "Number", "Missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_registration_string(registry, key_path, name), absent());
  }
  EXPECT_EQ(read_registration_string(registry, key_path, "Text"), text("C:\\x"));
  // Every other failure stays one.
  core.fail_operation(sim::Operation::reg_get_value, u"Text", win32_error::access_denied);
  EXPECT_EQ(read_registration_string(registry, key_path, "Text"), failure(win32_error::access_denied));
}

TEST_F(RegistryTest, AFailingSizeQueryIsAnError) {
  registry.set_string(key_path, "Path", "C:\\x");
  core.fail_operation(sim::Operation::reg_get_value, u"Path", win32_error::access_denied);
  EXPECT_EQ(read_registry_string(registry, key_path, "Path"), failure(win32_error::access_denied));
}

TEST_F(RegistryTest, AValueThatGrowsBetweenTheTwoCallsIsAnErrorWithoutASecondAttempt) {
  registry.set_string(key_path, "Path", "C:\\x");
  registry.after_next_size_query([&] { registry.set_string(key_path, "Path", "C:\\a much longer path"); });

  EXPECT_EQ(read_registry_string(registry, key_path, "Path"), failure(win32_error::more_data));
  EXPECT_EQ(core.count(sim::Operation::reg_get_value), 2u);
}

TEST_F(RegistryTest, AValueThatShrinksOrVanishesBetweenTheTwoCalls) {
  registry.set_string(key_path, "Shrinks", "C:\\a long path");
  registry.after_next_size_query([&] { registry.set_string(key_path, "Shrinks", "C:\\x"); });
  EXPECT_EQ(read_registry_string(registry, key_path, "Shrinks"), text("C:\\x"));

  registry.set_string(key_path, "Vanishes", "C:\\x");
  registry.after_next_size_query([&] { ASSERT_TRUE(registry.reg_delete_tree(to_wide(key_path)).has_value()); });
  EXPECT_EQ(read_registry_string(registry, key_path, "Vanishes"), absent());
}

// A registry that reports more bytes than the buffer it was given holds.
class OverReportingRegistry final : public ForwardingRegistry {
 public:
  using ForwardingRegistry::ForwardingRegistry;
  Win32Result<> reg_get_value(const WideString&, const WideString&, std::uint32_t,
                              std::optional<std::span<std::byte>> buffer, std::uint32_t& size) override {
    if (buffer) {
      const auto text = bytes({'A', 0, 'B', 0});
      std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), buffer->size())),
                buffer->begin());
    }
    size = buffer ? 400 : 3;
    return {};
  }
};

TEST_F(RegistryTest, NeverTakesMoreUnitsThanTheBufferHolds) {
  // Three bytes asked for: a buffer of two zeroed units.
  OverReportingRegistry over_reporting(registry);
  EXPECT_EQ(read_registry_string(over_reporting, key_path, "Path"), text("AB"));
}

TEST_F(RegistryTest, DeletesAKeyWithEverythingBelowIt) {
  registry.set_string("Software\\Classes\\tessaro", "", "URL:Tessaro");
  registry.set_string("Software\\Classes\\tessaro\\shell\\open\\command", "", "\"C:\\x\"");
  registry.set_string("Software\\Classes\\tessaro-other", "", "stays");

  ASSERT_TRUE(delete_registry_tree(registry, "Software\\Classes\\TESSARO").has_value());

  EXPECT_FALSE(registry.key_exists("Software\\Classes\\tessaro"));
  EXPECT_FALSE(registry.key_exists("Software\\Classes\\tessaro\\shell\\open\\command"));
  EXPECT_EQ(registry.string_value("Software\\Classes\\tessaro-other", ""), "stays");
  EXPECT_TRUE(registry.key_exists("Software\\Classes"));
}

TEST_F(RegistryTest, DeletingAMissingKeySucceedsAndOtherFailuresAreErrors) {
  EXPECT_TRUE(delete_registry_tree(registry, "Software\\Classes\\tessaro").has_value());

  registry.set_string("Software\\Classes\\tessaro", "", "URL:Tessaro");
  core.fail_operation(sim::Operation::reg_delete_tree, u"", win32_error::access_denied);
  EXPECT_EQ(delete_registry_tree(registry, "Software\\Classes\\tessaro"),
            std::unexpected(IoError::os(win32_error::access_denied)));
  EXPECT_TRUE(registry.key_exists("Software\\Classes\\tessaro"));
}

}  // namespace
}  // namespace tessaro

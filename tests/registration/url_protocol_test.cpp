#include "registration/url_protocol.h"

#include <gtest/gtest.h>

#include "install_folder.h"
#include "simulated_registry.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

const std::string program = test::install_dir_text + "\\tessaro.exe";

TEST(UrlProtocolKeys, AreTheSchemeItsIconAndItsCommandInOrder) {
  const std::array<RegistryKeyWrite, 3> expected{
      RegistryKeyWrite{"Software\\Classes\\tessaro",
                       {{"", std::string("URL:Tessaro")}, {"URL Protocol", std::string()}}},
      RegistryKeyWrite{"Software\\Classes\\tessaro\\DefaultIcon", {{"", program + ",0"}}},
      RegistryKeyWrite{"Software\\Classes\\tessaro\\shell\\open\\command", {{"", "\"" + program + "\" -- \"%1\""}}},
  };
  EXPECT_EQ(url_protocol_keys(program, "Tessaro"), expected);
}

TEST(UrlProtocolKeys, WrittenGiveTheRegistrationWithAnEmptyUrlProtocolMarker) {
  sim::SimulationCore core;
  sim::SimulatedRegistry registry{core};
  for (const RegistryKeyWrite& key : url_protocol_keys(program, "Tessaro")) {
    ASSERT_TRUE(write_registry_key(registry, key).has_value());
  }

  EXPECT_EQ(registry.value_names("Software\\Classes\\tessaro"), (std::vector<std::string>{"", "URL Protocol"}));
  EXPECT_EQ(registry.string_value("Software\\Classes\\tessaro", ""), "URL:Tessaro");
  const auto marker = registry.value("Software\\Classes\\tessaro", "URL Protocol");
  ASSERT_TRUE(marker.has_value());
  EXPECT_EQ(marker->type, registry_type::sz);
  EXPECT_EQ(marker->bytes, (std::vector<std::byte>{std::byte{0}, std::byte{0}}));
  EXPECT_EQ(registry.string_value("Software\\Classes\\tessaro\\shell\\open\\command", ""),
            "\"" + program + "\" -- \"%1\"");
  EXPECT_EQ(registry.value_names("Software\\Classes\\tessaro\\shell\\open\\command"), (std::vector<std::string>{""}));
}

TEST(UrlCommandNamesProgram, ComparesTheFirstQuotedPartIgnoringCase) {
  struct Case {
    std::string command;
    std::string program;
    bool names_it;
  };
  const Case cases[] = {
      {"\"C:\\Programs\\tessaro\\tessaro.exe\" -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", true},
      {"\"c:\\PROGRAMS\\Tessaro\\TESSARO.exe\" -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", true},
      {"\"C:\\Programs\\tessaro\\tessaro.exe\"", "C:\\Programs\\tessaro\\tessaro.exe", true},
      {"\"C:\\Users\\\xC3\x84nn\\tessaro.exe\" -- \"%1\"", "C:\\Users\\\xC3\xA4nn\\tessaro.exe", true},  // Ä / ä
      {"\"C:\\\xC4\xB0\\tessaro.exe\" -- \"%1\"", "C:\\i\xCC\x87\\tessaro.exe", true},  // İ / i + U+0307
      {"\"C:\\\xC4\xB0\\tessaro.exe\" -- \"%1\"", "C:\\i\\tessaro.exe", false},         // İ is not plain i
      {"\"C:\\\xCE\x9F\xCE\xA3\\tessaro.exe\" -- \"%1\"", "C:\\\xCE\xBF\xCF\x82\\tessaro.exe", true},  // ΟΣ / ος
      {"\"C:\\Other\\tessaro.exe\" -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", false},
      {"\"C:\\Programs\\tessaro\\tessaro.exe\\\" -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", false},
      {"\"C:\\Programs\\tessaro\" -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", false},
      {"C:\\Programs\\tessaro\\tessaro.exe -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", false},
      {" \"C:\\Programs\\tessaro\\tessaro.exe\" -- \"%1\"", "C:\\Programs\\tessaro\\tessaro.exe", false},
      {"\"C:\\Programs\\tessaro\\tessaro.exe", "C:\\Programs\\tessaro\\tessaro.exe", false},
      {"\"", "", false},
      {"\"\"", "", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " | " + c.program);
    EXPECT_EQ(url_command_names_program(c.command, c.program), c.names_it);
  }
}

}  // namespace
}  // namespace tessaro

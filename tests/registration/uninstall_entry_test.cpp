#include "registration/uninstall_entry.h"

#include <gtest/gtest.h>

#include "install_folder.h"
#include "simulated_registry.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

UninstallEntryInfo sample_info() {
  return UninstallEntryInfo{
      .app_id = "app.tessaro.desktop",
      .display_name = "Tessaro",
      .version = "1.0.0-beta.1",
      .publisher = "Quillmore",
      .install_location = test::install_dir_text,
      .program_path = test::install_dir_text + "\\tessaro.exe",
      .uninstaller_path = test::install_dir_text + "\\uninstall.exe",
      .total_size = 5000,
  };
}

TEST(UninstallEntryKey, HoldsTheTenValuesInOrder) {
  const RegistryKeyWrite expected{
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop",
      {
          {"DisplayName", std::string("Tessaro")},
          {"DisplayVersion", std::string("1.0.0-beta.1")},
          {"DisplayIcon", test::install_dir_text + "\\tessaro.exe,0"},
          {"InstallLocation", test::install_dir_text},
          {"UninstallString", "\"" + test::install_dir_text + "\\uninstall.exe\" --uninstall"},
          {"QuietUninstallString", "\"" + test::install_dir_text + "\\uninstall.exe\" --uninstall --quiet"},
          {"NoModify", std::uint32_t{1}},
          {"NoRepair", std::uint32_t{1}},
          {"EstimatedSize", std::uint32_t{5}},
          {"Publisher", std::string("Quillmore")},
      }};
  EXPECT_EQ(uninstall_entry_key(sample_info()), expected);
}

TEST(UninstallEntryKey, WithoutAPublisherHasNoPublisherValue) {
  UninstallEntryInfo info = sample_info();
  info.publisher.clear();
  sim::SimulationCore core;
  sim::SimulatedRegistry registry{core};

  ASSERT_TRUE(write_registry_key(registry, uninstall_entry_key(info)).has_value());

  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop";
  EXPECT_EQ(
      registry.value_names(key),
      (std::vector<std::string>{"DisplayName", "DisplayVersion", "DisplayIcon", "InstallLocation", "UninstallString",
                                "QuietUninstallString", "NoModify", "NoRepair", "EstimatedSize"}));
  const sim::RegistryData one{registry_type::dword, {std::byte{1}, std::byte{0}, std::byte{0}, std::byte{0}}};
  EXPECT_EQ(registry.value(key, "NoModify"), one);
  EXPECT_EQ(registry.value(key, "NoRepair"), one);
}

TEST(EstimatedSize, IsTheSizeInKibRoundedUpAndSaturated) {
  struct Case {
    std::uint64_t total_size;
    std::uint32_t kib;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {1023, 1},
      {1024, 1},
      {1025, 2},
      {77'000'000, 75'196},
      {(std::uint64_t{1} << 42) - 1024, 0xFFFFFFFFu},  // the largest that fits exactly
      {(std::uint64_t{1} << 42) - 1023, 0xFFFFFFFFu},
      {std::uint64_t{1} << 42, 0xFFFFFFFFu},
      {~std::uint64_t{0}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total_size);
    UninstallEntryInfo info = sample_info();
    info.total_size = c.total_size;
    const RegistryKeyWrite key = uninstall_entry_key(info);
    ASSERT_EQ(key.values.at(8).name, "EstimatedSize");
    EXPECT_EQ(key.values.at(8).data, (std::variant<std::string, std::uint32_t>(c.kib)));
  }
}

TEST(InstallLocationMatches, IgnoresLetterCaseAndNothingElse) {
  struct Case {
    std::string stored;
    std::string folder;
    bool matches;
  };
  const std::string folder = test::install_dir_text;
  const Case cases[] = {
      {folder, folder, true},
      {"c:\\USERS\\ann\\appdata\\LOCAL\\programs\\TESSARO", folder, true},
      {"C:\\Users\\\xC3\x84nn\\tessaro", "c:\\users\\\xC3\xA4nn\\tessaro", true},  // Ä / ä
      {"C:\\\xC4\xB0\\tessaro", "C:\\i\xCC\x87\\tessaro", true},                   // İ / i + U+0307
      {"C:\\\xC4\xB0\\tessaro", "C:\\i\\tessaro", false},
      // ΟΔΥΣΣΕΥΣ / Οδυσσευς: the capital sigma that ends the name is the final ς.
      {"C:\\Users\\\xCE\x9F\xCE\x94\xCE\xA5\xCE\xA3\xCE\xA3\xCE\x95\xCE\xA5\xCE\xA3\\tessaro",
       "C:\\Users\\\xCE\x9F\xCE\xB4\xCF\x85\xCF\x83\xCF\x83\xCE\xB5\xCF\x85\xCF\x82\\tessaro", true},
      {folder + "\\", folder, false},
      {"C:/Users/Ann/AppData/Local/Programs/tessaro", folder, false},
      {"C:\\Users\\Bob\\AppData\\Local\\Programs\\tessaro", folder, false},
      {"", folder, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " | " + c.folder);
    EXPECT_EQ(install_location_matches(c.stored, c.folder), c.matches);
  }
}

}  // namespace
}  // namespace tessaro

#include "registration/shortcut.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install_folder.h"
#include "simulated_com.h"
#include "simulated_file_system.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

const NativePath programs_folder = u"C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const NativePath link_path = programs_folder + u"\\Tessaro.lnk";
const ShortcutContent shortcut{test::install_dir + u"\\tessaro.exe", "Connect to servers over SSH and SFTP",
                               "app.tessaro.desktop"};

// Every call of a successful run, in order.
const std::vector<std::string> full_sequence{"co_initialize_ex", "co_create_shell_link", "set_path", "set_description",
                                             "query_property_store", "set_string_value", "commit", "query_persist_file",
                                             "save", "release_persist_file", "release_property_store",
                                             "release_shell_link",
                                             // read back
                                             "co_create_shell_link", "query_persist_file", "load", "get_path",
                                             "release_persist_file", "release_shell_link", "co_uninitialize"};

std::vector<std::string> sequence_of(std::initializer_list<const char*> names) {
  return std::vector<std::string>(names.begin(), names.end());
}

class ShortcutTest : public testing::Test {
 protected:
  ShortcutTest() { files.add_directory(programs_folder); }

  std::optional<sim::SavedShortcut> saved() const {
    const auto text = files.content(link_path);
    if (!text) return std::nullopt;
    return sim::parse_saved_shortcut(*text);
  }

  // No COM object left and the thread as it was before the call.
  void expect_com_left_clean(sim::Apartment apartment, std::size_t initialisations) const {
    EXPECT_EQ(com.outstanding_references(), 0u);
    EXPECT_EQ(com.extra_releases(), 0u);
    EXPECT_EQ(com.unbalanced_uninitialisations(), 0u);
    EXPECT_EQ(com.apartment(), apartment);
    EXPECT_EQ(com.initialisations(), initialisations);
  }

  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedCom com{core, files};
};

TEST_F(ShortcutTest, WritesTargetDescriptionAndAppIdThroughTheWholeSequence) {
  ASSERT_TRUE(create_shortcut(com, link_path, shortcut));

  EXPECT_EQ(core.operations(), full_sequence);
  EXPECT_EQ(com.latest_flags(), coinit_apartmentthreaded | coinit_disable_ole1dde);
  EXPECT_EQ(com.latest_save_remember(), true);
  EXPECT_EQ(saved(), (sim::SavedShortcut{test::install_dir_text + "\\tessaro.exe",
                                         "Connect to servers over SSH and SFTP", "app.tessaro.desktop"}));
  expect_com_left_clean(sim::Apartment::Uninitialised, 0);
}

TEST_F(ShortcutTest, ReplacesAnExistingLinkAndKeepsTheTextOfTheUsersLanguage) {
  files.add_file(link_path, "an old shortcut");
  ShortcutContent german = shortcut;
  german.description = "Über SSH und SFTP mit Servern verbinden";

  ASSERT_TRUE(create_shortcut(com, link_path, german));

  ASSERT_TRUE(saved());
  EXPECT_EQ(saved()->description, "Über SSH und SFTP mit Servern verbinden");
  EXPECT_EQ(files.list(programs_folder), std::vector<NativePath>{u"Tessaro.lnk"});
}

struct PresetApartment {
  const char* name;
  sim::Apartment before;
  bool written;
  std::optional<IoError> error;
  std::vector<std::string> calls;
};

void PrintTo(const PresetApartment& c, std::ostream* out) { *out << c.name; }

class ShortcutInPresetApartment : public ShortcutTest, public testing::WithParamInterface<PresetApartment> {};

TEST_P(ShortcutInPresetApartment, LeavesTheThreadAsItWas) {
  const PresetApartment& c = GetParam();
  com.preset_apartment(c.before, 1);

  const auto result = create_shortcut(com, link_path, shortcut);

  if (c.error) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), *c.error);
  } else {
    EXPECT_TRUE(result);
  }
  EXPECT_EQ(files.exists(link_path), c.written);
  EXPECT_EQ(core.operations(), c.calls);
  expect_com_left_clean(c.before, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShortcutInPresetApartment,
                         testing::Values(
                             // S_FALSE: the shortcut is written, and one CoUninitialize balances the call.
                             PresetApartment{"SameMode", sim::Apartment::SingleThreaded, true, std::nullopt,
                                             full_sequence},
                             // RPC_E_CHANGED_MODE: nothing is written and CoUninitialize must not run.
                             PresetApartment{"OtherMode", sim::Apartment::MultiThreaded, false,
                                             IoError::os(0x80010106u), sequence_of({"co_initialize_ex"})}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct MissingInterface {
  sim::Operation query;
  std::vector<std::string> calls;
};

void PrintTo(const MissingInterface& c, std::ostream* out) { *out << sim::operation_name(c.query); }

class ShortcutWithoutInterface : public ShortcutTest, public testing::WithParamInterface<MissingInterface> {};

TEST_P(ShortcutWithoutInterface, IsTheErrorNoInterfaceAndReleasesWhatItGot) {
  com.succeed_without_pointer.insert(GetParam().query);

  const auto result = create_shortcut(com, link_path, shortcut);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), IoError::fault(IoFault::NoInterface));
  EXPECT_FALSE(files.exists(link_path));
  EXPECT_EQ(core.operations(), GetParam().calls);
  expect_com_left_clean(sim::Apartment::Uninitialised, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, ShortcutWithoutInterface,
    testing::Values(
        MissingInterface{sim::Operation::co_create_shell_link,
                         sequence_of({"co_initialize_ex", "co_create_shell_link", "co_uninitialize"})},
        MissingInterface{sim::Operation::query_property_store,
                         sequence_of({"co_initialize_ex", "co_create_shell_link", "set_path", "set_description",
                                      "query_property_store", "release_shell_link", "co_uninitialize"})},
        MissingInterface{sim::Operation::query_persist_file,
                         sequence_of({"co_initialize_ex", "co_create_shell_link", "set_path", "set_description",
                                      "query_property_store", "set_string_value", "commit", "query_persist_file",
                                      "release_property_store", "release_shell_link", "co_uninitialize"})}),
    [](const auto& param_info) { return std::string(sim::operation_name(param_info.param.query)); });

struct FailingStep {
  sim::Operation operation;
  std::uint32_t code;  // the HRESULT's bits
  // The interfaces held when the step fails, in the order they must be released.
  std::vector<std::string> releases;
};

void PrintTo(const FailingStep& c, std::ostream* out) { *out << sim::operation_name(c.operation); }

class ShortcutFailingAt : public ShortcutTest, public testing::WithParamInterface<FailingStep> {};

TEST_P(ShortcutFailingAt, ReturnsTheHresultReleasesEverythingAndLeavesComBalanced) {
  const FailingStep& c = GetParam();
  core.fail_operation(c.operation, u"", c.code);

  const auto result = create_shortcut(com, link_path, shortcut);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), IoError::os(c.code));
  EXPECT_FALSE(files.exists(link_path));
  std::vector<std::string> expected;
  for (const std::string& call : full_sequence) {
    expected.push_back(call);
    if (call == sim::operation_name(c.operation)) break;
  }
  expected.insert(expected.end(), c.releases.begin(), c.releases.end());
  if (c.operation != sim::Operation::co_initialize_ex) expected.push_back("co_uninitialize");
  EXPECT_EQ(core.operations(), expected);
  expect_com_left_clean(sim::Apartment::Uninitialised, 0);
}

// The shell saves a target of MAX_PATH characters or more without a local path, and says
// nothing: the read-back finds that the link leads nowhere.
TEST_F(ShortcutTest, ALinkThatReadsBackWithoutTheProgramIsTheFailure) {
  const NativePath deep_folder = test::install_dir + u"\\" + NativePath(240, u'x');
  files.add_directory(deep_folder);
  const ShortcutContent deep{deep_folder + u"\\tessaro.exe", shortcut.description, shortcut.app_user_model_id};

  const auto result = create_shortcut(com, link_path, deep);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), IoError::fault(IoFault::ShortcutLeadsElsewhere));
  EXPECT_EQ(core.operations(), full_sequence);
  expect_com_left_clean(sim::Apartment::Uninitialised, 0);
}

// A read-back that fails is the failure too, with everything released.
TEST_F(ShortcutTest, AReadBackThatFailsIsTheFailure) {
  for (const sim::Operation step : {sim::Operation::load, sim::Operation::get_path}) {
    SCOPED_TRACE(sim::operation_name(step));
    core.clear_faults();
    core.fail_operation(step, u"", 0x80070005u);
    const auto result = create_shortcut(com, link_path, shortcut);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), IoError::os(0x80070005u));
    expect_com_left_clean(sim::Apartment::Uninitialised, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ShortcutFailingAt,
    testing::Values(
        FailingStep{sim::Operation::co_initialize_ex, 0x8000FFFFu, {}},      // E_UNEXPECTED
        FailingStep{sim::Operation::co_create_shell_link, 0x80040154u, {}},  // REGDB_E_CLASSNOTREG
        FailingStep{sim::Operation::set_path, 0x80070057u, {"release_shell_link"}},
        FailingStep{sim::Operation::set_description, 0x8007000Eu, {"release_shell_link"}},
        FailingStep{sim::Operation::query_property_store, 0x80004002u, {"release_shell_link"}},
        FailingStep{sim::Operation::set_string_value, 0x80070005u, {"release_property_store", "release_shell_link"}},
        FailingStep{sim::Operation::commit, 0x80030070u, {"release_property_store", "release_shell_link"}},
        FailingStep{sim::Operation::query_persist_file, 0x80004002u, {"release_property_store", "release_shell_link"}},
        FailingStep{sim::Operation::save,
                    0x80070070u,
                    {"release_persist_file", "release_property_store", "release_shell_link"}}),
    [](const auto& param_info) { return std::string(sim::operation_name(param_info.param.operation)); });

TEST_F(ShortcutTest, FailsWithThePathErrorWhenTheProgramsFolderIsMissing) {
  const NativePath elsewhere = u"C:\\Users\\Ann\\Nowhere\\Tessaro.lnk";

  const auto result = create_shortcut(com, elsewhere, shortcut);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), IoError::os(0x80070003u));
  EXPECT_FALSE(files.exists(elsewhere));
  expect_com_left_clean(sim::Apartment::Uninitialised, 0);
}

}  // namespace
}  // namespace tessaro

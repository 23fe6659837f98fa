#include "running/running_programs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "install_folder.h"
#include "simulated_restart_manager.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

const NativePath program = test::install_dir + u"\\tessaro.exe";
const NativePath library = test::install_dir + u"\\crypto.dll";

class RunningProgramsTest : public testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(restart_manager.open_sessions(), 0u) << "a session was left open";
    EXPECT_LE(restart_manager.most_open_sessions(), 1u);
    EXPECT_EQ(restart_manager.misuses(), 0u);
  }

  std::vector<std::string> names_of_one_query() {
    auto programs = query_running_programs(restart_manager, paths);
    EXPECT_TRUE(programs) << "the query failed";
    return programs ? names_of(*programs) : std::vector<std::string>{};
  }

  sim::SimulationCore core;
  sim::SimulatedRestartManager restart_manager{core};
  std::vector<NativePath> paths{program, library, program};
};

TEST_F(RunningProgramsTest, NothingHoldingTheFilesIsOneSessionWithOneListCall) {
  restart_manager.applications = {{u"Notepad", {u"C:\\Users\\Ann\\notes.txt"}}};

  EXPECT_TRUE(names_of_one_query().empty());
  EXPECT_EQ(core.operations(),
            (std::vector<std::string>{"rm_start_session", "rm_register_resources", "rm_get_list", "rm_end_session"}));
  // Every path in its order, duplicates included.
  EXPECT_EQ(restart_manager.registrations(), std::vector<std::vector<NativePath>>{paths});
}

TEST_F(RunningProgramsTest, NamesTheApplicationsInTheOrderTheSystemListsThem) {
  restart_manager.applications = {
      {u"Tessaro", {program}},
      {u"Notepad", {u"C:\\Users\\Ann\\notes.txt"}},
      {u"Tessaro Helper", {u"c:\\users\\ann\\appdata\\local\\programs\\TESSARO\\CRYPTO.DLL"}}};

  EXPECT_EQ(names_of_one_query(), (std::vector<std::string>{"Tessaro", "Tessaro Helper"}));
  // The first call offers no array; the second one the size asked for.
  EXPECT_EQ(core.operations(), (std::vector<std::string>{"rm_start_session", "rm_register_resources", "rm_get_list",
                                                         "rm_get_list", "rm_end_session"}));
}

struct AppName {
  const char* name;
  std::u16string units;
  std::string expected;
};

void PrintTo(const AppName& c, std::ostream* out) { *out << c.name; }

class ApplicationName : public RunningProgramsTest, public testing::WithParamInterface<AppName> {};

TEST_P(ApplicationName, IsTakenUpToItsFirstNulAsUtf8) {
  restart_manager.applications = {{GetParam().units, {program}}};
  EXPECT_EQ(names_of_one_query(), std::vector<std::string>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Names, ApplicationName,
                         testing::Values(AppName{"Plain", u"Tessaro", "Tessaro"},
                                         AppName{"German", u"Tessaro – Über",
                                                 "Tessaro \xE2\x80\x93 \xC3\x9C"
                                                 "ber"},
                                         AppName{"EndsAtNul", std::u16string(u"Tessaro\0junk", 12), "Tessaro"},
                                         // All 256 units and no terminator: taken whole.
                                         AppName{"FillsTheWholeField", std::u16string(256, u'x'),
                                                 std::string(256, 'x')},
                                         AppName{"UnpairedSurrogate", u"Tess\xDC00ro", "Tess\xEF\xBF\xBDro"},
                                         AppName{"SurrogatePair", u"Tessaro \xD83D\xDD11", "Tessaro \xF0\x9F\x94\x91"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RunningProgramsTest, ReadsOnlyTheEntriesThatFitWhenMoreAreReported) {
  restart_manager.applications = {{u"Tessaro", {program}}, {u"Tessaro Helper", {library}}};
  restart_manager.overstated_entries = 3;

  EXPECT_EQ(names_of_one_query(), (std::vector<std::string>{"Tessaro", "Tessaro Helper"}));
}

TEST_F(RunningProgramsTest, AsksForTheListFiveTimesAtMost) {
  restart_manager.applications = {{u"Tessaro", {program}}};
  restart_manager.answer_more_data(4);

  EXPECT_EQ(names_of_one_query(), std::vector<std::string>{"Tessaro"});
  EXPECT_EQ(core.count(sim::Operation::rm_get_list), 5u);
}

TEST_F(RunningProgramsTest, FailsWithItsOwnTextWhenTheListKeepsChanging) {
  restart_manager.applications = {{u"Tessaro", {program}}};
  restart_manager.answer_more_data(5);

  const auto names = query_running_programs(restart_manager, paths);

  ASSERT_FALSE(names);
  EXPECT_EQ(names.error(), IoError::fault(IoFault::RunningListKeptChanging));
  EXPECT_EQ(core.count(sim::Operation::rm_get_list), 5u);
  EXPECT_EQ(core.count(sim::Operation::rm_end_session), 1u);
}

struct FailingCall {
  sim::Operation operation;
  std::uint32_t code;
  std::vector<std::string> calls;
};

void PrintTo(const FailingCall& c, std::ostream* out) { *out << sim::operation_name(c.operation); }

class QueryFailingAt : public RunningProgramsTest, public testing::WithParamInterface<FailingCall> {};

TEST_P(QueryFailingAt, ReturnsTheCodeAndEndsTheSessionItStarted) {
  restart_manager.applications = {{u"Tessaro", {program}}};
  core.fail_operation(GetParam().operation, u"", GetParam().code);

  const auto names = query_running_programs(restart_manager, paths);

  ASSERT_FALSE(names);
  EXPECT_EQ(names.error(), IoError::os(GetParam().code));
  EXPECT_EQ(core.operations(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, QueryFailingAt,
    testing::Values(FailingCall{sim::Operation::rm_start_session,
                                1816,  // ERROR_NOT_ENOUGH_QUOTA
                                {"rm_start_session"}},
                    FailingCall{sim::Operation::rm_register_resources,
                                87,
                                {"rm_start_session", "rm_register_resources", "rm_end_session"}},
                    FailingCall{sim::Operation::rm_get_list,
                                5,
                                {"rm_start_session", "rm_register_resources", "rm_get_list", "rm_end_session"}}),
    [](const auto& param_info) { return std::string(sim::operation_name(param_info.param.operation)); });

}  // namespace
}  // namespace tessaro

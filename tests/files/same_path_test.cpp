// Whether two paths name the same file: canonical forms where the system gives them.

#include "files/same_path.h"

#include <gtest/gtest.h>

#include <string>

#include "simulated_file_system.h"

namespace tessaro {
namespace {

struct SamePathCase {
  std::string name;
  NativePath a;
  NativePath b;
  bool canonicalisation_fails;
  bool same;
};

void PrintTo(const SamePathCase& c, std::ostream* out) { *out << c.name; }

class SamePath : public testing::TestWithParam<SamePathCase> {};

TEST_P(SamePath, ComparesComponents) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files(core);
  files.add_file(u"C:\\Apps\\tessaro\\uninstall.exe", "u");
  files.add_file(u"C:\\Apps\\tessaro\\other.exe", "o");
  if (GetParam().canonicalisation_fails) core.fail_operation(sim::Operation::final_path_name, u"", 5);
  EXPECT_EQ(same_path(files, GetParam().a, GetParam().b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Uninstall, SamePath,
    testing::Values(
        SamePathCase{"Equal", u"C:\\Apps\\tessaro\\uninstall.exe", u"C:\\Apps\\tessaro\\uninstall.exe", false, true},
        SamePathCase{"OtherLetterCase", u"C:\\apps\\TESSARO\\Uninstall.EXE", u"C:\\Apps\\tessaro\\uninstall.exe", false,
                     true},
        SamePathCase{"DoubledSeparator", u"C:\\Apps\\\\tessaro\\uninstall.exe", u"C:\\Apps\\tessaro\\uninstall.exe",
                     false, true},
        SamePathCase{"OtherFile", u"C:\\Apps\\tessaro\\other.exe", u"C:\\Apps\\tessaro\\uninstall.exe", false, false},
        SamePathCase{"AsGivenWhenTheSystemCannotSay", u"C:\\Apps\\tessaro\\UNINSTALL.exe",
                     u"C:\\Apps\\tessaro\\uninstall.exe", true, true},
        SamePathCase{"OtherLetterCaseBeyondAscii", u"C:\\Apps\\\u03A3\u0391\u03A3\\\u00C4.exe",
                     u"C:\\apps\\\u03C3\u03B1\u03C2\\\u00E4.EXE", true, true},
        SamePathCase{"ComposedAndDecomposedDiffer", u"C:\\Apps\\caf\u00E9.exe", u"C:\\Apps\\cafe\u0301.exe", true,
                     false},
        SamePathCase{"OneMissing", u"C:\\Apps\\tessaro\\gone.exe", u"C:\\Apps\\tessaro\\uninstall.exe", false, false}),
    [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace tessaro

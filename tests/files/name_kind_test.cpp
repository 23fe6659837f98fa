#include "files/name_kind.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "files/folder_listing.h"
#include "simulated_file_system.h"
#include "simulated_threads.h"
#include "simulation_core.h"

namespace tessaro {
namespace {

const NativePath folder = u"C:\\T";
const NativePath elsewhere = u"C:\\Elsewhere";
const NativePath path = u"C:\\T\\a.dll";

struct Volume {
  Volume() {
    files.add_directory(folder);
    files.add_directory(elsewhere);
    files.add_file(elsewhere + u"\\target.dll", "T");
  }
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
};

struct KindCase {
  std::string label;
  std::function<void(Volume&)> arrange;
  NameKind kind;         // asked of the system, and of the listing with the file asked where it leads
  NameKind listed_kind;  // what the listing alone shows
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

const std::vector<KindCase> kind_cases{
    {"nothing", [](Volume&) {}, NameKind::Missing, NameKind::Missing},
    {"a file", [](Volume& v) { v.files.add_file(path, "A"); }, NameKind::File, NameKind::File},
    {"a read-only file",
     [](Volume& v) {
       v.files.add_file(path, "A");
       v.files.set_attributes(path, file_attribute::read_only);
     },
     NameKind::File, NameKind::File},
    {"a folder", [](Volume& v) { v.files.add_directory(path); }, NameKind::Folder, NameKind::Folder},
    {"a link to a file", [](Volume& v) { v.files.add_link(path, elsewhere + u"\\target.dll"); }, NameKind::Link,
     NameKind::Link},
    {"a junction", [](Volume& v) { v.files.add_link(path, elsewhere, true); }, NameKind::Link, NameKind::Link},
    // A link that shows as a plain file (a host link under Wine) is found by where it leads.
    {"a file that leads elsewhere",
     [](Volume& v) { v.files.add_link(path, elsewhere + u"\\target.dll", false, false); }, NameKind::Link,
     NameKind::File},
};

class NameKinds : public testing::TestWithParam<KindCase> {};

TEST_P(NameKinds, OfOnePathAskedOfTheSystem) {
  Volume volume;
  GetParam().arrange(volume);
  EXPECT_EQ(name_kind(volume.files, path), GetParam().kind);
}

TEST_P(NameKinds, OfListedNamesAloneAndAskedWhereTheyLead) {
  Volume volume;
  GetParam().arrange(volume);
  const auto listing = FolderListing::of(volume.files, folder);
  ASSERT_TRUE(listing.has_value());
  ListedNames names(volume.files, folder, *listing);
  EXPECT_EQ(names.listed_kind("A.DLL"), GetParam().listed_kind);
  EXPECT_EQ(names.kind("a.dll"), GetParam().kind);
  sim::SimulatedThreads threads{4};
  const std::vector<std::string> asked{"a.dll", "other.dll", "A.dll"};
  EXPECT_EQ(names.kinds(asked, threads), (std::vector<NameKind>{GetParam().kind, NameKind::Missing, GetParam().kind}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NameKinds, testing::ValuesIn(kind_cases),
                         [](const auto& test) { return std::to_string(test.index); });

// Attributes that cannot be read say nothing: the step itself decides, so the name counts as a
// file; only a not-found answer means nothing is there.
TEST(NameKind, UnreadableAttributesCountAsAFileAndNotFoundAsMissing) {
  struct Case {
    std::uint32_t code;
    NameKind kind;
  };
  for (const Case c :
       {Case{win32_error::access_denied, NameKind::File}, Case{win32_error::sharing_violation, NameKind::File},
        Case{win32_error::file_not_found, NameKind::Missing}, Case{win32_error::path_not_found, NameKind::Missing}}) {
    Volume volume;
    volume.files.add_file(path, "A");
    volume.core.fail_operation(sim::Operation::get_file_attributes, u"a.dll", c.code);
    EXPECT_EQ(name_kind(volume.files, path), c.kind) << c.code;
  }
}

// A file whose canonical path cannot be had is taken for what its attributes say.
TEST(NameKind, AFileWithoutACanonicalPathIsAFile) {
  Volume volume;
  volume.files.add_link(path, elsewhere + u"\\target.dll", false, false);
  volume.core.fail_operation(sim::Operation::final_path_name, u"a.dll", win32_error::access_denied);
  EXPECT_EQ(name_kind(volume.files, path), NameKind::File);
}

TEST(LeftAlone, NotesOnlyAFolderOrALink) {
  struct Log final : RunLog {
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  } log;
  for (const NameKind kind : {NameKind::Missing, NameKind::File}) EXPECT_FALSE(left_alone(log, kind, path));
  for (const NameKind kind : {NameKind::Folder, NameKind::Link}) EXPECT_TRUE(left_alone(log, kind, path));
  EXPECT_EQ(log.lines, (std::vector<std::string>(2, "left alone: C:\\T\\a.dll is not the setup's")));
}

}  // namespace
}  // namespace tessaro

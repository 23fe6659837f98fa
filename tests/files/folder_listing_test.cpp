#include "files/folder_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install_folder.h"
#include "simulated_file_system.h"
#include "simulation_core.h"
#include "text/native_path.h"

namespace tessaro {
namespace {

using namespace std::string_literals;

const NativePath folder = test::install_dir;

// Three levels of folders, four in each, a file in each folder.
struct Tree {
  Tree() {
    files.add_directory(folder);
    for (const std::string& top : {"a"s, "b"s, "c"s, "d"s}) {
      for (const std::string& middle : {"e"s, "f"s, "g"s, "h"s}) {
        for (const std::string& bottom : {"i"s, "j"s}) {
          const std::string path = top + "/" + middle + "/" + bottom;
          files.add_file(join_path(folder, path + "/file.dat"), path);
          folders.insert(folders.end(), {top, top + "/" + middle, path});
        }
      }
    }
  }

  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  std::vector<std::string> folders;  // innermost last, each many times, as a payload's paths give them
};

// Whatever the order of the folders, every folder is listed once, after its parent, and every
// file is known by its path.
TEST(FolderListing, ListsEachFolderOnceAfterItsParent) {
  Tree tree;
  std::vector<std::string> innermost_first(tree.folders.rbegin(), tree.folders.rend());
  auto listing = FolderListing::of(tree.files, folder);
  ASSERT_TRUE(listing.has_value());
  ASSERT_TRUE(listing->add_folders(tree.files, folder, innermost_first).has_value());
  EXPECT_EQ(tree.core.count(sim::Operation::list_folder), 1u + 4u + 16u + 32u);
  EXPECT_TRUE(listing->has_file("a/e/i/file.dat"));
  EXPECT_TRUE(listing->has_file("D/H/J/FILE.DAT"));
  EXPECT_TRUE(listing->has_folder("c/g/j"));
  EXPECT_FALSE(listing->has("a/e/k"));
}

// A name is found in any letter case of any script, and only so: no accent is dropped.
TEST(FolderListing, FindsANameInOtherLetterCaseBeyondAscii) {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  // ΣΑΣ/DONNÉES.TXT
  files.add_file(join_path(folder,
                           "share/\xCE\xA3\xCE\x91\xCE\xA3/DONN\xC3\x89"
                           "ES.TXT"),
                 "fr");
  auto listing = FolderListing::of(files, folder);
  ASSERT_TRUE(listing.has_value());
  const std::vector<std::string> folders{"share", "share/\xCF\x83\xCE\xB1\xCF\x82"};
  ASSERT_TRUE(listing->add_folders(files, folder, folders).has_value());
  EXPECT_TRUE(listing->has_folder("share/\xCF\x83\xCE\xB1\xCF\x82"));  // σας
  EXPECT_TRUE(
      listing->has_file("Share/\xCF\x83\xCE\xB1\xCF\x82/donn\xC3\xA9"
                        "es.txt"));  // σας/données.txt
  EXPECT_FALSE(
      listing->has("share/\xCF\x83\xCE\xB1\xCF\x82/donne\xCC\x81"
                   "es.txt"));  // e and U+0301
  EXPECT_FALSE(listing->has("share/\xCF\x83\xCE\xB1\xCF\x82/donnees.txt"));
}

// A folder that is gone lists as empty; one that cannot be listed fails the listing with its
// code, and of two such the one that comes first, outermost first.
TEST(FolderListing, AFolderThatCannotBeListedFailsWithItsCode) {
  Tree tree;
  tree.core.fail_operation(sim::Operation::list_folder, join_path(folder, "a/e"), 3);  // ERROR_PATH_NOT_FOUND
  auto gone = FolderListing::of(tree.files, folder);
  ASSERT_TRUE(gone.has_value());
  ASSERT_TRUE(gone->add_folders(tree.files, folder, tree.folders).has_value());
  EXPECT_FALSE(gone->has("a/e/i"));
  EXPECT_TRUE(gone->has("a/f/i"));

  tree.core.fail_operation(sim::Operation::list_folder, join_path(folder, "c/g/j"), 32);  // ERROR_SHARING_VIOLATION
  tree.core.fail_operation(sim::Operation::list_folder, join_path(folder, "d/h"), 5);     // ERROR_ACCESS_DENIED
  auto failed = FolderListing::of(tree.files, folder);
  ASSERT_TRUE(failed.has_value());
  const auto added = failed->add_folders(tree.files, folder, tree.folders);
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error(), 5u);
}

}  // namespace
}  // namespace tessaro

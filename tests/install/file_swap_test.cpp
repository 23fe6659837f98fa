#include "install/file_swap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/staging_names.h"
#include "install_folder.h"
#include "simulated_file_system.h"
#include "simulated_process.h"
#include "simulated_threads.h"
#include "simulation_core.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

const NativePath folder = test::install_dir;

NativePath in_folder(std::string_view name) { return join_path(folder, name); }

struct World {
  World() { files.add_directory(folder); }

  void install(std::string_view name, std::string_view content) { files.add_file(in_folder(name), content); }
  void stage(std::string_view name, std::string_view content) {
    files.add_file(in_folder(std::string(name) + ".tessaro-new"), content);
  }
  std::optional<std::string> content(std::string_view name) const { return files.content(in_folder(name)); }
  // The names in the install folder, as UTF-8.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const NativePath& name : files.list(folder)) out.push_back(from_wide_lossy(name));
    return out;
  }
  // The listing of the folder as it stands, as the install takes it before it changes anything.
  FolderListing listing() { return *FolderListing::of(files, folder); }
  // The calls made so far but the listings, each as "operation name" with the last component
  // of its subject.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const sim::CallRecord& call : core.calls()) {
      if (call.operation == sim::Operation::list_folder) continue;
      const std::size_t separator = call.subject.rfind(u'\\');
      const std::string name = from_wide_lossy(call.subject.substr(separator + 1));
      out.push_back(std::string(sim::operation_name(call.operation)) + " " + name);
    }
    return out;
  }

  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
  sim::SimulatedProcess process{core};
  FileRetry retry{files, process, no_run_log()};
  sim::SimulatedThreads threads;
};

using Names = std::vector<std::string>;

bool succeeded(const auto& result) { return result.has_value(); }

TEST(SwapIn, PlacesStagedFilesAndKeepsTheReplacedOnesAsBackups) {
  World world;
  world.install("one.dll", "old one");
  world.install("Two.dll", "old two");
  world.stage("one.dll", "new one");
  world.stage("two.dll", "new two");
  world.stage("three.dll", "new three");
  const Names names{"one.dll", "two.dll", "three.dll"};

  const auto swapped = swap_in(world.retry, world.threads, folder, world.listing(), names);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(swapped->size(), 3u);

  EXPECT_EQ(world.content("one.dll"), "new one");
  EXPECT_EQ(world.content("two.dll"), "new two");
  EXPECT_EQ(world.content("three.dll"), "new three");
  EXPECT_EQ(world.content("one.dll.tessaro-old"), "old one");
  EXPECT_EQ(world.content("two.dll.tessaro-old"), "old two");
  // A rename takes the letter case of the name it is given.
  EXPECT_EQ(world.names(), (Names{"one.dll", "one.dll.tessaro-old", "three.dll", "two.dll", "two.dll.tessaro-old"}));
  // No existence query, no move aside of a name the listing shows free, and the fault-free
  // path never waits.
  EXPECT_EQ(world.calls(), (Names{"move_file one.dll", "move_file one.dll.tessaro-new", "move_file two.dll",
                                  "move_file two.dll.tessaro-new", "move_file three.dll.tessaro-new"}));
  EXPECT_EQ(world.process.sleeps(), 0u);

  remove_backups(world.retry, world.threads, folder, world.listing(), names);
  EXPECT_EQ(world.names(), (Names{"one.dll", "three.dll", "two.dll"}));
}

TEST(SwapIn, ASwapThatSucceededCanStillBeRolledBack) {
  World world;
  world.install("one.dll", "old one");
  world.stage("one.dll", "new one");
  world.stage("two.dll", "new two");
  const auto swapped = swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll", "two.dll"});
  ASSERT_TRUE(swapped);

  roll_back(world.retry, *swapped);

  EXPECT_EQ(world.names(), (Names{"one.dll"}));
  EXPECT_EQ(world.content("one.dll"), "old one");
}

TEST(SwapIn, FailingSecondOfThreeRestoresTheFirstWithOneRenameEachAndNeverTouchesTheThird) {
  World world;
  for (const char* name : {"one.dll", "two.dll", "three.dll"}) {
    world.install(name, std::string("old ") + name);
    world.stage(name, std::string("new ") + name);
  }
  world.core.fail_operation(sim::Operation::move_file, u"two.dll.tessaro-new", win32_error::io_device);
  const Names names{"one.dll", "two.dll", "three.dll"};

  EXPECT_EQ(swap_in(world.retry, world.threads, folder, world.listing(), names),
            std::unexpected(InstallError{IoError::os(win32_error::io_device)}));

  EXPECT_EQ(world.calls(), (Names{
                               "move_file one.dll",
                               "move_file one.dll.tessaro-new",
                               "move_file two.dll",
                               "move_file two.dll.tessaro-new",
                               // the rollback, last record first: the backup back over the name
                               "move_file_replace two.dll.tessaro-old",
                               "move_file_replace one.dll.tessaro-old",
                           }));
  for (const char* name : {"one.dll", "two.dll", "three.dll"}) {
    EXPECT_EQ(world.content(name), std::string("old ") + name);
  }
  EXPECT_EQ(world.names(), (Names{"one.dll", "three.dll", "three.dll.tessaro-new", "two.dll", "two.dll.tessaro-new"}));

  discard_staged(world.retry, folder, names);
  EXPECT_EQ(world.names(), (Names{"one.dll", "three.dll", "two.dll"}));
}

TEST(SwapIn, AFileHeldForGoodEndsInUseNamingItAndLeavesNoRecordForThatName) {
  World world;
  world.stage("one.dll", "new one");
  world.install("two.dll", "old two");
  world.stage("two.dll", "new two");
  world.files.hold_open(in_folder("two.dll"));

  EXPECT_EQ(swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll", "two.dll"}),
            std::unexpected(InstallError{FileInUse{in_folder("two.dll"), {}}}));

  EXPECT_EQ(world.process.slept_milliseconds(), file_retry_patience_milliseconds);
  // Only the placed one.dll is undone: nothing stood at its name.
  const Names calls = world.calls();
  EXPECT_EQ(Names(calls.end() - 2, calls.end()),
            (Names{"move_file_replace one.dll.tessaro-old", "delete_file one.dll"}));
  EXPECT_EQ(world.content("two.dll"), "old two");
  EXPECT_EQ(world.names(), (Names{"two.dll", "two.dll.tessaro-new"}));
}

TEST(SwapIn, AFileHeldForTwoSecondsIsWaitedFor) {
  World world;
  world.install("one.dll", "old one");
  world.stage("one.dll", "new one");
  world.files.hold_open(in_folder("one.dll"), 2000);

  ASSERT_TRUE(succeeded(swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll"})));

  EXPECT_EQ(world.content("one.dll"), "new one");
  EXPECT_EQ(world.content("one.dll.tessaro-old"), "old one");
  EXPECT_GE(world.process.slept_milliseconds(), 2000u);
  EXPECT_LT(world.process.slept_milliseconds(), file_retry_patience_milliseconds);
}

// Two faults in a row: the installed file reported as missing, then the placing rename. The
// staged file never replaces what is there, so the old file stays.
TEST(SwapIn, AFileThatIsThereAfterAllIsNeverReplaced) {
  World world;
  world.install("one.dll", "old one");
  world.stage("one.dll", "new one");
  world.core.fail_operation(sim::Operation::move_file, in_folder("one.dll"), win32_error::file_not_found, 1);

  const auto swapped = swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll"});

  EXPECT_EQ(swapped, std::unexpected(InstallError{IoError::os(win32_error::already_exists)}));
  EXPECT_EQ(world.content("one.dll"), "old one");
  EXPECT_EQ(world.names(), (Names{"one.dll", "one.dll.tessaro-new"}));
}

TEST(SwapIn, AFileThatAppearedAfterTheListingIsNeverReplaced) {
  World world;
  world.stage("one.dll", "new one");
  const FolderListing listing = world.listing();
  world.install("one.dll", "someone else's");

  const auto swapped = swap_in(world.retry, world.threads, folder, listing, Names{"one.dll"});

  EXPECT_EQ(swapped, std::unexpected(InstallError{IoError::os(win32_error::already_exists)}));
  EXPECT_EQ(world.content("one.dll"), "someone else's");
  EXPECT_EQ(world.names(), (Names{"one.dll", "one.dll.tessaro-new"}));
}

TEST(SwapIn, AReadOnlyInstalledFileMovesAsideAndItsBackupIsClearedBeforeItIsDeleted) {
  World world;
  world.install("one.dll", "old one");
  world.files.set_attributes(in_folder("one.dll"), file_attribute::read_only | file_attribute::hidden);
  world.stage("one.dll", "new one");

  ASSERT_TRUE(succeeded(swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll"})));
  EXPECT_EQ(world.files.attributes(in_folder("one.dll.tessaro-old")),
            file_attribute::read_only | file_attribute::hidden);
  remove_backups(world.retry, world.threads, folder, world.listing(), Names{"one.dll"});

  EXPECT_EQ(world.names(), (Names{"one.dll"}));
  EXPECT_EQ(world.content("one.dll"), "new one");
  const Names calls = world.calls();
  EXPECT_EQ(Names(calls.end() - 4, calls.end()),
            (Names{"delete_file one.dll.tessaro-old", "get_file_attributes one.dll.tessaro-old",
                   "set_file_attributes one.dll.tessaro-old", "delete_file one.dll.tessaro-old"}));
  EXPECT_EQ(world.process.sleeps(), 0u);
}

struct LeftoverCase {
  std::string label;
  std::optional<std::string> leftover;
  std::uint32_t attributes;
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.label; }

class SwapInLeftoverBackup : public testing::TestWithParam<LeftoverCase> {};

TEST_P(SwapInLeftoverBackup, IsClearedOnlyWhenTheInstalledFileTakesItsPlace) {
  World world;
  world.install("one.dll", "old one");
  world.stage("one.dll", "new one");
  if (GetParam().leftover) {
    world.install("one.dll.tessaro-old", *GetParam().leftover);
    world.files.set_attributes(in_folder("one.dll.tessaro-old"), GetParam().attributes);
  }

  ASSERT_TRUE(succeeded(swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll"})));

  EXPECT_EQ(world.content("one.dll"), "new one");
  EXPECT_EQ(world.content("one.dll.tessaro-old"), "old one");
}

INSTANTIATE_TEST_SUITE_P(Cases, SwapInLeftoverBackup,
                         testing::Values(LeftoverCase{"from an earlier run", "ancient one", 0},
                                         LeftoverCase{"read-only", "ancient one", file_attribute::read_only},
                                         LeftoverCase{"absent", std::nullopt, 0}));

// The renames of a swap over many names, made on several threads: each name ends with its new
// content, or, when one rename fails, every name with what it held before.
struct ThreadedSwapCase {
  std::string label;
  unsigned processors;
  void (*arrange)(World&);
  std::optional<InstallError> error;
};

void PrintTo(const ThreadedSwapCase& c, std::ostream* out) { *out << c.label; }

class SwapInOnThreads : public testing::TestWithParam<ThreadedSwapCase> {};

std::string threaded_name(int i) { return "file-" + std::to_string(i) + ".dll"; }

TEST_P(SwapInOnThreads, PlacesEveryNameOrPutsEveryOneBack) {
  World world;
  world.threads.set_processors(GetParam().processors);
  Names names;
  for (int i = 0; i < 40; ++i) {
    names.push_back(threaded_name(i));
    if (i % 2 == 0) world.install(names.back(), "old " + names.back());
    world.stage(names.back(), "new " + names.back());
  }
  GetParam().arrange(world);

  const auto swapped = swap_in(world.retry, world.threads, folder, world.listing(), names);

  if (!GetParam().error) {
    ASSERT_TRUE(swapped);
    EXPECT_EQ(swapped->size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(world.content(names[i]), "new " + names[i]);
      EXPECT_EQ(world.content(backup_name(names[i])), i % 2 == 0 ? std::optional("old " + names[i]) : std::nullopt);
    }
    return;
  }
  EXPECT_EQ(swapped, std::unexpected(*GetParam().error));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(world.content(names[i]), i % 2 == 0 ? std::optional("old " + names[i]) : std::nullopt) << names[i];
    EXPECT_FALSE(world.files.exists(in_folder(backup_name(names[i])))) << names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapInOnThreads,
    testing::Values(
        ThreadedSwapCase{"all placed on one thread", 1, [](World&) {}, std::nullopt},
        ThreadedSwapCase{"all placed on four threads", 4, [](World&) {}, std::nullopt},
        ThreadedSwapCase{"a file held for a moment, waited for", 4,
                         [](World& w) { w.files.hold_open(in_folder(threaded_name(12)), 300); }, std::nullopt},
        ThreadedSwapCase{"a placing rename failing late", 4,
                         [](World& w) {
                           w.core.fail_operation(sim::Operation::move_file, in_folder(staging_name(threaded_name(37))),
                                                 win32_error::io_device);
                         },
                         InstallError{IoError::os(win32_error::io_device)}},
        ThreadedSwapCase{"a move aside failing early", 4,
                         [](World& w) {
                           w.core.fail_operation(sim::Operation::move_file, in_folder(threaded_name(2)),
                                                 win32_error::io_device);
                         },
                         InstallError{IoError::os(win32_error::io_device)}},
        ThreadedSwapCase{"a file held for good", 4, [](World& w) { w.files.hold_open(in_folder(threaded_name(20))); },
                         InstallError{FileInUse{in_folder(threaded_name(20)), {}}}}));

// A crash between moving the installed file aside and placing the new one leaves the backup
// as the only copy: the next swap must not delete it before it has placed the new file, and
// puts it back when it fails.
TEST(SwapIn, ABackupWithNothingInstalledIsTheOldFileAndComesBackOnRollback) {
  World world;
  world.install("one.dll.tessaro-old", "old one");
  world.stage("one.dll", "new one");
  world.stage("two.dll", "new two");
  world.core.fail_operation(sim::Operation::move_file, u"two.dll.tessaro-new", win32_error::io_device);

  EXPECT_FALSE(succeeded(swap_in(world.retry, world.threads, folder, world.listing(), Names{"one.dll", "two.dll"})));

  EXPECT_EQ(world.content("one.dll"), "old one");
  EXPECT_FALSE(world.files.exists(in_folder("one.dll.tessaro-old")));
}

struct StuckBackupCase {
  std::string label;
  void (*arrange)(World&);
  InstallError error;
};

void PrintTo(const StuckBackupCase& c, std::ostream* out) { *out << c.label; }

class SwapInStuckBackup : public testing::TestWithParam<StuckBackupCase> {};

TEST_P(SwapInStuckBackup, FailsAtThatNameBeforeTouchingTheInstalledFile) {
  World world;
  world.install("a.dll", "old a");
  world.stage("a.dll", "new a");
  world.install("one.dll", "old one");
  world.stage("one.dll", "new one");
  world.install("one.dll.tessaro-old", "ancient");
  GetParam().arrange(world);

  EXPECT_EQ(swap_in(world.retry, world.threads, folder, world.listing(), Names{"a.dll", "one.dll"}),
            std::unexpected(GetParam().error));

  EXPECT_EQ(world.content("a.dll"), "old a");
  EXPECT_EQ(world.content("one.dll"), "old one");
  EXPECT_EQ(world.content("one.dll.tessaro-new"), "new one");
  EXPECT_EQ(world.content("one.dll.tessaro-old"), "ancient");
  EXPECT_FALSE(world.files.exists(in_folder("a.dll.tessaro-old")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwapInStuckBackup,
    testing::Values(StuckBackupCase{"held by another process",
                                    [](World& w) { w.files.hold_open(in_folder("one.dll.tessaro-old")); },
                                    FileInUse{in_folder("one.dll.tessaro-old"), {}}},
                    StuckBackupCase{"the deletion fails",
                                    [](World& w) {
                                      w.core.fail_operation(sim::Operation::delete_file, u"one.dll.tessaro-old",
                                                            win32_error::io_device);
                                    },
                                    IoError::os(win32_error::io_device)}));

TEST(DiscardStaged, DeletesEveryStagingFileItCan) {
  World world;
  world.stage("a.dll", "a");
  world.stage("b.dll", "b");
  world.stage("c.dll", "c");
  world.install("keep.dll", "installed");
  world.files.hold_open(in_folder("b.dll.tessaro-new"));

  discard_staged(world.retry, folder, Names{"a.dll", "missing.dll", "b.dll", "c.dll"});

  EXPECT_EQ(world.names(), (Names{"b.dll.tessaro-new", "keep.dll"}));
}

TEST(RemoveBackups, DeletesEveryBackupItCan) {
  World world;
  world.install("a.dll.tessaro-old", "a");
  world.install("b.dll.tessaro-old", "b");
  world.install("b.dll", "installed");
  world.files.hold_open(in_folder("a.dll.tessaro-old"));

  remove_backups(world.retry, world.threads, folder, world.listing(), Names{"a.dll", "none.dll", "b.dll"});

  EXPECT_EQ(world.names(), (Names{"a.dll.tessaro-old", "b.dll"}));
}

TEST(RemoveStaleFiles, DeletesOnlyOldNamesTheNewVersionDoesNotCarryAndTellsWhichStay) {
  World world;
  world.install("Old.DLL", "installed");
  world.install("gone.dll", "stale");
  world.install("gone.dll.tessaro-old", "stale backup");
  world.install("gone.dll.tessaro-new", "stale staging");
  world.install("locked.dll", "read-only");
  world.files.set_attributes(in_folder("locked.dll"), file_attribute::read_only);
  world.install("held.dll", "stale but held");
  world.install("user.txt", "not ours");
  world.files.set_attributes(in_folder("user.txt"), file_attribute::read_only);
  world.files.hold_open(in_folder("held.dll"));
  const std::vector<ManifestEntry> old_entries{{"Old.DLL", EntryRole::File},
                                               {"held.dll", EntryRole::File},
                                               {"never-there.exe", EntryRole::Program},
                                               {"locked.dll", EntryRole::File},
                                               {"gone.dll", EntryRole::Uninstaller}};

  EXPECT_EQ(remove_stale_files(world.retry, world.threads, folder, world.listing(), old_entries, Names{"old.dll"}),
            (std::vector<ManifestEntry>{{"held.dll", EntryRole::File}}));

  EXPECT_EQ(world.names(), (Names{"Old.DLL", "held.dll", "user.txt"}));
  EXPECT_EQ(world.files.attributes(in_folder("user.txt")), file_attribute::read_only);
}

const std::string manifest_name = "tessaro-install.txt";
const std::string manifest_staging = "tessaro-install.txt.tessaro-new";

struct CommitCase {
  std::string label;
  void (*arrange)(World&);
};

void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.label; }

class CommitManifest : public testing::TestWithParam<CommitCase> {};

TEST_P(CommitManifest, LeavesExactlyTheNewTextUnderTheManifestName) {
  World world;
  GetParam().arrange(world);

  ASSERT_TRUE(succeeded(commit_manifest(world.retry, folder, "version 2\n")));

  EXPECT_EQ(world.content(manifest_name), "version 2\n");
  EXPECT_EQ(world.names(), (Names{manifest_name}));
  // What reached the disk survives a crash.
  world.files.lose_unflushed();
  EXPECT_EQ(world.content(manifest_name), "version 2\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommitManifest,
    testing::Values(CommitCase{"first install", [](World&) {}},
                    CommitCase{"over an existing manifest", [](World& w) { w.install(manifest_name, "version 1\n"); }},
                    CommitCase{"over a read-only manifest",
                               [](World& w) {
                                 w.install(manifest_name, "version 1\n");
                                 w.files.set_attributes(in_folder(manifest_name), file_attribute::read_only);
                               }},
                    CommitCase{"over a manifest held for a moment",
                               [](World& w) {
                                 w.install(manifest_name, "version 1\n");
                                 w.files.hold_open(in_folder(manifest_name), 300);
                               }},
                    CommitCase{"over a staging file left by a failed run",
                               [](World& w) {
                                 w.install(manifest_name, "version 1\n");
                                 w.install(manifest_staging, "version 1.5 and much longer than the new text\n");
                               }},
                    CommitCase{"over a read-only staging file", [](World& w) {
                                 w.install(manifest_staging, "version 1.5\n");
                                 w.files.set_attributes(in_folder(manifest_staging), file_attribute::read_only);
                               }}));

struct CommitFailureCase {
  std::string label;
  sim::Operation operation;
  std::string subject;
  std::optional<std::string> staging_left;
};

void PrintTo(const CommitFailureCase& c, std::ostream* out) { *out << c.label; }

class CommitManifestFailure : public testing::TestWithParam<CommitFailureCase> {};

TEST_P(CommitManifestFailure, KeepsTheOldManifestWhole) {
  World world;
  world.install(manifest_name, "version 1\n");
  world.core.fail_operation(GetParam().operation, native_path(GetParam().subject), win32_error::disk_full);

  EXPECT_EQ(commit_manifest(world.retry, folder, "version 2\n"),
            std::unexpected(InstallError{IoError::os(win32_error::disk_full)}));

  EXPECT_EQ(world.content(manifest_name), "version 1\n");
  EXPECT_EQ(world.content(manifest_staging), GetParam().staging_left);
  EXPECT_EQ(world.files.open_handles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommitManifestFailure,
                         testing::Values(CommitFailureCase{"the staging file cannot be created",
                                                           sim::Operation::create_file, manifest_staging, std::nullopt},
                                         CommitFailureCase{"the write fails", sim::Operation::write_file,
                                                           manifest_staging, ""},
                                         CommitFailureCase{"the flush fails", sim::Operation::flush_file_buffers,
                                                           manifest_staging, "version 2\n"},
                                         CommitFailureCase{"the final rename fails", sim::Operation::move_file_replace,
                                                           manifest_staging, "version 2\n"}));

// --- the swap under every single fault ---

const Names sweep_names{"one.dll", "two.dll", "three.dll", "new.dll"};
const Names sweep_installed{"one.dll", "two.dll", "three.dll"};

void arrange_sweep(World& world) {
  for (const std::string& name : sweep_installed) world.install(name, "old " + name + std::string(100, 'o'));
  for (const std::string& name : sweep_names) world.stage(name, "new " + name + std::string(200, 'n'));
  // A backup that an earlier run could not delete, read-only.
  world.install("two.dll.tessaro-old", "ancient two");
  world.files.set_attributes(in_folder("two.dll.tessaro-old"), file_attribute::read_only);
}

std::string old_content(const std::string& name) { return "old " + name + std::string(100, 'o'); }
std::string new_content(const std::string& name) { return "new " + name + std::string(200, 'n'); }

std::size_t fault_free_calls() {
  World world;
  arrange_sweep(world);
  const FolderListing listing = world.listing();
  const std::size_t before = world.core.fallible_calls();
  EXPECT_TRUE(succeeded(swap_in(world.retry, world.threads, folder, listing, sweep_names)));
  return world.core.fallible_calls() - before;
}

// Every name holds its old or its new content, and a name without old content holds nothing
// or its new content; none of the old content is lost.
void expect_no_loss(const World& world) {
  for (const std::string& name : sweep_names) {
    const auto installed = world.content(name);
    const bool had_old = std::ranges::find(sweep_installed, name) != sweep_installed.end();
    if (!installed) {
      EXPECT_FALSE(had_old) << name << " is gone";
      continue;
    }
    EXPECT_TRUE(*installed == new_content(name) || (had_old && *installed == old_content(name))) << name;
  }
}

// On several threads the k-th call is a different one from run to run; every one of them must
// leave the same whole state.
class SwapInFaultSweep : public testing::TestWithParam<unsigned> {};

TEST_P(SwapInFaultSweep, EveryFailedCallLeavesTheOldInstallationWhole) {
  const std::size_t calls = fault_free_calls();
  ASSERT_GT(calls, 0u);
  std::size_t failures = 0;
  for (const Win32Code code : {win32_error::io_device, win32_error::file_not_found}) {
    for (std::size_t k = 1; k <= calls; ++k) {
      SCOPED_TRACE("call " + std::to_string(k) + " fails with " + std::to_string(code));
      World world;
      arrange_sweep(world);
      const FolderListing listing = world.listing();
      world.threads.set_processors(GetParam());
      world.core.fail_call(world.core.fallible_calls() + k, code);
      const auto swapped = swap_in(world.retry, world.threads, folder, listing, sweep_names);
      discard_staged(world.retry, folder, sweep_names);
      expect_no_loss(world);
      if (swapped) {
        remove_backups(world.retry, world.threads, folder, listing, sweep_names);
        for (const std::string& name : sweep_names) EXPECT_EQ(world.content(name), new_content(name));
        continue;
      }
      ++failures;
      for (const std::string& name : sweep_installed) EXPECT_EQ(world.content(name), old_content(name));
      EXPECT_FALSE(world.files.exists(in_folder("new.dll")));
    }
  }
  std::printf(
      "swap_in fault sweep on %u thread(s): %zu calls in the fault-free run, %zu fault points, %zu of them "
      "failed the swap\n",
      GetParam(), calls, 2 * calls, failures);
  EXPECT_GT(failures, 0u);
}

INSTANTIATE_TEST_SUITE_P(Threads, SwapInFaultSweep, testing::Values(1u, 4u));

TEST(SwapInCrashSweep, EveryInstalledNameHoldsOldContentNewContentOrNothing) {
  const std::size_t calls = fault_free_calls();
  for (std::size_t k = 1; k <= calls + 1; ++k) {
    SCOPED_TRACE("crash before call " + std::to_string(k));
    World world;
    arrange_sweep(world);
    const FolderListing listing = world.listing();
    world.core.crash_at(world.core.fallible_calls() + k);
    (void)swap_in(world.retry, world.threads, folder, listing, sweep_names);
    world.files.lose_unflushed();
    for (const std::string& name : sweep_names) {
      const auto installed = world.content(name);
      if (!installed) continue;
      EXPECT_TRUE(*installed == new_content(name) || *installed == old_content(name)) << name;
    }
    // The old content is never lost: it is under its name or its backup name.
    for (const std::string& name : sweep_installed) {
      const bool kept =
          world.content(name) == old_content(name) || world.content(name + ".tessaro-old") == old_content(name);
      EXPECT_TRUE(kept) << name;
    }
  }
  std::printf("swap_in crash sweep: %zu crash points\n", calls + 1);
}

}  // namespace
}  // namespace tessaro

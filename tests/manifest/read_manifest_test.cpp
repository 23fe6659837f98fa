#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "install_folder.h"
#include "manifest/manifest.h"
#include "simulated_file_system.h"
#include "simulation_core.h"
#include "system/result.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

const NativePath folder = test::install_dir;
const NativePath manifest_path = folder + u"\\tessaro-install.txt";
const std::string good_text = "# Written by the tessaro setup.\nversion 0.9.0\nprogram tessaro-desktop.exe\n";
const Manifest good_manifest{"0.9.0", {{"tessaro-desktop.exe", EntryRole::Program}}, std::nullopt};

struct World {
  sim::SimulationCore core;
  sim::SimulatedFileSystem files{core};
};

struct ReadCase {
  std::string label;
  std::function<void(World&)> arrange;
  Result<ManifestFile, Win32Code> expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

TEST(InstalledVersion, IsTheManifestsOrTheVersionLineOfOneThatCannotBeUsed) {
  EXPECT_EQ(installed_version(ManifestFile{}), std::nullopt);
  EXPECT_EQ(installed_version(ManifestFile{.manifest = good_manifest}), "0.9.0");
  EXPECT_EQ(installed_version(ManifestFile{.unused = UnusedManifest{"line 2: unknown x", "3.0.0"}}), "3.0.0");
  EXPECT_EQ(installed_version(ManifestFile{.unused = UnusedManifest{"no version line", std::nullopt}}), std::nullopt);
}

class ReadManifest : public testing::TestWithParam<ReadCase> {};

ManifestFile found(Manifest manifest) { return ManifestFile{.manifest = std::move(manifest)}; }
ManifestFile unused(std::string fault, std::optional<std::string> version = std::nullopt) {
  return ManifestFile{.unused = UnusedManifest{std::move(fault), std::move(version)}};
}

TEST_P(ReadManifest, GivesTheManifestNothingOrTheReadErrorAndClosesWhatItOpened) {
  World world;
  world.files.add_directory(folder);
  GetParam().arrange(world);
  const std::size_t open_before = world.files.open_handles();
  EXPECT_EQ(read_manifest(world.files, folder), GetParam().expected);
  EXPECT_EQ(world.files.open_handles(), open_before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadManifest,
    testing::Values(
        ReadCase{"a good manifest", [](World& w) { w.files.add_file(manifest_path, good_text); }, found(good_manifest)},
        ReadCase{"found whatever the letter case of its name",
                 [](World& w) { w.files.add_file(folder + u"\\TESSARO-Install.TXT", good_text); },
                 found(good_manifest)},
        ReadCase{"read in many pieces",
                 [](World& w) { w.files.add_file(manifest_path, "version " + std::string(300'000, '7') + "\n"); },
                 found(Manifest{std::string(300'000, '7'), {}, std::nullopt})},
        ReadCase{"while another handle of ours writes it",
                 [](World& w) {
                   w.files.add_file(manifest_path, good_text);
                   ASSERT_TRUE(w.files.create_file(to_wide(manifest_path), file_access::generic_write, file_share::all,
                                                   file_disposition::open_existing));
                 },
                 found(good_manifest)},
        ReadCase{"no manifest", [](World&) {}, ManifestFile{}},
        ReadCase{"no folder", [](World& w) { ASSERT_TRUE(w.files.remove_directory(to_wide(folder))); }, ManifestFile{}},
        ReadCase{"a folder at its name", [](World& w) { w.files.add_directory(manifest_path); },
                 std::unexpected(win32_error::access_denied)},
        ReadCase{"held by another process",
                 [](World& w) {
                   w.files.add_file(manifest_path, good_text);
                   w.files.hold_open(manifest_path);
                 },
                 std::unexpected(win32_error::sharing_violation)},
        ReadCase{"the read fails",
                 [](World& w) {
                   w.files.add_file(manifest_path, good_text);
                   w.core.fail_operation(sim::Operation::read_file, u"tessaro-install.txt", win32_error::io_device);
                 },
                 std::unexpected(win32_error::io_device)},
        ReadCase{"a later read fails",
                 [](World& w) {
                   w.files.add_file(manifest_path, good_text);
                   w.core.fail_call(3, win32_error::io_device);  // open, first read, then the end-of-file read
                 },
                 std::unexpected(win32_error::io_device)},
        ReadCase{"not UTF-8", [](World& w) { w.files.add_file(manifest_path, "version 1\xFF\n"); },
                 unused("not UTF-8")},
        ReadCase{"an encoded surrogate is not UTF-8",
                 [](World& w) { w.files.add_file(manifest_path, "version 2.0.0\nfile \xED\xA0\x80\n"); },
                 unused("not UTF-8")},
        ReadCase{"byte-order mark", [](World& w) { w.files.add_file(manifest_path, "\xEF\xBB\xBF" + good_text); },
                 unused("line 1: unknown \xEF\xBB\xBF#", "0.9.0")},
        ReadCase{"no version line", [](World& w) { w.files.add_file(manifest_path, "program p.exe\n"); },
                 unused("no version line")},
        // A later format: new keys, new names; its version line is what an older setup goes by.
        ReadCase{"a later format keeps its version line",
                 [](World& w) {
                   w.files.add_file(manifest_path, "# later\nchecksum sha256 00ff\r\nversion 3.0.0\r\nfile ../x.txt\n");
                 },
                 unused("line 2: unknown checksum", "3.0.0")},
        ReadCase{"the first version line counts",
                 [](World& w) { w.files.add_file(manifest_path, "version 2.0.0\nfile a\nfile ../x.txt\nversion 9\n"); },
                 unused("line 3: invalid file ../x.txt", "2.0.0")},
        ReadCase{"an indented version line is no version line",
                 [](World& w) { w.files.add_file(manifest_path, "\tversion 2.0.0\n"); },
                 unused("line 1: unknown \tversion")},
        ReadCase{"larger than any manifest",
                 [](World& w) { w.files.add_file(manifest_path, "version 1\n" + std::string(17 << 20, '\n')); },
                 unused("larger than any manifest")}));

TEST(ReadManifestCalls, OpensExistingForReadingAndClosesOnce) {
  World world;
  world.files.add_file(manifest_path, good_text);
  ASSERT_TRUE(read_manifest(world.files, folder).value_or(ManifestFile{}).manifest.has_value());
  const std::vector<std::string> expected{"create_file", "read_file", "read_file", "close_file"};
  EXPECT_EQ(world.core.operations(), expected);
  EXPECT_EQ(world.core.calls().front().subject, manifest_path);
  // GENERIC_READ, shared for reading, writing and deleting, OPEN_EXISTING.
  EXPECT_EQ(world.files.opens(),
            (std::vector<sim::SimulatedFileSystem::OpenRequest>{{manifest_path, 0x80000000u, 0x7u, 3u}}));
}

}  // namespace
}  // namespace tessaro

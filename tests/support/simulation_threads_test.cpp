// The simulated Windows keeps the port's threading rule: the file-system calls may come from
// several threads at once, as staging makes them; any other area's calls only from the run's
// thread, or the test program ends.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "simulated_windows.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

TEST(SimulationThreads, FileCallsFromSeveralThreadsAtOnceEachTakeEffect) {
  sim::SimulatedWindows world;
  world.files.add_directory(u"C:\\Stage");
  constexpr int threads = 4;
  constexpr int files_per_thread = 50;
  std::vector<std::jthread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&world, t] {
      for (int i = 0; i < files_per_thread; ++i) {
        const std::string name = "C:\\Stage\\" + std::to_string(t) + "-" + std::to_string(i) + ".bin";
        const auto file = world.files.create_file(WideString(native_path(name)), file_access::generic_write, 0,
                                                  file_disposition::create_new);
        if (!file) continue;
        (void)world.files.write_file(*file, bytes_of(name));
        (void)world.files.flush_file_buffers(*file);
        world.files.close_file(*file);
      }
    });
  }
  workers.clear();
  EXPECT_EQ(world.files.list(u"C:\\Stage").size(), std::size_t{threads * files_per_thread});
  EXPECT_EQ(world.files.content(u"C:\\Stage\\3-49.bin"), "C:\\Stage\\3-49.bin");
  EXPECT_EQ(world.files.open_handles(), 0u);
  EXPECT_EQ(world.core.count(sim::Operation::create_file), std::size_t{threads * files_per_thread});
}

TEST(SimulationThreads, TheLogsClockAndTextsMayBeAskedFromAnyThread) {
  sim::SimulatedWindows world;
  world.core.advance(42);
  std::uint64_t now = 0;
  Win32Result<std::u16string> text = std::unexpected(Win32Code{0});
  std::jthread([&] {
    now = world.process.tick_count();
    text = world.process.format_message(format_message_flags::from_system, std::nullopt, 5, 2048);
  }).join();
  EXPECT_EQ(now, 42u);
  EXPECT_EQ(text, Win32Result<std::u16string>(u"Access is denied.\r\n"));
}

TEST(SimulationThreadsDeathTest, AnotherAreasCallFromAnotherThreadEndsTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto registry_off_thread = [] {
    sim::SimulatedWindows world;
    std::jthread([&] { (void)world.registry.reg_delete_tree(WideString(u"Software\\Tessaro")); }).join();
  };
  EXPECT_DEATH(registry_off_thread(), "reg_delete_tree called from a thread other than the run's");
  const auto sleep_off_thread = [] {
    sim::SimulatedWindows world;
    std::jthread([&] { world.process.sleep(10); }).join();
  };
  EXPECT_DEATH(sleep_off_thread(), "sleep called from a thread other than the run's");
}

}  // namespace
}  // namespace tessaro

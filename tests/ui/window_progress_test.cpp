#include "ui/window_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tessaro {
namespace {

// A progress window whose first move of the bar is slow to land: while it is under way, a
// test lets another thread report.
class SlowFirstMoveWindow final : public ProgressWindowApi {
 public:
  std::function<void()> during_first_move;

  bool open(const ProgressWindowTexts&, std::uint32_t) override { return true; }
  void set_line(const WideString&) override {}
  void set_position(std::uint32_t position) override {
    if (std::exchange(first_move_, false)) during_first_move();
    const std::lock_guard lock(mutex_);
    positions_.push_back(position);
  }
  void disable_cancel() override {}
  bool cancel_pressed() override { return false; }
  bool wait_for_cancel(std::uint32_t) override { return false; }
  bool on_screen() override { return true; }
  void close() override {}

  std::vector<std::uint32_t> positions() {
    const std::lock_guard lock(mutex_);
    return positions_;
  }

 private:
  bool first_move_ = true;
  std::mutex mutex_;
  std::vector<std::uint32_t> positions_;
};

TEST(WindowProgressThreads, TheBarNeverMovesBackWhenTwoThreadsReportAtOnce) {
  SlowFirstMoveWindow window;
  WindowProgress progress(window, "Tessaro Setup", "Cancel", Lang::English);
  // Nothing to swap: a byte is one step of the bar.
  progress.begin("Installing Tessaro", {.bytes = ProgressWindowApi::bar_range});

  std::promise<void> second_reported;
  std::thread second;
  std::future_status second_during_first_move = std::future_status::deferred;
  window.during_first_move = [&] {
    second = std::thread([&] {
      progress.bytes_staged(500);
      second_reported.set_value();
    });
    second_during_first_move = second_reported.get_future().wait_for(std::chrono::milliseconds(100));
  };
  progress.bytes_staged(100);
  second.join();

  // The second report waited for the first move instead of overtaking it.
  EXPECT_EQ(second_during_first_move, std::future_status::timeout);
  EXPECT_EQ(window.positions(), (std::vector<std::uint32_t>{100, 600}));
}

}  // namespace
}  // namespace tessaro

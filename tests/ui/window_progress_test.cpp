#include "ui/window_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/wide_text.h"

namespace tessaro {
namespace {

// A progress window that keeps what it was told.
class RecordingWindow : public ProgressWindowApi {
 public:
  bool open(const ProgressWindowTexts&, std::uint32_t) override { return true; }
  void set_line(const WideString& line) override {
    const std::lock_guard lock(mutex_);
    lines_.push_back(from_wide_lossy(line.view()));
  }
  void set_position(std::uint32_t position) override {
    const std::lock_guard lock(mutex_);
    positions_.push_back(position);
  }
  void disable_cancel() override {}
  bool cancel_pressed() override { return false; }
  bool wait_for_cancel(std::uint32_t) override { return false; }
  bool on_screen() override { return true; }
  void close() override {}

  std::vector<std::string> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::uint32_t> positions() {
    const std::lock_guard lock(mutex_);
    return positions_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::uint32_t> positions_;
};

// One whose first move of the bar is slow to land: while it is under way, a test lets another
// thread report.
class SlowFirstMoveWindow final : public RecordingWindow {
 public:
  std::function<void()> during_first_move;

  void set_position(std::uint32_t position) override {
    if (std::exchange(first_move_, false)) during_first_move();
    RecordingWindow::set_position(position);
  }

 private:
  bool first_move_ = true;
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

// Each call weighs the same: the bytes of a write, the creation, flush and close of a staged
// file, and each rename or deletion.
TEST(WindowProgressWeights, EachPhaseTakesTheShareOfItsCalls) {
  RecordingWindow window;
  WindowProgress progress(window, "Tessaro Setup", "Cancel", Lang::English);
  // Ten files of one write each: 40 calls of staging, then 30 steps.
  progress.begin("Updating Tessaro 1.0 to 1.1", {.bytes = 10 * progress_bytes_per_call, .files = 10, .steps = 30});
  for (int i = 0; i < 10; ++i) {
    progress.bytes_staged(progress_bytes_per_call);
    progress.file_staged();
  }
  EXPECT_EQ(window.positions().back(), 40u * 1000 / 70);
  progress.steps_done(20);
  EXPECT_EQ(window.positions().back(), 60u * 1000 / 70);
  progress.steps_done(10);
  EXPECT_EQ(window.positions().back(), 1000u);
  progress.steps_done(5);  // more than planned stays at the end
  EXPECT_EQ(window.positions().back(), 1000u);
  EXPECT_TRUE(std::ranges::is_sorted(window.positions()));
}

// Two staging threads wait for held files at once: the line says the latest wait until both are
// over, and only then what the work does.
TEST(WindowProgressThreads, TheLineOfTheWorkComesBackWhenTheLastWaitIsOver) {
  RecordingWindow window;
  WindowProgress progress(window, "Tessaro einrichten", "Abbrechen", Lang::German);
  progress.begin("Tessaro 1.1 wird installiert", {.steps = 1});
  std::promise<void> first_waits;
  std::promise<void> second_done;
  std::thread first([&] {
    progress.waiting({WaitingFor::Kind::File, "a.dll"});
    first_waits.set_value();
    second_done.get_future().wait();
    progress.wait_over();
  });
  first_waits.get_future().wait();
  std::thread second([&] {
    progress.waiting({WaitingFor::Kind::Program, "tessaro-desktop.exe"});
    progress.wait_over();
    second_done.set_value();
  });
  second.join();
  first.join();
  EXPECT_EQ(window.lines(),
            (std::vector<std::string>{"Warten, bis a.dll freigegeben ist",
                                      "Warten, bis tessaro-desktop.exe beendet ist", "Tessaro 1.1 wird installiert"}));
}

}  // namespace
}  // namespace tessaro

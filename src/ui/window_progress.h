#pragma once
// The progress of an interactive run, shown in the progress window: the window appears only
// when the work lasts, the bar follows the file-system calls of the staging, the swap and the
// cleanup, the line says what the run does or what it waits for, and Cancel counts until the
// first installed file changes.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "messages/catalogue.h"
#include "system/progress_window_api.h"
#include "system/run_progress.h"

namespace tessaro {

// Work that ends sooner shows no window at all.
inline constexpr std::uint32_t progress_window_delay_milliseconds = 500;
// The bytes that weigh as much as one call: a write of a staged file's content takes up to
// this much at a time.
inline constexpr std::uint64_t progress_bytes_per_call = 64 * 1024;
// The calls of a staged file besides its writes: creation, flush and close.
inline constexpr std::uint64_t progress_calls_per_staged_file = 3;

class WindowProgress final : public RunProgress {
 public:
  // caption: that of the run's message boxes; cancel_label: the Cancel button's text; lang: that
  // of the lines said while the work waits.
  WindowProgress(ProgressWindowApi& window, std::string caption, std::string cancel_label, Lang lang)
      : window_(window), caption_(std::move(caption)), cancel_label_(std::move(cancel_label)), lang_(lang) {}
  WindowProgress(const WindowProgress&) = delete;
  WindowProgress& operator=(const WindowProgress&) = delete;
  // The window goes with the run.
  ~WindowProgress() override;

  void begin(std::string_view line, const WorkPlan& plan) override;
  void bytes_staged(std::uint64_t bytes) override;
  void file_staged() override;
  void steps_done(std::uint64_t steps) override;
  // The latest wait is said until every wait is over; then the line of the work is back.
  void waiting(const WaitingFor& what) override;
  void wait_over() override;
  void pass_point_of_no_return() override;
  bool cancel_requested() override;
  bool pause(ProcessApi& process, std::uint32_t milliseconds) override;
  // A window that has not shown itself goes now, so that it never comes up
  // after the work, and the closing message stands alone; one on screen stays to own that
  // message.
  void end() override;

 private:
  // Adds work done in bytes' weight and moves the bar when it reaches a further position;
  // never backwards, though staging threads report at once.
  void advance(std::uint64_t weight);
  bool may_cancel() const { return open_ && cancellable_ && !cancelled_; }

  ProgressWindowApi& window_;
  std::string caption_;
  std::string cancel_label_;
  Lang lang_;
  bool open_ = false;  // set before the work starts its threads
  std::string line_;   // what the work does
  std::uint64_t total_ = 0;
  std::atomic<std::uint64_t> done_{0};
  std::mutex bar_mutex_;
  std::uint32_t shown_ = 0;  // the bar's position; guarded by bar_mutex_
  std::mutex wait_mutex_;
  std::uint32_t waits_ = 0;  // waits not over yet; guarded by wait_mutex_
  std::atomic<bool> cancellable_{true};
  std::atomic<bool> cancelled_{false};
};

}  // namespace tessaro

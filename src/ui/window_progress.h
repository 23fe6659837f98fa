#pragma once
// The progress of an interactive run, shown in the progress window: the window appears only
// when the work lasts, the bar follows the bytes staged and the files swapped, and Cancel
// counts until the first installed file changes.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "system/progress_window_api.h"
#include "system/run_progress.h"

namespace tessaro {

// Work that ends sooner shows no window at all.
inline constexpr std::uint32_t progress_window_delay_milliseconds = 500;

class WindowProgress final : public RunProgress {
 public:
  // caption: that of the run's message boxes; cancel_label: the Cancel button's text.
  WindowProgress(ProgressWindowApi& window, std::string caption, std::string cancel_label)
      : window_(window), caption_(std::move(caption)), cancel_label_(std::move(cancel_label)) {}
  WindowProgress(const WindowProgress&) = delete;
  WindowProgress& operator=(const WindowProgress&) = delete;
  // The window goes with the run.
  ~WindowProgress() override;

  void begin(std::string_view line, std::uint64_t bytes, std::uint64_t files) override;
  void bytes_staged(std::uint64_t bytes) override;
  void file_done() override;
  void pass_point_of_no_return() override;
  bool cancel_requested() override;
  bool pause(ProcessApi& process, std::uint32_t milliseconds) override;
  // A window that has not shown itself goes now, so that it never comes up after the work,
  // and the closing message stands alone; one on screen stays to own that message.
  void end() override;

 private:
  // Moves the bar when the work done reaches a further position; never backwards, though
  // staging threads report at once.
  void report();
  bool may_cancel() const { return open_ && cancellable_ && !cancelled_; }

  ProgressWindowApi& window_;
  std::string caption_;
  std::string cancel_label_;
  bool open_ = false;  // set before the work starts its threads
  // Each file weighs as many bytes as makes the swap a tenth of the bar (all of it when there
  // is nothing to stage, as in an uninstall).
  std::uint64_t file_weight_ = 1;
  std::uint64_t total_ = 0;
  std::atomic<std::uint64_t> done_{0};
  std::mutex bar_mutex_;
  std::uint32_t shown_ = 0;  // the bar's position; guarded by bar_mutex_
  std::atomic<bool> cancellable_{true};
  std::atomic<bool> cancelled_{false};
};

}  // namespace tessaro

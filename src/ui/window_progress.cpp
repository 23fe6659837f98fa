#include "ui/window_progress.h"

#include <algorithm>

#include "text/wide_text.h"

namespace tessaro {

WindowProgress::~WindowProgress() {
  if (open_) window_.close();
}

void WindowProgress::begin(std::string_view line, std::uint64_t bytes, std::uint64_t files) {
  file_weight_ = files == 0 ? 0 : std::max<std::uint64_t>(bytes / (9 * files), 1);
  total_ = bytes + files * file_weight_;
  open_ = window_.open({to_wide(caption_), to_wide(line), to_wide(cancel_label_)}, progress_window_delay_milliseconds);
}

void WindowProgress::bytes_staged(std::uint64_t bytes) {
  done_ += bytes;
  report();
}

void WindowProgress::file_done() {
  done_ += file_weight_;
  report();
}

void WindowProgress::report() {
  if (!open_ || total_ == 0) return;
  const std::uint64_t done = std::min(done_.load(), total_);
  const auto position = static_cast<std::uint32_t>(done * ProgressWindowApi::bar_range / total_);
  // The comparison and the move go together: a thread that found a lower position must not
  // send it after another thread has sent a higher one. set_position returns at once.
  const std::lock_guard lock(bar_mutex_);
  if (position <= shown_) return;
  shown_ = position;
  window_.set_position(position);
}

void WindowProgress::pass_point_of_no_return() {
  if (cancellable_.exchange(false) && open_) window_.disable_cancel();
}

bool WindowProgress::cancel_requested() {
  if (cancelled_) return true;
  if (!may_cancel() || !window_.cancel_pressed()) return false;
  cancelled_ = true;
  return true;
}

bool WindowProgress::pause(ProcessApi& process, std::uint32_t milliseconds) {
  if (!may_cancel()) {
    process.sleep(milliseconds);
    return false;
  }
  if (!window_.wait_for_cancel(milliseconds)) return false;
  cancelled_ = true;
  return true;
}

void WindowProgress::end() {
  // Nothing is left to cancel; a cancel honoured before stays.
  cancellable_ = false;
  if (open_ && !window_.on_screen()) {
    window_.close();
    open_ = false;
  }
}

}  // namespace tessaro

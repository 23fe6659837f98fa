#include "ui/window_progress.h"

#include <algorithm>

#include "text/wide_text.h"

namespace tessaro {
namespace {

std::string waiting_line(Lang lang, const WaitingFor& what) {
  switch (what.kind) {
    case WaitingFor::Kind::Program:
      return message(lang, "installer.progress_waiting_program", {{"program", what.name}});
    case WaitingFor::Kind::File: return message(lang, "installer.progress_waiting_file", {{"file", what.name}});
  }
  return {};
}

}  // namespace

WindowProgress::~WindowProgress() {
  if (open_) window_.close();
}

void WindowProgress::begin(std::string_view line, const WorkPlan& plan) {
  line_ = line;
  total_ = plan.bytes + (plan.files * progress_calls_per_staged_file + plan.steps) * progress_bytes_per_call;
  open_ = window_.open({to_wide(caption_), to_wide(line_), to_wide(cancel_label_)}, progress_window_delay_milliseconds);
}

void WindowProgress::bytes_staged(std::uint64_t bytes) { advance(bytes); }

void WindowProgress::file_staged() { advance(progress_calls_per_staged_file * progress_bytes_per_call); }

void WindowProgress::steps_done(std::uint64_t steps) { advance(steps * progress_bytes_per_call); }

void WindowProgress::advance(std::uint64_t weight) {
  if (!open_ || total_ == 0) return;
  const std::uint64_t done = std::min(done_ += weight, total_);
  const auto position = static_cast<std::uint32_t>(done * ProgressWindowApi::bar_range / total_);
  // The comparison and the move go together: a thread that found a lower position must not
  // send it after another thread has sent a higher one. set_position returns at once.
  const std::lock_guard lock(bar_mutex_);
  if (position <= shown_) return;
  shown_ = position;
  window_.set_position(position);
}

void WindowProgress::waiting(const WaitingFor& what) {
  if (!open_) return;
  const std::lock_guard lock(wait_mutex_);
  ++waits_;
  window_.set_line(to_wide(waiting_line(lang_, what)));
}

void WindowProgress::wait_over() {
  if (!open_) return;
  const std::lock_guard lock(wait_mutex_);
  if (waits_ == 0 || --waits_ > 0) return;
  window_.set_line(to_wide(line_));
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

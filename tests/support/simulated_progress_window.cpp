#include "simulated_progress_window.h"

#include "text/wide_text.h"

namespace tessaro::sim {

std::vector<SimulatedProgressWindow::Opening> SimulatedProgressWindow::openings() const {
  const std::scoped_lock lock(mutex_);
  return openings_;
}

std::vector<std::uint32_t> SimulatedProgressWindow::positions() const {
  const std::scoped_lock lock(mutex_);
  return positions_;
}

bool SimulatedProgressWindow::is_open() const {
  const std::scoped_lock lock(mutex_);
  return open_;
}

bool SimulatedProgressWindow::cancel_disabled() const {
  const std::scoped_lock lock(mutex_);
  return disabled_;
}

bool SimulatedProgressWindow::was_shown() const {
  const std::scoped_lock lock(mutex_);
  return shown_;
}

bool SimulatedProgressWindow::cancel_pressed_while_enabled() const {
  const std::scoped_lock lock(mutex_);
  return pressed_;
}

bool SimulatedProgressWindow::open(const ProgressWindowTexts& texts, std::uint32_t show_after_milliseconds) {
  const std::scoped_lock lock(mutex_);
  core_.note("progress_window_open", texts.line.view());
  if (!can_open) return false;
  openings_.push_back({from_wide_lossy(texts.caption.view()), from_wide_lossy(texts.line.view()),
                       from_wide_lossy(texts.cancel.view()), show_after_milliseconds, core_.now()});
  open_ = true;
  disabled_ = false;
  pressed_ = false;
  return true;
}

void SimulatedProgressWindow::set_position(std::uint32_t position) {
  const std::scoped_lock lock(mutex_);
  if (!open_) return;
  positions_.push_back(position);
  press_when_due();
}

void SimulatedProgressWindow::disable_cancel() {
  const std::scoped_lock lock(mutex_);
  core_.note("progress_window_disable_cancel");
  press_when_due();
  disabled_ = true;
}

bool SimulatedProgressWindow::cancel_pressed() {
  const std::scoped_lock lock(mutex_);
  press_when_due();
  return pressed_;
}

bool SimulatedProgressWindow::wait_for_cancel(std::uint32_t milliseconds) {
  const std::scoped_lock lock(mutex_);
  core_.note("progress_window_wait");
  press_when_due();
  if (pressed_) return true;
  // The wait ends at the press, if one is due before it would end.
  const std::uint64_t end = core_.now() + milliseconds;
  if (open_ && !disabled_ && press_cancel_at && *press_cancel_at <= end) {
    core_.advance(*press_cancel_at - core_.now());
    press_when_due();
    return pressed_;
  }
  core_.advance(milliseconds);
  press_when_due();
  return pressed_;
}

bool SimulatedProgressWindow::on_screen() {
  const std::scoped_lock lock(mutex_);
  press_when_due();
  return visible();
}

void SimulatedProgressWindow::close() {
  const std::scoped_lock lock(mutex_);
  core_.note("progress_window_close");
  press_when_due();
  open_ = false;
}

bool SimulatedProgressWindow::visible() const {
  return open_ && core_.now() >= openings_.back().at + openings_.back().show_after;
}

void SimulatedProgressWindow::press_when_due() {
  if (!open_) return;
  if (visible()) shown_ = true;
  if (disabled_ || pressed_) return;
  const bool due = (press_cancel_at && core_.now() >= *press_cancel_at) || (press_cancel_when && press_cancel_when());
  if (due) pressed_ = true;
}

}  // namespace tessaro::sim

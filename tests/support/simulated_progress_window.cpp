#include "simulated_progress_window.h"

#include "text/wide_text.h"

namespace tessaro::sim {

SimulatedProgressWindow::Record SimulatedProgressWindow::record() const {
  const std::scoped_lock lock(mutex_);
  return record_;
}

bool SimulatedProgressWindow::open(const ProgressWindowTexts& texts, std::uint32_t show_after_milliseconds) {
  const std::scoped_lock lock(mutex_);
  core_.note(Operation::progress_window_open, texts.line.view());
  if (!can_open) return false;
  record_.openings.push_back({from_wide_lossy(texts.caption.view()), from_wide_lossy(texts.line.view()),
                              from_wide_lossy(texts.cancel.view()), show_after_milliseconds, core_.now()});
  record_.open = true;
  record_.cancel_disabled = false;
  record_.pressed = false;
  return true;
}

void SimulatedProgressWindow::set_line(const WideString& line) {
  const std::scoped_lock lock(mutex_);
  if (!record_.open) return;
  record_.lines.push_back({from_wide_lossy(line.view()), record_.positions.empty() ? 0 : record_.positions.back()});
  press_when_due();
}

void SimulatedProgressWindow::set_position(std::uint32_t position) {
  const std::scoped_lock lock(mutex_);
  if (!record_.open) return;
  record_.positions.push_back(position);
  press_when_due();
}

void SimulatedProgressWindow::disable_cancel() {
  const std::scoped_lock lock(mutex_);
  core_.note(Operation::progress_window_disable_cancel);
  press_when_due();
  record_.cancel_disabled = true;
}

bool SimulatedProgressWindow::cancel_pressed() {
  const std::scoped_lock lock(mutex_);
  press_when_due();
  return record_.pressed;
}

bool SimulatedProgressWindow::wait_for_cancel(std::uint32_t milliseconds) {
  const std::scoped_lock lock(mutex_);
  core_.note(Operation::progress_window_wait);
  press_when_due();
  if (record_.pressed) return true;
  // The wait ends at the press, if one is due before it would end.
  const std::uint64_t end = core_.now() + milliseconds;
  if (record_.open && press_cancel_at && *press_cancel_at <= end) {
    core_.advance(*press_cancel_at - core_.now());
    press_when_due();
    return record_.pressed;
  }
  core_.advance(milliseconds);
  press_when_due();
  return record_.pressed;
}

bool SimulatedProgressWindow::on_screen() {
  const std::scoped_lock lock(mutex_);
  press_when_due();
  return visible();
}

void SimulatedProgressWindow::close() {
  const std::scoped_lock lock(mutex_);
  core_.note(Operation::progress_window_close);
  press_when_due();
  record_.open = false;
}

bool SimulatedProgressWindow::visible() const {
  return record_.open && core_.now() >= record_.openings.back().at + record_.openings.back().show_after;
}

void SimulatedProgressWindow::press_when_due() {
  if (!record_.open) return;
  if (visible()) record_.shown = true;
  // A press may still come after Cancel was disabled, as one that the window took before it
  // handled the disabling.
  if (record_.pressed) return;
  const bool due = (press_cancel_at && core_.now() >= *press_cancel_at) || (press_cancel_when && press_cancel_when());
  if (due) record_.pressed = true;
}

}  // namespace tessaro::sim

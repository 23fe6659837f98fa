#pragma once
// A simulated progress window: it records what it was told, shows itself when the virtual
// clock has passed its delay, and presses Cancel when a test says so: at a moment of the
// virtual clock, or when a condition of the world first holds at one of its calls.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "simulation_core.h"
#include "system/progress_window_api.h"

namespace tessaro::sim {

class SimulatedProgressWindow final : public ProgressWindowApi {
 public:
  explicit SimulatedProgressWindow(SimulationCore& core) : core_(core) {}

  // Whether open succeeds, as a thread that starts.
  bool can_open = true;
  // Cancel is pressed once the virtual clock reaches this moment...
  std::optional<std::uint64_t> press_cancel_at;
  // ...or once this holds at a call of the window.
  std::function<bool()> press_cancel_when;

  struct Opening {
    std::string caption;
    std::string line;
    std::string cancel;
    std::uint32_t show_after = 0;
    std::uint64_t at = 0;  // the virtual clock when it opened
  };
  // What the window was told and did, up to now.
  struct Record {
    std::vector<Opening> openings;
    std::vector<std::uint32_t> positions;
    // Each line that replaced the one it opened with, in order, and the bar's position then.
    struct LineChange {
      std::string line;
      std::uint32_t position = 0;
      friend bool operator==(const LineChange&, const LineChange&) = default;
    };
    std::vector<LineChange> lines;
    bool open = false;
    bool cancel_disabled = false;
    bool shown = false;    // on screen at some call while it was open
    bool pressed = false;  // Cancel was pressed
  };
  Record record() const;

  bool open(const ProgressWindowTexts& texts, std::uint32_t show_after_milliseconds) override;
  void set_line(const WideString& line) override;
  void set_position(std::uint32_t position) override;
  void disable_cancel() override;
  bool cancel_pressed() override;
  bool wait_for_cancel(std::uint32_t milliseconds) override;
  bool on_screen() override;
  void close() override;

 private:
  // Presses Cancel when the script says it is time; with the lock held.
  void press_when_due();
  bool visible() const;

  SimulationCore& core_;
  mutable std::mutex mutex_;  // staging threads report at once
  Record record_;
};

}  // namespace tessaro::sim

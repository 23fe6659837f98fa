#pragma once
// Simulated message boxes: each box is recorded, and answered from a script.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "simulation_core.h"
#include "system/dialog_api.h"
#include "system/progress_window_api.h"

namespace tessaro::sim {

struct ShownBox {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8
  std::uint32_t style;
  bool owned = false;  // by the progress window, which was on screen
};

class SimulatedDialogs final : public DialogApi {
 public:
  // Boxes are owned by `window` while it is on screen.
  SimulatedDialogs(SimulationCore& core, ProgressWindowApi& window) : core_(core), window_(window) {}

  // The answers of the next boxes, in order; once they run out every box answers IDOK.
  std::deque<int> answers;

  const std::vector<ShownBox>& shown() const { return shown_; }

  int message_box(const WideString& text, const WideString& caption, std::uint32_t style) override;

 private:
  SimulationCore& core_;
  ProgressWindowApi& window_;
  std::vector<ShownBox> shown_;
};

}  // namespace tessaro::sim

#include "simulated_dialogs.h"

#include "text/wide_text.h"

namespace tessaro::sim {

int SimulatedDialogs::message_box(const WideString& text, const WideString& caption, std::uint32_t style) {
  core_.note(Operation::message_box, text.view());
  if (core_.crashed()) return 0;
  shown_.push_back({from_wide_lossy(text.view()), from_wide_lossy(caption.view()), style, window_.on_screen()});
  if (answers.empty()) return idok;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace tessaro::sim

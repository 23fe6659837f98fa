#pragma once
// Where a run records what it did, when asked to ("--log"): one line per call that changed
// something or failed, and the decisions the logic takes about failures. Without a log the
// lines go nowhere.

#include <string>
#include <string_view>

namespace tessaro {

class RunLog {
 public:
  virtual ~RunLog() = default;

  // One line of UTF-8 text, without its line end. The log of a real run takes lines from
  // several threads at once, each line whole.
  virtual void write_line(std::string_view line) = 0;

  // What the logic did about the failure logged just before: "retry", "rolled back",
  // "ignored", each with what it concerns.
  void note(std::string_view decision, std::string_view what) {
    write_line(std::string(decision) + ": " + std::string(what));
  }
};

// The log of a run that was not asked to keep one.
inline RunLog& no_run_log() {
  struct Nowhere final : RunLog {
    void write_line(std::string_view) override {}
  };
  static Nowhere nowhere;
  return nowhere;
}

}  // namespace tessaro

#pragma once
// What the work of a run tells whoever shows its progress, and where it asks whether the
// user cancelled. Not a Windows area: without a progress window every report goes nowhere,
// nothing is ever cancelled and a pause is a plain sleep, so the work runs as it would.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "system/process_api.h"

namespace tessaro {

// What lies ahead of the work, counted so that the bar gives each file-system call the same
// weight: a staged file is created, flushed and closed, its bytes are written a piece at a
// time, and each rename or deletion of the swap and the cleanup is one step.
struct WorkPlan {
  std::uint64_t bytes = 0;  // to stage
  std::uint64_t files = 0;  // to stage
  std::uint64_t steps = 0;  // renames and deletions
};

// What the work waits for, which the progress says meanwhile.
struct WaitingFor {
  enum class Kind { Program, File };
  Kind kind;
  std::string name;  // the programs' names, or the held file's name
  friend bool operator==(const WaitingFor&, const WaitingFor&) = default;
};

class RunProgress {
 public:
  virtual ~RunProgress() = default;

  // The work begins: `line` says what it does ("Updating Tessaro 2.3.1 to 2.3.2").
  virtual void begin(std::string_view /*line*/, const WorkPlan& /*plan*/) {}
  // Bytes written under staging names. Safe from any thread.
  virtual void bytes_staged(std::uint64_t /*bytes*/) {}
  // One file staged completely, or found to hold its entry already. Safe from any thread.
  virtual void file_staged() {}
  // Renames or deletions done.
  virtual void steps_done(std::uint64_t /*steps*/) {}
  // The work waits for another program to close or to let go of a file, until wait_over.
  // Safe from any thread.
  virtual void waiting(const WaitingFor& /*what*/) {}
  virtual void wait_over() {}
  // The first installed file is about to change: from here on a cancel is not honoured.
  virtual void pass_point_of_no_return() {}
  // Whether the user cancelled while it still counts; once true it stays true. Safe from any
  // thread.
  virtual bool cancel_requested() { return false; }
  // A pause of the work for `milliseconds`, which a cancel that still counts ends at once:
  // whether it did. Once a cancel has been honoured, pauses are plain sleeps again, so that
  // the rollback after it waits for held files as after any fault.
  virtual bool pause(ProcessApi& process, std::uint32_t milliseconds) {
    process.sleep(milliseconds);
    return false;
  }
  // The work is over; what follows is the run's closing message, if any.
  virtual void end() {}
};

// One wait of the work, said from its first pause to its end (this object's).
class WaitNotice {
 public:
  explicit WaitNotice(RunProgress& progress) : progress_(progress) {}
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;
  ~WaitNotice() {
    if (said_) progress_.wait_over();
  }
  // Says what the work waits for: the first time, and again when that changed.
  void say(WaitingFor what) {
    if (said_ == what) return;
    if (said_) progress_.wait_over();
    progress_.waiting(what);
    said_ = std::move(what);
  }

 private:
  RunProgress& progress_;
  std::optional<WaitingFor> said_;
};

// The progress of a run that shows none.
inline RunProgress& no_run_progress() {
  static RunProgress nowhere;
  return nowhere;
}

}  // namespace tessaro

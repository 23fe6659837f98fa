#pragma once
// What the work of a run tells whoever shows its progress, and where it asks whether the
// user cancelled. Not a Windows area: without a progress window every report goes nowhere,
// nothing is ever cancelled and a pause is a plain sleep, so the work runs as it would.

#include <cstdint>
#include <string_view>

#include "system/process_api.h"

namespace tessaro {

class RunProgress {
 public:
  virtual ~RunProgress() = default;

  // The work begins: `line` says what it does ("Installing Tessaro 2.3.2"); ahead are `bytes`
  // to stage and `files` to swap in or remove.
  virtual void begin(std::string_view /*line*/, std::uint64_t /*bytes*/, std::uint64_t /*files*/) {}
  // Bytes written under staging names. Safe from any thread.
  virtual void bytes_staged(std::uint64_t /*bytes*/) {}
  // One file swapped in, or removed.
  virtual void file_done() {}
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

// The progress of a run that shows none.
inline RunProgress& no_run_progress() {
  static RunProgress nowhere;
  return nowhere;
}

}  // namespace tessaro

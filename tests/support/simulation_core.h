#pragma once
// What every simulated area of Windows shares: the record of calls and the faults
// that a test plants.
//
// A fallible call is one that can report an error code. Each one asks the core
// first (enter); the core answers with the code to fail with, or none to go ahead.
// Fallible calls are numbered from 1 across all areas, in the order they are made,
// so a test can sweep "fail call k" or "crash at call k" over a whole run.
//
// The core keeps the port's threading rule (system/windows_api.h): the thread that made it
// is the run's, and a call from any other thread must be one of the operations that the
// operation table lets any thread make; else the core ends the test program with a message.
// Its record is safe for calls from several threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "simulated_operation.h"

namespace tessaro::sim {

struct CallRecord {
  Operation operation;
  std::u16string subject;  // the path, key or name the call was about; may be empty
  bool fallible = false;
  std::optional<std::uint32_t> injected;  // the planted failure, if any
};

class SimulationCore {
 public:
  SimulationCore() = default;
  SimulationCore(const SimulationCore&) = delete;
  SimulationCore& operator=(const SimulationCore&) = delete;

  // Asks whether the fallible call about to run fails: the planted code, or none.
  // After a crash every call fails with crash_code and acts on nothing.
  std::optional<std::uint32_t> enter(Operation operation, std::u16string_view subject = {});
  // Records an infallible call (a close, a sleep, a message box...).
  void note(Operation operation, std::u16string_view subject = {});

  // The k-th fallible call (counted from 1) fails with code, and so do the next tries - 1 calls
  // of the same operation on the same subject: a fault that clears after that many tries.
  // Several calls can be planted; each call number fails once.
  void fail_call(std::size_t k, std::uint32_t code, std::size_t tries = 1);
  // Calls of operation whose subject equals subject, or ends with "\" + subject, fail with
  // code; times limits how many of them (none: all). An empty subject matches every call.
  void fail_operation(Operation operation, std::u16string subject, std::uint32_t code,
                      std::optional<std::size_t> times = std::nullopt);
  // The world stops before the k-th fallible call: it and everything after it fail and
  // change nothing. Unflushed file data is lost (see SimulatedFileSystem::lose_unflushed).
  void crash_at(std::size_t k);
  // The k-th fallible call throws the exception instead of answering, as the runtime does
  // when an allocation or a thread inside the call fails.
  void throw_at_call(std::size_t k, std::exception_ptr exception);
  void clear_faults();

  // The virtual clock, in milliseconds since the world began; only sleeps advance it.
  std::uint64_t now() const { return now_; }
  void advance(std::uint64_t milliseconds) { now_ += milliseconds; }

  bool crashed() const { return crashed_; }
  std::size_t fallible_calls() const { return fallible_calls_; }
  const std::vector<CallRecord>& calls() const { return calls_; }
  // The names of the operations of the recorded calls, in order.
  std::vector<std::string> operations() const;
  std::size_t count(Operation operation) const;

  static constexpr std::uint32_t crash_code = 1117;  // ERROR_IO_DEVICE

 private:
  struct Rule {
    Operation operation;
    std::u16string subject;
    std::uint32_t code;
    std::optional<std::size_t> remaining;
  };

  // Ends the program when a thread other than the run's makes a call it may not make.
  void check_thread(Operation operation) const;

  const std::thread::id run_thread_ = std::this_thread::get_id();
  std::mutex mutex_;  // held by each enter and note
  std::vector<CallRecord> calls_;
  std::vector<Rule> rules_;
  struct PlannedFault {
    std::size_t call;
    std::uint32_t code;
    std::size_t tries;
  };

  std::vector<PlannedFault> planned_;
  std::optional<std::size_t> crash_at_;
  std::optional<std::pair<std::size_t, std::exception_ptr>> throw_at_;
  std::size_t fallible_calls_ = 0;
  std::atomic<bool> crashed_ = false;
  std::atomic<std::uint64_t> now_ = 0;
};

}  // namespace tessaro::sim

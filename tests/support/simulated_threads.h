#pragma once
// Threads for a test: real threads of the runtime, as many processors as the test says, and a
// system that stops giving threads from the n-th one on, failing as std::thread's constructor
// does: without a thread to give (std::system_error) or without memory (std::bad_alloc).

#include <cstddef>
#include <optional>

#include "system/thread_api.h"

namespace tessaro::sim {

class SimulatedThreads final : public ThreadApi {
 public:
  // One processor: the setup stages on its calling thread alone, so the calls it makes come in
  // one order, run after run.
  explicit SimulatedThreads(unsigned processors = 1) : processors_(processors) {}

  enum class Failure { NoThread, NoMemory };
  // The n-th start (counted from 1) and every later one throw: std::system_error for NoThread,
  // std::bad_alloc for NoMemory.
  std::optional<std::size_t> fail_from;
  Failure failure = Failure::NoThread;

  std::thread start_thread(std::function<void()> work) override;
  unsigned processors() override { return processors_; }
  void set_processors(unsigned processors) { processors_ = processors; }

  // The starts asked for, failed ones included, and the threads started.
  std::size_t requested() const { return requested_; }
  std::size_t started() const { return started_; }

 private:
  unsigned processors_;
  std::size_t requested_ = 0;
  std::size_t started_ = 0;
};

}  // namespace tessaro::sim

#pragma once
// Starting threads: the one place where the setup asks the system for them.

#include <algorithm>
#include <functional>
#include <thread>

namespace tessaro {

class ThreadApi {
 public:
  virtual ~ThreadApi() = default;

  // A running thread that runs `work`. Throws std::system_error when the system cannot create
  // one, or std::bad_alloc when there is no memory for it, as std::thread's constructor does;
  // start_threads (files/calls_on_threads.h) is the one caller, and catches both.
  virtual std::thread start_thread(std::function<void()> work) = 0;
  // How many threads can run at once: the processors the system reports, at least 1.
  virtual unsigned processors() = 0;
};

// The threads of the C++ runtime.
inline ThreadApi& system_threads() {
  struct RuntimeThreads final : ThreadApi {
    std::thread start_thread(std::function<void()> work) override { return std::thread(std::move(work)); }
    unsigned processors() override { return std::max(std::thread::hardware_concurrency(), 1u); }
  };
  static RuntimeThreads threads;
  return threads;
}

}  // namespace tessaro

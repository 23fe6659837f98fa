#include "files/calls_on_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace tessaro {
namespace {

class SharedCalls {
 public:
  SharedCalls(std::size_t count, const std::function<void(std::size_t)>& call) : count_(count), call_(call) {}

  // Takes the next call until none is left or one has thrown.
  void work() {
    for (std::size_t i = next_++; i < count_; i = next_++) {
      try {
        call_(i);
      } catch (...) {
        const std::scoped_lock lock(mutex_);
        if (!thrown_) thrown_ = std::current_exception();
        next_ = count_;
      }
    }
  }

  void rethrow() const {
    if (thrown_) std::rethrow_exception(thrown_);
  }

 private:
  const std::size_t count_;
  const std::function<void(std::size_t)>& call_;
  std::atomic<std::size_t> next_ = 0;
  std::mutex mutex_;
  std::exception_ptr thrown_;
};

}  // namespace

std::vector<std::thread> start_threads(ThreadApi& threads, std::size_t count,
                                       const std::function<void(std::size_t)>& work) {
  std::vector<std::thread> started;
  try {
    // Reserved first: a push_back that had to grow the list and failed would destroy a running
    // thread, which terminates the process.
    started.reserve(count);
    for (std::size_t i = 0; i < count; ++i) started.push_back(threads.start_thread([work, i] { work(i); }));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {}
  return started;
}

void run_calls_on_threads(ThreadApi& threads, std::size_t count, const std::function<void(std::size_t)>& call) {
  SharedCalls shared(count, call);
  const std::size_t wanted = std::min<std::size_t>({threads.processors(), max_call_threads, count});
  const std::size_t helpers_wanted = wanted > 0 ? wanted - 1 : 0;
  std::vector<std::thread> helpers = start_threads(threads, helpers_wanted, [&shared](std::size_t) { shared.work(); });
  shared.work();
  for (std::thread& helper : helpers) helper.join();
  shared.rethrow();
}

void run_beside(ThreadApi& threads, const std::function<void()>& here, const std::function<void()>& beside) {
  std::vector<std::thread> helper =
      start_threads(threads, threads.processors() > 1 ? 1 : 0, [&beside](std::size_t) { beside(); });
  if (helper.empty()) beside();
  here();
  for (std::thread& thread : helper) thread.join();
}

}  // namespace tessaro

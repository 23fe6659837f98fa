#include "simulated_threads.h"

#include <new>
#include <system_error>

namespace tessaro::sim {

std::thread SimulatedThreads::start_thread(std::function<void()> work) {
  ++requested_;
  if (fail_from && requested_ >= *fail_from) {
    if (failure == Failure::NoMemory) throw std::bad_alloc();
    // What the runtime throws when the system has no thread to give (EAGAIN).
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  ++started_;
  return std::thread(std::move(work));
}

}  // namespace tessaro::sim

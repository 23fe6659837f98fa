#pragma once
// Independent calls of the same kind, made on several threads at once.
//
// Each file call waits for the system for a while, and most of that time is not spent on the
// processor: a hundred deletions made one after another take many times as long as the same
// deletions made by a few threads. Only the first attempts of such steps run there; what has to
// wait or ask the user (FileRetry's pauses) goes on afterwards on the run's own thread.

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "system/thread_api.h"

namespace tessaro {

// Starts up to `count` threads, the i-th running work(i), as many as the system gives: a thread
// that it cannot create (std::system_error) or that finds no memory, for itself or for the list
// (std::bad_alloc), ends the starting there, and the threads started share the work. Never
// throws; each thread has its own copy of `work`, and the caller joins every thread returned.
[[nodiscard]] std::vector<std::thread> start_threads(ThreadApi& threads, std::size_t count,
                                                     const std::function<void(std::size_t)>& work);

// The most threads, the calling one included, that share such calls.
inline constexpr unsigned max_call_threads = 7;

// Runs call(i) for every i below count, each on exactly one thread: the calling one and as many
// more as the processors allow (at most max_call_threads in all). A thread that the system cannot
// create (start_threads) leaves its share to the others. Returns once every call has ended. A call that throws
// ends the calls: once it has been caught the threads take no further one, and the first
// exception is rethrown here.
void run_calls_on_threads(ThreadApi& threads, std::size_t count, const std::function<void(std::size_t)>& call);

// Starts `beside` on a thread of its own and meanwhile runs `here` on the calling thread, when
// there is more than one processor and the system gives the thread; else runs `beside`, then
// `here`. Returns once both have ended. Neither may throw.
void run_beside(ThreadApi& threads, const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace tessaro

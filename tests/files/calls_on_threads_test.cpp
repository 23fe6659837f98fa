#include "files/calls_on_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "simulated_threads.h"

namespace tessaro {
namespace {

// Which thread made each call, and how often each call was made.
struct CallRecord {
  explicit CallRecord(std::size_t count) : made(count), thread_of(count) {}

  void make(std::size_t i) {
    ++made[i];
    const std::scoped_lock lock(mutex);
    thread_of[i] = std::this_thread::get_id();
    order.push_back(i);
  }
  std::set<std::thread::id> threads() const { return {thread_of.begin(), thread_of.end()}; }

  std::vector<std::atomic<int>> made;
  std::mutex mutex;
  std::vector<std::thread::id> thread_of;
  std::vector<std::size_t> order;
};

TEST(CallsOnThreads, EveryCallIsMadeOnceOnAtMostSevenThreads) {
  sim::SimulatedThreads sixteen_processors{16};
  CallRecord record(2000);
  run_calls_on_threads(sixteen_processors, record.made.size(), [&](std::size_t i) { record.make(i); });
  for (std::size_t i = 0; i < record.made.size(); ++i) EXPECT_EQ(record.made[i], 1) << i;
  EXPECT_EQ(sixteen_processors.started(), max_call_threads - 1);
  EXPECT_LE(record.threads().size(), max_call_threads);
}

TEST(CallsOnThreads, NoMoreThreadsThanCallsOrProcessors) {
  struct Case {
    unsigned processors;
    std::size_t calls;
    std::size_t started;
  };
  for (const Case c : {Case{4, 2, 1}, Case{4, 0, 0}, Case{3, 100, 2}, Case{1, 100, 0}}) {
    sim::SimulatedThreads threads{c.processors};
    CallRecord record(c.calls);
    run_calls_on_threads(threads, c.calls, [&](std::size_t i) { record.make(i); });
    EXPECT_EQ(threads.started(), c.started) << c.processors << " processors, " << c.calls << " calls";
    EXPECT_EQ(record.order.size(), c.calls);
  }
}

// With one processor, or when the system gives no thread (none at all, or no memory for one),
// the calling thread makes every call, in order.
TEST(CallsOnThreads, WithoutOtherThreadsTheCallerMakesThemInOrder) {
  sim::SimulatedThreads one_processor;
  sim::SimulatedThreads none_given{8};
  none_given.fail_from = 1;
  sim::SimulatedThreads no_memory{8};
  no_memory.fail_from = 1;
  no_memory.failure = sim::SimulatedThreads::Failure::NoMemory;
  for (sim::SimulatedThreads* threads : {&one_processor, &none_given, &no_memory}) {
    CallRecord record(50);
    run_calls_on_threads(*threads, record.made.size(), [&](std::size_t i) { record.make(i); });
    std::vector<std::size_t> in_order(50);
    for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
    EXPECT_EQ(record.order, in_order);
    EXPECT_EQ(record.threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  }
  EXPECT_EQ(none_given.requested(), 1u);
  EXPECT_EQ(no_memory.requested(), 1u);
}

// A start refused part of the way, for either reason, leaves the calls to the threads started.
TEST(CallsOnThreads, ThreadsRefusedOnTheWayLeaveTheirShareToTheOthers) {
  using Failure = sim::SimulatedThreads::Failure;
  for (const Failure failure : {Failure::NoThread, Failure::NoMemory}) {
    sim::SimulatedThreads threads{16};
    threads.fail_from = 3;
    threads.failure = failure;
    CallRecord record(500);
    run_calls_on_threads(threads, record.made.size(), [&](std::size_t i) { record.make(i); });
    for (std::size_t i = 0; i < record.made.size(); ++i) EXPECT_EQ(record.made[i], 1) << i;
    EXPECT_EQ(threads.requested(), 3u);
    EXPECT_EQ(threads.started(), 2u);
    EXPECT_LE(record.threads().size(), 3u);
  }
}

TEST(StartThreads, ReturnsTheThreadsStartedUntilTheFirstRefusal) {
  using Failure = sim::SimulatedThreads::Failure;
  for (const Failure failure : {Failure::NoThread, Failure::NoMemory}) {
    sim::SimulatedThreads threads{16};
    threads.fail_from = 4;
    threads.failure = failure;
    std::vector<std::atomic<int>> ran(6);
    std::vector<std::thread> started = start_threads(threads, ran.size(), [&](std::size_t i) { ++ran[i]; });
    ASSERT_EQ(started.size(), 3u);
    for (std::thread& thread : started) thread.join();
    EXPECT_EQ(threads.requested(), 4u);
    for (std::size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], i < 3 ? 1 : 0) << i;
  }
}

// With more than one processor the work beside runs on a thread of its own while the caller
// does its own, and both are over on return; otherwise, or when the system gives no thread, the
// caller does the work beside first, then its own.
TEST(RunBeside, TheOtherWorkRunsOnAThreadOfItsOwnWhenThereIsOne) {
  struct Case {
    unsigned processors;
    std::optional<std::size_t> fail_from;
    bool beside_on_its_own;
  };
  for (const Case c : {Case{2, std::nullopt, true}, Case{1, std::nullopt, false}, Case{8, 1, false}}) {
    sim::SimulatedThreads threads{c.processors};
    threads.fail_from = c.fail_from;
    CallRecord record(2);
    run_beside(
        threads, [&] { record.make(0); }, [&] { record.make(1); });
    EXPECT_EQ(record.made[0], 1);
    EXPECT_EQ(record.made[1], 1);
    EXPECT_EQ(record.thread_of[0], std::this_thread::get_id());
    EXPECT_EQ(record.thread_of[1] != std::this_thread::get_id(), c.beside_on_its_own) << c.processors;
    if (!c.beside_on_its_own) {
      EXPECT_EQ(record.order, (std::vector<std::size_t>{1, 0}));
    }
  }
}

// A call that throws (on any thread) ends the calls, and the exception reaches the caller once
// every thread has ended. On one thread no call after it is made; on several, the calls that
// other threads took meanwhile may still run.
TEST(CallsOnThreads, AThrowingCallStopsTheOthersAndIsRethrown) {
  for (const unsigned processors : {1u, 4u}) {
    sim::SimulatedThreads threads{processors};
    std::atomic<std::size_t> made = 0;
    EXPECT_THROW(run_calls_on_threads(threads, 100,
                                      [&](std::size_t i) {
                                        ++made;
                                        if (i == 10) throw std::runtime_error("call 10");
                                      }),
                 std::runtime_error);
    if (processors == 1) {
      EXPECT_EQ(made, 11u);
    }
  }
}

}  // namespace
}  // namespace tessaro

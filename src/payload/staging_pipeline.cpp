#include "payload/staging_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "files/calls_on_threads.h"
#include "payload/inflate_segments.h"
#include "payload/segment_table.h"
#include "system/result.h"

namespace tessaro {
namespace {

constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

// How an entry inflates, decided before any thread starts.
struct EntryWork {
  const PayloadEntry* entry = nullptr;
  std::vector<SegmentJob> segments;  // empty: it inflates as one stream
  bool bad_table = false;            // a table for its size that does not fit the stream: damaged
  std::size_t first_ring = 0;        // how many segments the entries before it have
};

EntryWork work_of(const PayloadEntry& entry) {
  EntryWork work{&entry};
  const auto segmented = read_segment_table(entry.stored);
  if (!segmented || segmented->table.content_size != entry.size) return work;
  if (auto jobs = segment_jobs(*segmented)) {
    work.segments = std::move(*jobs);
  } else {
    work.bad_table = true;
  }
  return work;
}

// What one thread stages with, made on the calling thread before any thread starts, so that a
// thread never allocates what its work needs.
struct Worker {
  explicit Worker(ZlibMemory memory) : inflater(memory) {}
  ZlibInflater inflater;
  std::unique_ptr<std::byte[]> piece;  // inflate_piece_size bytes
};

// How staging one entry ended: done, failed for a reason, or given up without one because an
// earlier entry failed meanwhile.
struct EntryOutcome {
  bool given_up = false;
  std::optional<ContentError> failure;
};

EntryOutcome failed(ContentError reason) { return {.failure = std::move(reason)}; }

std::unique_ptr<std::byte[]> try_allocate(std::size_t size) {
  return std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[size]);
}

// The work in payload order: each entry's own job (which opens, writes and finishes its
// output), then its segments. Jobs are taken strictly in this order, so when a job has been
// taken, every job before it has been too.
//
// A segment lives in a slot from the moment it is taken until its entry's job has written it:
// the segments of all entries are numbered in one sequence (their ring number) and segment r
// takes slot r % slots once the segment before it there has been written.
//
// Every change of the shared state is made under the mutex and notified while it is held, and
// every wait rechecks its condition under the mutex: no wake-up can be lost. Each thread leaves
// once no job is left that the outcome needs; a job taken always ends (a segment inflates
// within its bounds, an entry's job stops waiting as soon as an earlier entry has failed), so
// the joins always return.
class Pipeline {
 public:
  Pipeline(std::span<const PayloadEntry> entries, const OpenOutput& open) : open_(open) {
    std::size_t rings = 0;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      EntryWork work = work_of(entries[e]);
      work.first_ring = rings;
      rings += work.segments.size();
      jobs_.push_back({e, none});
      for (std::size_t s = 0; s < work.segments.size(); ++s) {
        jobs_.push_back({e, s});
        longest_segment_ = std::max(longest_segment_, work.segments[s].length);
      }
      entries_.push_back(std::move(work));
    }
    segment_count_ = rings;
    failures_.resize(entries.size());
    first_failure_ = entries.size();
  }

  Result<void, ContentError> run(ThreadApi& threads, ZlibMemory memory) {
    const SegmentPlan layout = staging_layout(longest_segment_, segment_count_, jobs_.size(), threads.processors());
    // Fewer buffers or threads than that only make the staging slower; none at all is out
    // of memory.
    for (std::size_t k = 0; k < layout.slots; ++k) {
      auto buffer = try_allocate(longest_segment_);
      if (!buffer) break;
      slots_.push_back(Slot{std::move(buffer)});
    }
    if (segment_count_ > 0 && slots_.empty()) return std::unexpected(out_of_memory());
    std::vector<std::unique_ptr<Worker>> workers;
    try {
      workers.reserve(layout.threads);  // so that the push_backs below never allocate
    } catch (const std::bad_alloc&) {
      return std::unexpected(out_of_memory());
    }
    for (std::size_t t = 0; t < layout.threads; ++t) {
      std::unique_ptr<Worker> worker(new (std::nothrow) Worker(memory));
      if (!worker && t == 0) return std::unexpected(out_of_memory());
      if (!worker) break;
      worker->piece = try_allocate(inflate_piece_size);
      if (!worker->piece && t == 0) return std::unexpected(out_of_memory());
      const bool inflater_ready = worker->inflater.take_window();
      // A thread whose inflater has no memory would fail the entries it takes; the calling
      // thread's reports that itself, as its first entry's outcome.
      if (t > 0 && (!worker->piece || !inflater_ready)) break;
      workers.push_back(std::move(worker));
    }

    // A thread the system cannot create is not needed: the threads made share the work, and
    // with none the calling thread does it alone.
    std::vector<std::thread> helpers =
        start_threads(threads, workers.size() - 1, [&](std::size_t t) { work(*workers[t + 1]); });
    work(*workers.front());
    for (std::thread& helper : helpers) helper.join();

    if (first_failure_ < entries_.size()) return std::unexpected(std::move(*failures_[first_failure_]));
    return {};
  }

 private:
  struct Job {
    std::size_t entry;
    std::size_t segment;  // none: the entry's own job
  };
  struct Slot {
    std::unique_ptr<std::byte[]> buffer;
    std::size_t ring = none;            // the segment it holds
    std::optional<SegmentCheck> check;  // set once that segment is inflated
  };

  // --- under the mutex ---

  std::size_t ring_of(const Job& job) const { return entries_[job.entry].first_ring + job.segment; }
  Slot& slot_of(std::size_t ring) { return slots_[ring % slots_.size()]; }

  // The jobs of the entries after a failed one cannot change the outcome.
  bool nothing_to_take() const { return next_ == jobs_.size() || jobs_[next_].entry >= first_failure_; }
  bool head_takeable() {
    const Job& job = jobs_[next_];
    return job.segment == none || slot_of(ring_of(job)).ring == none;
  }
  Job take_head() {
    const Job job = jobs_[next_++];
    if (job.segment != none) {
      Slot& slot = slot_of(ring_of(job));
      slot.ring = ring_of(job);
      slot.check.reset();
    }
    changed_.notify_all();
    return job;
  }

  // --- the threads ---

  void work(Worker& worker) {
    for (;;) {
      Job job{};
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return nothing_to_take() || head_takeable(); });
        if (nothing_to_take()) return;
        job = take_head();
      }
      if (job.segment == none) {
        stage(job.entry, worker);
      } else {
        inflate_taken(job, worker);
      }
    }
  }

  void inflate_taken(const Job& job, Worker& worker) {
    const std::size_t ring = ring_of(job);
    // The slot is this thread's until its check is set; its buffer never changes.
    Slot& slot = slots_[ring % slots_.size()];
    const SegmentCheck check =
        inflate_segment(worker.inflater, entries_[job.entry].segments[job.segment], slot.buffer.get());
    const std::lock_guard lock(mutex_);
    slot.check = check;
    changed_.notify_all();
  }

  void stage(std::size_t e, Worker& worker) {
    EntryOutcome outcome;
    // An allocation refused on this thread (a path, a message) fails this entry; an exception
    // must not end a thread of ours. The slots it held are then only waited for by entries
    // after it, which its failure makes unneeded.
    try {
      outcome = staged(e, worker);
    } catch (const std::bad_alloc&) {
      outcome = failed(out_of_memory());
    }
    if (!outcome.failure) return;
    const std::lock_guard lock(mutex_);
    failures_[e] = std::move(*outcome.failure);
    first_failure_ = std::min(first_failure_, e);
    changed_.notify_all();
  }

  // The entry's outcome with its output closed.
  EntryOutcome staged(std::size_t e, Worker& worker) {
    const EntryWork& work = entries_[e];
    auto output = open_(*work.entry);
    std::optional<IoError> io_failure;
    if (!output) io_failure = std::move(output.error());
    const ContentSink write = [&](std::span<const std::byte> piece) {
      if (io_failure) return;
      if (auto written = (*output)->write(piece); !written) io_failure = std::move(written.error());
    };
    EntryOutcome inflated;
    if (!work.segments.empty()) {
      inflated = write_segments(e, worker, write);
    } else if (work.bad_table) {
      inflated = failed(BadPayload::damaged());
    } else if (auto done = inflate_entry(worker.inflater, {worker.piece.get(), inflate_piece_size}, *work.entry, write);
               !done) {
      inflated = failed(std::move(done.error()));
    }
    if (inflated.given_up || inflated.failure) return inflated;
    if (io_failure) return failed(std::move(*io_failure));
    if (auto finished = (*output)->finish(); !finished) return failed(std::move(finished.error()));
    return {};
  }

  // Hands the entry's segments to `write` in order, each once verified; a segment that no
  // thread has taken yet is inflated here.
  EntryOutcome write_segments(std::size_t e, Worker& worker, const ContentSink& write) {
    const EntryWork& work = entries_[e];
    for (std::size_t s = 0; s < work.segments.size(); ++s) {
      const std::size_t ring = work.first_ring + s;
      Slot& slot = slots_[ring % slots_.size()];
      std::optional<SegmentCheck> check;
      {
        std::unique_lock lock(mutex_);
        const auto is_head = [&] {
          return next_ < jobs_.size() && jobs_[next_].entry == e && jobs_[next_].segment == s;
        };
        changed_.wait(lock, [&] {
          return first_failure_ < e || (slot.ring == ring && slot.check) || (is_head() && slot.ring == none);
        });
        if (first_failure_ < e) return {.given_up = true};
        if (slot.ring == ring) {
          check = slot.check;
        } else {
          take_head();
        }
      }
      if (!check) check = inflate_segment(worker.inflater, work.segments[s], slot.buffer.get());
      if (*check == SegmentCheck::Sound) write(std::span<const std::byte>(slot.buffer.get(), work.segments[s].length));
      {
        const std::lock_guard lock(mutex_);
        slot.ring = none;
        slot.check.reset();
        changed_.notify_all();
      }
      if (*check == SegmentCheck::Damaged) return failed(BadPayload::damaged());
      if (*check == SegmentCheck::OutOfMemory) return failed(out_of_memory());
    }
    return {};
  }

  const OpenOutput& open_;
  std::vector<EntryWork> entries_;
  std::vector<Job> jobs_;
  std::size_t longest_segment_ = 0;
  std::size_t segment_count_ = 0;
  std::vector<Slot> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;  // the next job to take
  std::vector<std::optional<ContentError>> failures_;
  std::size_t first_failure_ = 0;  // the first entry known to have failed; the count when none
};

class SinkOutput final : public EntryOutput {
 public:
  explicit SinkOutput(const ContentSink& sink) : sink_(sink) {}
  Result<void, IoError> write(std::span<const std::byte> piece) override {
    sink_(piece);
    return {};
  }
  Result<void, IoError> finish() override { return {}; }

 private:
  const ContentSink& sink_;
};

}  // namespace

Result<void, ContentError> stage_entries(std::span<const PayloadEntry> entries, const OpenOutput& open,
                                         ThreadApi& threads, ZlibMemory memory) {
  Pipeline pipeline(entries, open);
  return pipeline.run(threads, memory);
}

Result<void, ContentError> inflate_content(const PayloadEntry& entry, const ContentSink& sink, ThreadApi& threads,
                                           ZlibMemory memory) {
  const OpenOutput open = [&](const PayloadEntry&) -> Result<std::unique_ptr<EntryOutput>, IoError> {
    return std::make_unique<SinkOutput>(sink);
  };
  return stage_entries(std::span(&entry, 1), open, threads, memory);
}

}  // namespace tessaro

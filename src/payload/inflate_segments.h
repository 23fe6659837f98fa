#pragma once
// The segments of an entry whose stored bytes carry a segment table: each one inflates on its
// own, on whichever thread takes it, and is checked before anything of it is handed on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "payload/segment_table.h"
#include "payload/zlib_inflater.h"

namespace tessaro {

// The longest segment the setup holds in one buffer, what all its buffers together may take,
// and the most threads that stage at once, the calling thread among them: memory stays within
// these whatever the payload. Each thread costs about 1 MiB under Wine (its stacks, its share
// of the loader's and the C runtime's memory); at 1 MiB segments six threads inflate about as
// fast as one writes, and the two buffers more than inflating threads let them go on while it
// catches up.
inline constexpr std::uint64_t max_segment_size = 4 * 1024 * 1024;
inline constexpr std::uint64_t segment_memory_budget = 8 * 1024 * 1024;
inline constexpr std::uint64_t max_staging_threads = 7;

// How many segments may be held at once (each in a buffer the size of the longest segment) and
// how many threads stage, the calling thread counted.
struct SegmentPlan {
  std::size_t slots = 1;
  std::size_t threads = 1;
};

// For `jobs` pieces of work, `segments` of them segments whose longest is `longest` bytes (none:
// no buffer at all): the buffers within the budget, no more threads than cores, jobs or
// max_staging_threads, and while segments are held, at most one thread more than buffers (it
// writes while the others fill them).
SegmentPlan staging_layout(std::uint64_t longest, std::size_t segments, std::size_t jobs, unsigned cores);

// The layout for an entry with this table alone: its segments and the job that writes them.
SegmentPlan plan_segments(const SegmentTable& table, unsigned cores);

// One segment to inflate: its stored bytes, its content length and Adler-32, and for the last
// one the trailer that must follow the end of the stream.
struct SegmentJob {
  std::span<const std::byte> input;
  std::size_t length = 0;
  std::uint32_t adler = 0;
  std::optional<std::uint32_t> trailer;
};

// The segments as jobs, or none when the table does not fit the stream: the zlib header must be
// sound, the first segment start right after it and at the content's start, every next one
// further on in both, and none be empty or longer than max_segment_size. The caller has checked
// that the table's content size is the entry's size.
std::optional<std::vector<SegmentJob>> segment_jobs(const SegmentedStream& segmented);

enum class SegmentCheck { Sound, Damaged, OutOfMemory };

// Inflates one segment into `out`, which has room for exactly its length, and checks it: it
// inflates as raw DEFLATE data from its start exactly to the next segment's start, ending there
// on a block boundary (the last one at the end of the stream, followed by the trailer, the
// Adler-32 of the whole content), to exactly its length and its Adler-32.
SegmentCheck inflate_segment(ZlibInflater& inflater, const SegmentJob& job, std::byte* out);

}  // namespace tessaro

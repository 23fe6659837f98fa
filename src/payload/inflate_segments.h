#pragma once
// Inflating an entry whose stored bytes carry a segment table: its segments inflate on several
// threads while the calling thread hands the finished ones on in order.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "errors/errors.h"
#include "payload/inflate_entry.h"
#include "payload/payload.h"
#include "payload/segment_table.h"

namespace tessaro {

// The longest segment the setup holds in one buffer, what all its buffers together may take,
// and the most threads that inflate them: memory stays within these whatever the entry's
// size. Each thread costs about 1 MiB under Wine (its stacks, its share of the loader's and
// the C runtime's memory); at 1 MiB segments six threads inflate about as fast as the one
// writer writes, and the two buffers more than threads let them go on while it catches up.
inline constexpr std::uint64_t max_segment_size = 4 * 1024 * 1024;
inline constexpr std::uint64_t segment_memory_budget = 8 * 1024 * 1024;
inline constexpr std::uint64_t max_segment_threads = 6;

// How many segments may be held at once (each in a buffer the size of the table's longest
// segment) and how many threads inflate them.
struct SegmentPlan {
  std::size_t slots = 1;
  std::size_t threads = 1;
};

// Within the budget, no more threads than cores, slots or max_segment_threads, and nothing beyond
// the segment count.
SegmentPlan plan_segments(const SegmentTable& table, unsigned cores);

// The number of cores the system reports, at least 1.
unsigned available_cores();

// Inflates the segments on the threads of plan_segments for `cores`, which only compute over the stored bytes, and
// hands each one to `sink` on the calling thread, in order, once it is verified: it inflates as
// raw DEFLATE data from its start exactly to the next segment's start, ending there on a block
// boundary (the last one at the end of the stream, followed by the trailer), to exactly its
// length and its Adler-32; the trailer is the Adler-32 of the whole content. Any mismatch, a
// table that does not fit the stream included, is Damaged, and the sink has then seen only
// segments that were verified. The caller has checked that the table's content size is the
// entry's size.
std::expected<void, BadPayload> inflate_segments(const SegmentedStream& segmented, const ContentSink& sink,
                                                 unsigned cores);

// An entry's content, by its segments when its stored bytes end in a segment table for its
// declared size, else as one stream (inflate_entry), which also decides any size mismatch.
std::expected<void, BadPayload> inflate_content(const PayloadEntry& entry, const ContentSink& sink);

}  // namespace tessaro

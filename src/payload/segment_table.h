#pragma once
// The segment table of a large entry: where each independently inflatable piece of its zlib
// stream begins, in the stored bytes and in the content, and the Adler-32 of its content.
//
// The packer compresses a large entry with a full flush (a dictionary reset on a byte boundary)
// after every segment of content, so each segment inflates on its own as raw DEFLATE data while
// the whole is still one zlib stream that any reader inflates unchanged. The table follows the
// stream inside the entry's stored bytes, where a reader of the stream ignores it:
//
//   per segment:  8 bytes start in the stored bytes, 8 bytes start in the content,
//                 4 bytes Adler-32 of the segment's content
//   then:         8 bytes content size, 4 bytes segment count, the 8 bytes "TSSARSEG"
//
// all little-endian. The table is read from the end of the stored bytes back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessaro {

inline constexpr std::string_view segment_table_magic = "TSSARSEG";

struct Segment {
  std::uint64_t stored_start = 0;
  std::uint64_t content_start = 0;
  std::uint32_t adler = 0;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct SegmentTable {
  std::uint64_t content_size = 0;
  std::vector<Segment> segments;
  friend bool operator==(const SegmentTable&, const SegmentTable&) = default;
};

// Stored bytes split into the zlib stream and the table that follows it.
struct SegmentedStream {
  std::span<const std::byte> stream;
  SegmentTable table;
};

// The table at the end of `stored`, if the stored bytes end in a well-formed one with at least
// one segment. Only the form is tested: whether the segments fit the stream is found out when
// they are inflated.
std::optional<SegmentedStream> read_segment_table(std::span<const std::byte> stored);

// The content length of segment k: up to the next segment's start, for the last one up to the
// content size; 0 where the table does not run forward.
std::uint64_t segment_length(const SegmentTable& table, std::size_t k);

// Appends the table's bytes, in the form read_segment_table reads.
void append_segment_table(std::vector<std::byte>& out, const SegmentTable& table);

}  // namespace tessaro

#pragma once
// The stored bytes of an entry: its content as one zlib stream at the best level, a large one
// in segments that inflate independently, followed by their table.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tessaro::pack {

// Content per segment, and the size above which an entry is segmented. A full flush costs the
// stream its dictionary: at 1 MiB segments the benchmark's program grows by 0.17 %.
inline constexpr std::size_t segment_size = 1024 * 1024;
inline constexpr std::size_t segmenting_threshold = 4 * segment_size;

// Unsegmented up to the threshold, else in segments of segment_size. None when zlib fails.
std::optional<std::vector<std::byte>> compress_entry(std::span<const std::byte> content);

// The content as one zlib stream with a full flush after every `segment` bytes of it (the last
// segment may be shorter), then the segment table. None when zlib fails.
std::optional<std::vector<std::byte>> compress_segmented(std::span<const std::byte> content, std::size_t segment);

}  // namespace tessaro::pack

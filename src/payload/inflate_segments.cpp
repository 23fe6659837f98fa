#include "payload/inflate_segments.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace tessaro {
namespace {

constexpr std::size_t zlib_header_size = 2;
constexpr std::size_t trailer_size = 4;

std::uint8_t byte_at(std::span<const std::byte> bytes, std::size_t index) {
  return std::to_integer<std::uint8_t>(bytes[index]);
}

// RFC 1950: DEFLATE with a window of at most 32 KiB, no preset dictionary, header check.
bool is_zlib_header(std::span<const std::byte> stream) {
  if (stream.size() < zlib_header_size) return false;
  const unsigned cmf = byte_at(stream, 0);
  const unsigned flg = byte_at(stream, 1);
  return (cmf & 0x0F) == Z_DEFLATED && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

std::uint32_t big_endian_32(const Bytef* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// What zlib reports in data_type when it stopped between two blocks on a byte boundary, outside
// the final block: exactly where a full flush leaves the stream.
constexpr int at_block_boundary = 128;

}  // namespace

SegmentPlan staging_layout(std::uint64_t longest, std::size_t segments, std::size_t jobs, unsigned cores) {
  const std::uint64_t work = std::max<std::size_t>(jobs, 1);
  std::uint64_t threads = std::clamp<std::uint64_t>(std::min<std::uint64_t>(cores, max_staging_threads), 1, work);
  std::uint64_t slots = 0;
  if (segments > 0) {
    slots = std::clamp<std::uint64_t>(segment_memory_budget / std::max<std::uint64_t>(longest, 1), 1, segments);
    threads = std::min(threads, slots + 1);
  }
  return {static_cast<std::size_t>(slots), static_cast<std::size_t>(threads)};
}

SegmentPlan plan_segments(const SegmentTable& table, unsigned cores) {
  std::uint64_t longest = 1;
  for (std::size_t k = 0; k < table.segments.size(); ++k) longest = std::max(longest, segment_length(table, k));
  const std::size_t count = std::max<std::size_t>(table.segments.size(), 1);
  return staging_layout(longest, count, count + 1, cores);
}

std::optional<std::vector<SegmentJob>> segment_jobs(const SegmentedStream& segmented) {
  const auto& segments = segmented.table.segments;
  const auto stream = segmented.stream;
  if (!is_zlib_header(stream) || segments.front().stored_start != zlib_header_size ||
      segments.front().content_start != 0) {
    return std::nullopt;
  }
  std::vector<SegmentJob> jobs;
  uLong combined = adler32(0, nullptr, 0);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& segment = segments[k];
    const bool last = k + 1 == segments.size();
    const std::uint64_t stored_end = last ? stream.size() : segments[k + 1].stored_start;
    const std::uint64_t length = segment_length(segmented.table, k);
    if (stored_end <= segment.stored_start || stored_end > stream.size() || length == 0 || length > max_segment_size) {
      return std::nullopt;
    }
    combined = adler32_combine(combined, segment.adler, static_cast<z_off_t>(length));
    jobs.push_back({stream.subspan(static_cast<std::size_t>(segment.stored_start),
                                   static_cast<std::size_t>(stored_end - segment.stored_start)),
                    static_cast<std::size_t>(length), segment.adler, std::nullopt});
  }
  jobs.back().trailer = static_cast<std::uint32_t>(combined);
  return jobs;
}

SegmentCheck inflate_segment(ZlibInflater& inflater, const SegmentJob& job, std::byte* out) {
  if (inflater.init_status() == Z_MEM_ERROR) return SegmentCheck::OutOfMemory;
  if (job.input.size() > std::numeric_limits<uInt>::max() || !inflater.reset(-MAX_WBITS)) return SegmentCheck::Damaged;
  z_stream& stream = inflater.stream();
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(job.input.data()));
  stream.avail_in = static_cast<uInt>(job.input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(job.length);
  int status = Z_OK;
  do {
    status = inflate(&stream, Z_NO_FLUSH);
  } while (status == Z_OK && stream.avail_in > 0 && stream.avail_out > 0);
  if (status == Z_MEM_ERROR) return SegmentCheck::OutOfMemory;
  if (stream.avail_out != 0) return SegmentCheck::Damaged;  // it ended early, or its data are damaged

  const bool ends_right =
      job.trailer
          ? status == Z_STREAM_END && stream.avail_in >= trailer_size && big_endian_32(stream.next_in) == *job.trailer
          : (status == Z_OK || status == Z_BUF_ERROR) && stream.avail_in == 0 && stream.data_type == at_block_boundary;
  const bool sound = ends_right && adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out),
                                           static_cast<uInt>(job.length)) == job.adler;
  return sound ? SegmentCheck::Sound : SegmentCheck::Damaged;
}

}  // namespace tessaro

#include "payload/inflate_segments.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "payload/zlib_inflater.h"

namespace tessaro {
namespace {

constexpr std::size_t zlib_header_size = 2;
constexpr std::size_t trailer_size = 4;

// One segment to inflate: its stored bytes, its content length and Adler-32, and for the last
// one the trailer that must follow the end of the stream.
struct SegmentJob {
  std::span<const std::byte> input;
  std::size_t length = 0;
  std::uint32_t adler = 0;
  std::optional<std::uint32_t> trailer;
};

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

// The segments as jobs, or none when the table does not fit the stream: the first segment must
// start right after the zlib header and at the content's start, every next one further on in
// both, and none be empty or longer than a buffer may hold.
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

std::uint32_t big_endian_32(const Bytef* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// What zlib reports in data_type when it stopped between two blocks on a byte boundary, outside
// the final block: exactly where a full flush leaves the stream.
constexpr int at_block_boundary = 128;

// Inflates one segment into `out`, which has room for exactly its length, and checks it.
bool inflate_segment(ZlibInflater& inflater, const SegmentJob& job, std::byte* out) {
  if (job.input.size() > std::numeric_limits<uInt>::max()) return false;
  z_stream& stream = inflater.stream();
  if (inflateReset(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(job.input.data()));
  stream.avail_in = static_cast<uInt>(job.input.size());
  stream.next_out = reinterpret_cast<Bytef*>(out);
  stream.avail_out = static_cast<uInt>(job.length);
  int status = Z_OK;
  do {
    status = inflate(&stream, Z_NO_FLUSH);
  } while (status == Z_OK && stream.avail_in > 0 && stream.avail_out > 0);
  if (stream.avail_out != 0) return false;  // it ended early, or its data are damaged

  const bool ends_right =
      job.trailer ? status == Z_STREAM_END && stream.avail_in >= trailer_size && big_endian_32(stream.next_in) == *job.trailer
                  : (status == Z_OK || status == Z_BUF_ERROR) && stream.avail_in == 0 &&
                        stream.data_type == at_block_boundary;
  return ends_right && adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out),
                               static_cast<uInt>(job.length)) == job.adler;
}

// The segments in flight: each slot holds one segment from the moment a thread takes it until
// the calling thread has handed it on. Segment i lives in slot i % slots, so a thread may take
// segment i only when segment i - slots has been handed on.
class SegmentPipeline {
 public:
  SegmentPipeline(std::span<const SegmentJob> jobs, std::size_t slots)
      : jobs_(jobs), slots_(slots), buffer_size_(std::ranges::max(jobs, {}, &SegmentJob::length).length) {}

  // Hands every segment to the sink in order; false at the first one that fails its checks.
  bool run(const ContentSink& sink, std::size_t threads) {
    // Declared here, so they are stopped and joined before anything they use goes away.
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t) workers.emplace_back([this](std::stop_token stop) { work(stop); });
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      Slot& slot = slots_[i % slots_.size()];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.segment == i && slot.sound.has_value(); });
        if (!*slot.sound) return false;
      }
      sink(std::span<const std::byte>(slot.buffer.get(), jobs_[i].length));
      {
        const std::lock_guard lock(mutex_);
        slot.segment = no_segment;
        slot.sound.reset();
        handed_on_ = i + 1;
      }
      changed_.notify_all();
    }
    return true;
  }

 private:
  static constexpr std::size_t no_segment = std::numeric_limits<std::size_t>::max();

  struct Slot {
    std::unique_ptr<std::byte[]> buffer;
    std::size_t segment = no_segment;
    std::optional<bool> sound;  // set once the segment is inflated: whether it passed its checks
  };

  void work(std::stop_token stop) {
    ZlibInflater inflater(-MAX_WBITS);
    for (;;) {
      std::size_t index = 0;
      Slot* slot = nullptr;
      {
        std::unique_lock lock(mutex_);
        const bool takeable = changed_.wait(lock, stop, [&] {
          return next_ == jobs_.size() || next_ < handed_on_ + slots_.size();
        });
        // A stop may come with a segment takeable: the outcome is decided, nothing more is needed.
        if (!takeable || stop.stop_requested() || next_ == jobs_.size()) return;
        index = next_++;
        slot = &slots_[index % slots_.size()];
        slot->segment = index;
      }
      // The slot is this thread's until its outcome is set.
      if (!slot->buffer) slot->buffer = std::make_unique_for_overwrite<std::byte[]>(buffer_size_);
      const bool sound = inflater.initialised() && inflate_segment(inflater, jobs_[index], slot->buffer.get());
      {
        const std::lock_guard lock(mutex_);
        slot->sound = sound;
      }
      changed_.notify_all();
    }
  }

  std::span<const SegmentJob> jobs_;
  std::vector<Slot> slots_;
  std::size_t buffer_size_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::size_t next_ = 0;       // the next segment a thread takes
  std::size_t handed_on_ = 0;  // the segments before it have been handed to the sink
};

}  // namespace

SegmentPlan plan_segments(const SegmentTable& table, unsigned cores) {
  std::uint64_t longest = 1;
  for (std::size_t k = 0; k < table.segments.size(); ++k) longest = std::max(longest, segment_length(table, k));
  const std::uint64_t count = std::max<std::size_t>(table.segments.size(), 1);
  const std::uint64_t slots = std::clamp<std::uint64_t>(segment_memory_budget / longest, 1, count);
  const std::uint64_t threads =
      std::clamp<std::uint64_t>(std::min<std::uint64_t>({cores, slots, max_segment_threads}), 1, count);
  return {static_cast<std::size_t>(slots), static_cast<std::size_t>(threads)};
}

unsigned available_cores() { return std::max(std::thread::hardware_concurrency(), 1u); }

std::expected<void, BadPayload> inflate_segments(const SegmentedStream& segmented, const ContentSink& sink,
                                                 unsigned cores) {
  const auto jobs = segment_jobs(segmented);
  if (!jobs) return std::unexpected(BadPayload::damaged());
  // Every segment now fits a buffer, so the plan keeps the buffers within the budget.
  const SegmentPlan plan = plan_segments(segmented.table, cores);
  SegmentPipeline pipeline(*jobs, plan.slots);
  if (!pipeline.run(sink, plan.threads)) return std::unexpected(BadPayload::damaged());
  return {};
}

std::expected<void, BadPayload> inflate_content(const PayloadEntry& entry, const ContentSink& sink) {
  const auto segmented = read_segment_table(entry.stored);
  if (!segmented || segmented->table.content_size != entry.size) return inflate_entry(entry, sink);
  return inflate_segments(*segmented, sink, available_cores());
}

}  // namespace tessaro

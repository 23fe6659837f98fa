#include "compress_entry.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "payload/segment_table.h"

namespace tessaro::pack {
namespace {

// Output is taken from zlib in parts of this size.
constexpr std::size_t output_part = 256 * 1024;
// The stream's first segment starts after the two header bytes that the first deflate writes.
constexpr std::uint64_t zlib_header_size = 2;

class Deflater {
 public:
  Deflater() { initialised_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK; }
  ~Deflater() {
    if (initialised_) deflateEnd(&stream_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  bool initialised() const { return initialised_; }

  // Compresses `input` and appends what zlib gives for it with `flush`: with Z_FULL_FLUSH the
  // output then ends on a byte boundary with the dictionary reset, with Z_FINISH the stream ends.
  bool compress(std::span<const std::byte> input, int flush, std::vector<std::byte>& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    do {
      const std::size_t used = out.size();
      out.resize(used + output_part);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      stream_.avail_out = static_cast<uInt>(output_part);
      status = deflate(&stream_, flush);
      out.resize(used + output_part - stream_.avail_out);
      if (status == Z_STREAM_ERROR) return false;
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    return true;
  }

 private:
  z_stream stream_{};
  bool initialised_ = false;
};

std::optional<std::vector<std::byte>> compress_whole(std::span<const std::byte> content) {
  uLongf length = compressBound(static_cast<uLong>(content.size()));
  std::vector<std::byte> stream(length);
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(content.data()),
                static_cast<uLong>(content.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  stream.resize(length);
  return stream;
}

}  // namespace

std::optional<std::vector<std::byte>> compress_segmented(std::span<const std::byte> content, std::size_t segment) {
  // An empty content has no segment to record.
  if (content.empty()) return compress_whole(content);
  Deflater deflater;
  if (!deflater.initialised() || segment == 0 || segment > std::numeric_limits<uInt>::max()) return std::nullopt;
  std::vector<std::byte> out;
  SegmentTable table{content.size(), {}};
  for (std::size_t offset = 0;; offset += segment) {
    const auto piece = content.subspan(offset, std::min(segment, content.size() - offset));
    const bool last = offset + piece.size() == content.size();
    const std::uint64_t stored_start = table.segments.empty() ? zlib_header_size : out.size();
    const auto adler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size()));
    table.segments.push_back({stored_start, offset, static_cast<std::uint32_t>(adler)});
    if (!deflater.compress(piece, last ? Z_FINISH : Z_FULL_FLUSH, out)) return std::nullopt;
    if (last) break;
  }
  append_segment_table(out, table);
  return out;
}

std::optional<std::vector<std::byte>> compress_entry(std::span<const std::byte> content) {
  if (content.size() > segmenting_threshold) return compress_segmented(content, segment_size);
  return compress_whole(content);
}

}  // namespace tessaro::pack

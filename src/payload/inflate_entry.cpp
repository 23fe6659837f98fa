#include "payload/inflate_entry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "system/result.h"

namespace tessaro {
namespace {

// zlib counts its input in uInt; a larger stored range is fed in parts of this size.
constexpr std::size_t max_input_part = std::numeric_limits<uInt>::max();

enum class StreamEnd { Complete, Damaged, OverLimit, OutOfMemory };

}  // namespace

Result<void, ContentError> inflate_entry(ZlibInflater& inflater, std::span<std::byte> piece, const PayloadEntry& entry,
                                         const ContentSink& sink) {
  if (inflater.init_status() == Z_MEM_ERROR) return std::unexpected(out_of_memory());
  if (!inflater.reset(MAX_WBITS)) return std::unexpected(BadPayload::damaged());
  const std::uint64_t size = entry.size;
  const std::uint64_t limit = size == std::numeric_limits<std::uint64_t>::max() ? size : size + 1;
  const std::size_t piece_length = std::min<std::size_t>(piece.size(), std::numeric_limits<uInt>::max());

  z_stream& stream = inflater.stream();
  std::span<const std::byte> input = entry.stored;
  std::uint64_t produced = 0;

  const StreamEnd end = [&] {
    for (;;) {
      if (stream.avail_in == 0 && !input.empty()) {
        const auto part = input.first(std::min(input.size(), max_input_part));
        input = input.subspan(part.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(part.data()));
        stream.avail_in = static_cast<uInt>(part.size());
      }
      stream.next_out = reinterpret_cast<Bytef*>(piece.data());
      stream.avail_out = static_cast<uInt>(piece_length);
      const int status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t filled = piece_length - stream.avail_out;

      // Content past the declared size can only end in a failure, so it never reaches the sink.
      const std::uint64_t deliverable = produced < size ? std::min<std::uint64_t>(filled, size - produced) : 0;
      if (deliverable > 0) sink(piece.first(static_cast<std::size_t>(deliverable)));
      produced += filled;
      if (produced > limit) return StreamEnd::OverLimit;

      if (status == Z_STREAM_END) return StreamEnd::Complete;
      if (status == Z_MEM_ERROR) return StreamEnd::OutOfMemory;  // the window, taken at the first output
      if (status != Z_OK) return StreamEnd::Damaged;             // data, header, dictionary, no progress
      // Room was left in the piece and no input remains: the stored bytes ended inside the stream.
      if (stream.avail_out > 0 && stream.avail_in == 0 && input.empty()) return StreamEnd::Damaged;
    }
  }();

  switch (end) {
    case StreamEnd::OverLimit: return std::unexpected(BadPayload::wrong_size());
    case StreamEnd::Damaged: return std::unexpected(BadPayload::damaged());
    case StreamEnd::OutOfMemory: return std::unexpected(out_of_memory());
    case StreamEnd::Complete: break;
  }
  if (produced != size) return std::unexpected(BadPayload::wrong_size());
  return {};
}

Result<void, ContentError> inflate_entry(const PayloadEntry& entry, const ContentSink& sink) {
  ZlibInflater inflater;
  std::vector<std::byte> piece(inflate_piece_size);
  return inflate_entry(inflater, piece, entry, sink);
}

}  // namespace tessaro

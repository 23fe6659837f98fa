#include "payload/inflate_entry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "payload/zlib_inflater.h"

namespace tessaro {
namespace {

// The piece handed to the sink; memory stays at this size whatever the entry's size.
constexpr std::size_t piece_size = 256 * 1024;
// zlib counts its input in uInt; a larger stored range is fed in parts of this size.
constexpr std::size_t max_input_part = std::numeric_limits<uInt>::max();

enum class StreamEnd { Complete, Damaged, OverLimit };

}  // namespace

std::expected<void, BadPayload> inflate_entry(const PayloadEntry& entry, const ContentSink& sink) {
  const std::uint64_t size = entry.size;
  const std::uint64_t limit = size == std::numeric_limits<std::uint64_t>::max() ? size : size + 1;

  ZlibInflater inflater(15);
  if (!inflater.initialised()) return std::unexpected(BadPayload::damaged());
  z_stream& stream = inflater.stream();
  std::span<const std::byte> input = entry.stored;
  std::vector<std::byte> piece(piece_size);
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
      stream.avail_out = static_cast<uInt>(piece.size());
      const int status = inflate(&stream, Z_NO_FLUSH);
      const std::size_t filled = piece.size() - stream.avail_out;

      // Content past the declared size can only end in a failure, so it never reaches the sink.
      const std::uint64_t deliverable = produced < size ? std::min<std::uint64_t>(filled, size - produced) : 0;
      if (deliverable > 0) sink(std::span<const std::byte>(piece).first(static_cast<std::size_t>(deliverable)));
      produced += filled;
      if (produced > limit) return StreamEnd::OverLimit;

      if (status == Z_STREAM_END) return StreamEnd::Complete;
      if (status != Z_OK) return StreamEnd::Damaged;  // data, header, dictionary, memory, no progress
      // Room was left in the piece and no input remains: the stored bytes ended inside the stream.
      if (stream.avail_out > 0 && stream.avail_in == 0 && input.empty()) return StreamEnd::Damaged;
    }
  }();

  switch (end) {
    case StreamEnd::OverLimit: return std::unexpected(BadPayload::wrong_size());
    case StreamEnd::Damaged: return std::unexpected(BadPayload::damaged());
    case StreamEnd::Complete: break;
  }
  if (produced != size) return std::unexpected(BadPayload::wrong_size());
  return {};
}

}  // namespace tessaro

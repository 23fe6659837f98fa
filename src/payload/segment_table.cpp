#include "payload/segment_table.h"

#include <algorithm>

#include "payload/little_endian.h"

namespace tessaro {
namespace {

constexpr std::size_t record_size = 8 + 8 + 4;
constexpr std::size_t footer_size = 8 + 4 + segment_table_magic.size();

std::span<const std::byte> magic_bytes() {
  return std::as_bytes(std::span(segment_table_magic.data(), segment_table_magic.size()));
}

}  // namespace

std::optional<SegmentedStream> read_segment_table(std::span<const std::byte> stored) {
  if (stored.size() < footer_size) return std::nullopt;
  const auto footer = stored.last(footer_size);
  if (!std::ranges::equal(footer.last(segment_table_magic.size()), magic_bytes())) return std::nullopt;
  const std::uint64_t count = load_little_endian(footer.subspan(8), 4);
  // A 32-bit count times 20 cannot overflow.
  const std::uint64_t records = count * record_size;
  if (count == 0 || records > stored.size() - footer_size) return std::nullopt;

  const std::size_t table_start = stored.size() - footer_size - static_cast<std::size_t>(records);
  SegmentedStream result{stored.first(table_start), {load_little_endian(footer, 8), {}}};
  result.table.segments.reserve(static_cast<std::size_t>(count));
  for (auto record = stored.subspan(table_start, static_cast<std::size_t>(records)); !record.empty();
       record = record.subspan(record_size)) {
    result.table.segments.push_back(Segment{load_little_endian(record, 8), load_little_endian(record.subspan(8), 8),
                                            static_cast<std::uint32_t>(load_little_endian(record.subspan(16), 4))});
  }
  return result;
}

std::uint64_t segment_length(const SegmentTable& table, std::size_t k) {
  const std::uint64_t end = k + 1 < table.segments.size() ? table.segments[k + 1].content_start : table.content_size;
  return end > table.segments[k].content_start ? end - table.segments[k].content_start : 0;
}

void append_segment_table(std::vector<std::byte>& out, const SegmentTable& table) {
  for (const Segment& segment : table.segments) {
    append_little_endian(out, segment.stored_start, 8);
    append_little_endian(out, segment.content_start, 8);
    append_little_endian(out, segment.adler, 4);
  }
  append_little_endian(out, table.content_size, 8);
  append_little_endian(out, table.segments.size(), 4);
  const auto magic = magic_bytes();
  out.insert(out.end(), magic.begin(), magic.end());
}

}  // namespace tessaro

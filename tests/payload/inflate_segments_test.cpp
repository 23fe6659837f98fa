#include "payload/inflate_segments.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "compress_entry.h"
#include "payload/staging_pipeline.h"
#include "payload_builder.h"
#include "simulated_threads.h"
#include "system/result.h"

namespace tessaro {
namespace {

using test::Bytes;

constexpr std::size_t segment = 16 * 1024;
const std::string content = test::sample_content(300'000);  // 18 whole segments and a shorter one

// The stream and the table of the content packed in segments, apart, so a test can alter either.
struct Packed {
  Bytes stream;
  SegmentTable table;

  Bytes stored() const {
    Bytes out = stream;
    append_segment_table(out, table);
    return out;
  }
};

Packed packed() {
  const Bytes stored = *pack::compress_segmented(test::bytes_of(content), segment);
  const auto read = read_segment_table(stored);
  return {Bytes(read->stream.begin(), read->stream.end()), read->table};
}

struct Delivered {
  Result<void, ContentError> result;
  std::string content;
  std::vector<std::size_t> pieces;
};

Delivered inflate(const Bytes& stored, std::uint64_t size,
                  const std::function<Result<void, ContentError>(const PayloadEntry&, const ContentSink&)>& how) {
  Delivered out;
  const PayloadEntry entry{"f.bin", stored, stored.size(), size, EntryRole::File};
  out.result = how(entry, [&](std::span<const std::byte> piece) {
    out.content += test::text_of(piece);
    out.pieces.push_back(piece.size());
  });
  return out;
}

Delivered inflate_content_of(const Bytes& stored, std::uint64_t size, unsigned processors = 4) {
  sim::SimulatedThreads threads(processors);
  return inflate(stored, size, [&](const PayloadEntry& entry, const ContentSink& sink) {
    return inflate_content(entry, sink, threads);
  });
}

Delivered inflate_one_stream(const Bytes& stored, std::uint64_t size) {
  return inflate(stored, size,
                 [](const PayloadEntry& entry, const ContentSink& sink) { return inflate_entry(entry, sink); });
}

TEST(SegmentTable, TheTableRecordsEverySegmentOfTheContent) {
  const Packed p = packed();
  ASSERT_EQ(p.table.segments.size(), 19u);
  EXPECT_EQ(p.table.content_size, content.size());
  EXPECT_EQ(p.table.segments[0].stored_start, 2u);  // right after the zlib header
  for (std::size_t k = 0; k < p.table.segments.size(); ++k) {
    const Segment& s = p.table.segments[k];
    EXPECT_EQ(s.content_start, k * segment);
    const std::string piece = content.substr(k * segment, segment);
    EXPECT_EQ(s.adler, adler32(1, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
    if (k > 0) {
      EXPECT_GT(s.stored_start, p.table.segments[k - 1].stored_start);
    }
  }
  // A full flush ends on the empty stored block that marks it.
  const Bytes marker = {std::byte{0x00}, std::byte{0x00}, std::byte{0xFF}, std::byte{0xFF}};
  const auto before_second = p.stream.begin() + static_cast<std::ptrdiff_t>(p.table.segments[1].stored_start);
  EXPECT_TRUE(std::equal(marker.begin(), marker.end(), before_second - 4));
}

TEST(SegmentTable, ReadsOnlyAWellFormedTable) {
  const Packed p = packed();
  const Bytes stored = p.stored();
  EXPECT_EQ(read_segment_table(stored)->table, p.table);
  EXPECT_EQ(read_segment_table(stored)->stream.size(), p.stream.size());
  EXPECT_FALSE(read_segment_table(test::zlib_stream(content)).has_value());
  EXPECT_FALSE(read_segment_table(test::bytes_of("TSSARSEG")).has_value());
  // A count that claims more records than there are bytes, and a count of none.
  for (const std::byte count_byte : {std::byte{0xFF}, std::byte{0x00}}) {
    Bytes wrong_count = stored;
    for (std::size_t i = 0; i < 4; ++i) wrong_count[wrong_count.size() - 12 + i] = count_byte;
    EXPECT_FALSE(read_segment_table(wrong_count).has_value()) << std::to_integer<int>(count_byte);
  }
}

class SegmentedOnCores : public testing::TestWithParam<unsigned> {};

TEST_P(SegmentedOnCores, InflatesToTheSameBytesAsTheOneStream) {
  const Bytes stored = packed().stored();
  const Delivered parallel = inflate_content_of(stored, content.size(), GetParam());
  ASSERT_TRUE(parallel.result.has_value());
  EXPECT_EQ(parallel.content, content);
  // One piece a segment, in order.
  EXPECT_EQ(parallel.pieces.size(), 19u);
  EXPECT_EQ(parallel.pieces.front(), segment);
  EXPECT_EQ(parallel.pieces.back(), content.size() - 18 * segment);
  // Any reader of the one stream gets the same, the table after it ignored.
  const Delivered whole = inflate_one_stream(stored, content.size());
  ASSERT_TRUE(whole.result.has_value());
  EXPECT_EQ(whole.content, content);
}

INSTANTIATE_TEST_SUITE_P(Cores, SegmentedOnCores, testing::Values(1u, 2u, 3u, 16u));

TEST(SegmentPlan, KeepsTheBuffersWithinTheBudgetAndTheThreadsWithinTheCores) {
  const auto table_of = [](std::size_t count, std::uint64_t length) {
    SegmentTable table{count * length, {}};
    for (std::size_t k = 0; k < count; ++k) table.segments.push_back({2 + k, k * length, 1});
    return table;
  };
  struct Case {
    std::size_t count;
    std::uint64_t length;
    unsigned cores;
    std::size_t slots;
    std::size_t threads;
  };
  // The calling thread counts: it writes while the others fill the buffers, one more than
  // buffers at most.
  for (const Case& c : {Case{74, 1 << 20, 15, 8, 7}, Case{74, 1 << 20, 2, 8, 2}, Case{74, 4 << 20, 15, 2, 3},
                        Case{74, 3 << 20, 15, 2, 3}, Case{3, 1 << 20, 15, 3, 4}, Case{74, 1 << 20, 1, 8, 1},
                        Case{74, 5 << 20, 15, 1, 2}, Case{74, 1, 15, 74, 7}}) {
    const SegmentPlan plan = plan_segments(table_of(c.count, c.length), c.cores);
    EXPECT_EQ(plan.slots, c.slots) << c.count << " x " << c.length << " on " << c.cores;
    EXPECT_EQ(plan.threads, c.threads) << c.count << " x " << c.length << " on " << c.cores;
    EXPECT_LE(plan.slots * std::min<std::uint64_t>(c.length, max_segment_size), segment_memory_budget);
    EXPECT_LE(plan.threads, max_staging_threads);
  }
}

struct DamageCase {
  std::string what;
  std::function<void(Packed&)> damage;
  std::size_t first_bad;  // the segment before which every segment is sound
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.what; }

std::vector<DamageCase> damage_cases() {
  return {
      {"a flipped byte in a segment",
       [](Packed& p) { p.stream[p.table.segments[5].stored_start + 100] ^= std::byte{0x20}; }, 5},
      {"a wrong Adler-32 in the table", [](Packed& p) { p.table.segments[3].adler ^= 1; }, 3},
      {"a stored start one byte late", [](Packed& p) { p.table.segments[4].stored_start += 1; }, 3},
      {"a stored start one byte early", [](Packed& p) { p.table.segments[4].stored_start -= 1; }, 3},
      {"a segment that ends early", [](Packed& p) { p.table.segments[4].content_start += 1; }, 3},
      {"a segment that ends late", [](Packed& p) { p.table.segments[4].content_start -= 1; }, 3},
      {"the last segment ends late", [](Packed& p) { p.table.segments.back().content_start += 1; }, 17},
      {"a wrong combined checksum", [](Packed& p) { p.stream.back() ^= std::byte{0x01}; }, 18},
      {"the table points past the stream",
       [](Packed& p) { p.table.segments.back().stored_start = p.stream.size() + 10; }, 0},
      {"the last segment starts where the stream ends",
       [](Packed& p) { p.table.segments.back().stored_start = p.stream.size(); }, 0},
      {"a segment starts past the stream", [](Packed& p) { p.table.segments[6].stored_start = p.stream.size() + 1000; },
       0},
      {"two segments out of order", [](Packed& p) { std::swap(p.table.segments[2], p.table.segments[3]); }, 0},
      {"the first segment not after the header", [](Packed& p) { p.table.segments[0].stored_start = 3; }, 0},
      {"the first segment not at the content's start", [](Packed& p) { p.table.segments[0].content_start = 1; }, 0},
      {"a damaged zlib header", [](Packed& p) { p.stream[1] ^= std::byte{0x01}; }, 0},
      {"a preset dictionary in the header",
       [](Packed& p) {
         // The level bits kept, FDICT set, and the check bits that make the header valid again.
         const unsigned flags = (std::to_integer<unsigned>(p.stream[1]) & 0xC0) | 0x20;
         const unsigned remainder = (std::to_integer<unsigned>(p.stream[0]) * 256 + flags) % 31;
         p.stream[1] = static_cast<std::byte>(flags + (remainder == 0 ? 0 : 31 - remainder));
       },
       0},
      {"a segment longer than a buffer may hold", [](Packed& p) { p.table.content_size += max_segment_size; }, 0},
      {"the stream cut inside the trailer", [](Packed& p) { p.stream.resize(p.stream.size() - 2); }, 18},
  };
}

class SegmentDamage : public testing::TestWithParam<DamageCase> {};

TEST_P(SegmentDamage, IsADamagedStreamAndOnlyTheSoundSegmentsBeforeItAreHandedOn) {
  Packed p = packed();
  GetParam().damage(p);
  const Delivered out = inflate_content_of(p.stored(), p.table.content_size);
  ASSERT_FALSE(out.result.has_value());
  EXPECT_EQ(out.result.error(), ContentError(BadPayload::damaged()));
  EXPECT_EQ(out.content, content.substr(0, GetParam().first_bad * segment));
}

INSTANTIATE_TEST_SUITE_P(Tables, SegmentDamage, testing::ValuesIn(damage_cases()));

// A table for another size is not this stream's: the one-stream path decides, as without it.
TEST(SegmentedEntry, ATableOfAnotherSizeLeavesTheOutcomeToTheOneStream) {
  const Bytes stored = packed().stored();
  for (const std::uint64_t size : {content.size() - 1, content.size() + 1, std::uint64_t{0}}) {
    const Delivered out = inflate_content_of(stored, size);
    ASSERT_FALSE(out.result.has_value()) << size;
    EXPECT_EQ(out.result.error(), ContentError(BadPayload::wrong_size())) << size;
    EXPECT_LE(out.content.size(), size);
  }
}

TEST(SegmentedEntry, AnUnreadableTableLeavesTheEntryToTheOneStream) {
  Bytes stored = packed().stored();
  stored[stored.size() - 9] = std::byte{0xFF};  // the count now claims more records than there are
  const Delivered out = inflate_content_of(stored, content.size());
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.content, content);
  EXPECT_GT(out.pieces.size(), 1u);
  EXPECT_NE(out.pieces.front(), segment);  // the one-stream pieces, not the segments
}

}  // namespace
}  // namespace tessaro

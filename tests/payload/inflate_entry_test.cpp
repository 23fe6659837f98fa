#include "payload/inflate_entry.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "payload_builder.h"
#include "system/result.h"

namespace tessaro {
namespace {

using test::Bytes;

struct Inflated {
  Result<void, ContentError> result;
  std::string content;
  std::size_t pieces = 0;
};

Inflated inflate(const Bytes& stored, std::uint64_t size) {
  Inflated out;
  const PayloadEntry entry{"f.bin", stored, stored.size(), size, EntryRole::File};
  out.result = inflate_entry(entry, [&](std::span<const std::byte> piece) {
    out.content += test::text_of(piece);
    ++out.pieces;
  });
  return out;
}

Bytes altered(Bytes bytes, std::size_t index_from_end) {
  bytes[bytes.size() - 1 - index_from_end] ^= std::byte{0x01};
  return bytes;
}

Bytes cut(Bytes bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

Bytes plus_garbage(Bytes bytes) {
  for (char c : std::string_view("garbage after the end")) bytes.push_back(static_cast<std::byte>(c));
  return bytes;
}

TEST(InflateEntry, DeliversTheWholeContent) {
  const std::string content = test::sample_content(5000);
  const Inflated out = inflate(test::zlib_stream(content), content.size());
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.content, content);
}

TEST(InflateEntry, DeliversALargeEntryPieceByPiece) {
  const std::string content = test::sample_content(3 * 1024 * 1024 + 7);
  const Inflated out = inflate(test::zlib_stream(content), content.size());
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.content, content);
  EXPECT_GT(out.pieces, 1u);
}

TEST(InflateEntry, AnEmptyStreamOfSizeZeroDeliversNothing) {
  const Inflated out = inflate(test::zlib_stream(""), 0);
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.content, "");
}

TEST(InflateEntry, IgnoresBytesAfterTheEndOfTheStream) {
  const Inflated out = inflate(plus_garbage(test::zlib_stream("hello")), 5);
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.content, "hello");
}

// A case's stored bytes are made when the case runs. Each test runs in a program of its own, and
// each of them makes every case when it starts: the long streams would be compressed for every
// test of the program.
using StoredBytes = std::function<Bytes()>;

StoredBytes as_is(Bytes stored) {
  return [stored = std::move(stored)] { return stored; };
}

struct OutcomeCase {
  std::string what;
  StoredBytes stored;
  std::uint64_t size;
  BadPayload expected;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.what; }

std::vector<OutcomeCase> outcome_cases() {
  const std::string content = test::sample_content(70000);
  const Bytes stream = test::zlib_stream(content);
  const std::uint64_t n = content.size();
  return {
      {"one byte more than declared", as_is(stream), n - 1, BadPayload::wrong_size()},
      {"one byte less than declared", as_is(stream), n + 1, BadPayload::wrong_size()},
      {"two bytes more than declared", as_is(stream), n - 2, BadPayload::wrong_size()},
      {"far more than declared", [] { return test::zlib_stream(std::string(20'000'000, 'z')); }, 10,
       BadPayload::wrong_size()},
      {"anything for size 0", as_is(test::zlib_stream("a")), 0, BadPayload::wrong_size()},
      {"nothing for size 1", as_is(test::zlib_stream("")), 1, BadPayload::wrong_size()},
      {"declared the largest size", as_is(stream), std::numeric_limits<std::uint64_t>::max(), BadPayload::wrong_size()},
      {"altered Adler-32", as_is(altered(stream, 0)), n, BadPayload::damaged()},
      {"altered first byte of Adler-32", as_is(altered(stream, 3)), n, BadPayload::damaged()},
      {"cut by one byte", as_is(cut(stream, 1)), n, BadPayload::damaged()},
      {"cut in the middle", as_is(cut(stream, stream.size() / 2)), n, BadPayload::damaged()},
      {"no stored bytes", as_is({}), 0, BadPayload::damaged()},
      {"raw DEFLATE without zlib header", as_is(Bytes(stream.begin() + 2, stream.end())), n, BadPayload::damaged()},
      {"header check bits wrong", as_is(altered(stream, stream.size() - 2)), n, BadPayload::damaged()},
      {"gzip instead of zlib", as_is(test::bytes_of("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03")), 0,
       BadPayload::damaged()},
      {"damaged and one byte too long", as_is(altered(stream, 0)), n - 1, BadPayload::damaged()},
      // More than the limit is found before the damaged checksum at the end.
      {"damaged and far too long", [] { return altered(test::zlib_stream(std::string(1'000'000, 'z')), 0); }, 1000,
       BadPayload::wrong_size()},
  };
}

class InflateEntryOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(InflateEntryOutcome, MapsTheStreamToItsReason) {
  const Inflated out = inflate(GetParam().stored(), GetParam().size);
  ASSERT_FALSE(out.result.has_value());
  EXPECT_EQ(out.result.error(), ContentError(GetParam().expected));
  // The sink never sees more than the declared size.
  EXPECT_LE(out.content.size(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Streams, InflateEntryOutcome, testing::ValuesIn(outcome_cases()));

// zlib's allocations, counted, refused from a size on.
struct CountedMemory {
  std::size_t refuse_from = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> sizes;  // of the allocations made

  ZlibMemory memory() { return {allocate, release, this}; }
  static voidpf allocate(voidpf opaque, uInt items, uInt size) {
    auto& self = *static_cast<CountedMemory*>(opaque);
    if (std::size_t{items} * size >= self.refuse_from) return Z_NULL;
    self.sizes.push_back(std::size_t{items} * size);
    return std::calloc(items, size);
  }
  static void release(voidpf, voidpf address) { std::free(address); }
};

Result<void, ContentError> inflate_with(ZlibInflater& inflater, const Bytes& stored, std::size_t size) {
  std::vector<std::byte> piece(4096);
  const PayloadEntry entry{"f.bin", stored, stored.size(), size, EntryRole::File};
  return inflate_entry(inflater, piece, entry, [](std::span<const std::byte>) {});
}

TEST(ZlibMemory, TheWindowIsTakenBeforehandAndServesEveryStream) {
  CountedMemory counted;
  ZlibInflater inflater(counted.memory());
  ASSERT_TRUE(inflater.take_window());
  const std::size_t taken = counted.sizes.size();
  EXPECT_EQ(taken, 2u);  // the state and the window
  const std::string content = test::sample_content(100'000);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(inflate_with(inflater, test::zlib_stream(content), content.size()).has_value());
  EXPECT_EQ(counted.sizes.size(), taken);
}

TEST(ZlibMemory, MemoryRefusedIsOutOfMemoryNotADamagedStream) {
  const std::string content = test::sample_content(10'000);
  for (const std::size_t refuse_from : {std::size_t{0}, std::size_t{16 * 1024}}) {
    CountedMemory counted{refuse_from};
    ZlibInflater inflater(counted.memory());
    EXPECT_FALSE(inflater.take_window()) << refuse_from;
    const auto result = inflate_with(inflater, test::zlib_stream(content), content.size());
    ASSERT_FALSE(result.has_value()) << refuse_from;
    EXPECT_EQ(result.error(), ContentError(IoError::fault(IoFault::OutOfMemory))) << refuse_from;
  }
}

}  // namespace
}  // namespace tessaro

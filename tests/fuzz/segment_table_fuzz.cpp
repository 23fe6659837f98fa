// An arbitrary entry that may end in a segment table: the first 8 bytes of the input are the
// declared size (little-endian), the rest the stored bytes. Whatever the table says, the reader
// stays inside the stored bytes, the content never exceeds the declared size, and a segmented
// inflate succeeds only with the very bytes that the one stream inflates to.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>

#include "payload/inflate_entry.h"
#include "payload/segment_table.h"
#include "payload/staging_pipeline.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// The calling thread alone: every input runs the same way each time.
struct OneProcessor final : tessaro::ThreadApi {
  std::thread start_thread(std::function<void()> work) override { return std::thread(std::move(work)); }
  unsigned processors() override { return 1; }
};

std::string inflated(const tessaro::PayloadEntry& entry, bool segmented, bool& sound) {
  std::string content;
  const auto sink = [&](std::span<const std::byte> piece) {
    require(!piece.empty());
    content.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  };
  OneProcessor one;
  sound = (segmented ? tessaro::inflate_content(entry, sink, one) : tessaro::inflate_entry(entry, sink)).has_value();
  return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint64_t declared = 0;
  for (int i = 7; i >= 0; --i) declared = (declared << 8) | data[i];
  const std::span<const std::byte> stored(reinterpret_cast<const std::byte*>(data + 8), size - 8);

  const auto table = tessaro::read_segment_table(stored);
  if (table) {
    require(table->stream.data() == stored.data() && !table->table.segments.empty());
    require(table->stream.size() + 20 * table->table.segments.size() + 20 == stored.size());
  }

  const tessaro::PayloadEntry entry{"fuzz.bin", stored, stored.size(), declared, tessaro::EntryRole::File};
  bool segmented_sound = false;
  const std::string content = inflated(entry, true, segmented_sound);
  require(content.size() <= declared);
  if (segmented_sound) {
    require(content.size() == declared);
    bool whole_sound = false;
    require(inflated(entry, false, whole_sound) == content && whole_sound);
  }
  return 0;
}

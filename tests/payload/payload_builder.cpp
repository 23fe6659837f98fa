#include "payload_builder.h"

#include <zlib.h>

#include "compress_entry.h"
#include "payload/little_endian.h"

namespace tessaro::test {
namespace {

void append(Bytes& out, std::span<const std::byte> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

}  // namespace

Bytes bytes_of(std::string_view text) {
  Bytes out;
  for (char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

std::string text_of(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string sample_content(std::size_t length) {
  static constexpr std::string_view words[] = {"alpha ", "beta ", "gamma\n", "delta ", "0123456789 ", "x"};
  std::string out;
  std::uint32_t state = 12345;
  while (out.size() < length) {
    state = state * 1103515245u + 12345u;
    out += words[(state >> 16) % 6];
  }
  out.resize(length);
  return out;
}

Bytes zlib_stream(std::string_view content) {
  uLongf length = compressBound(static_cast<uLong>(content.size()));
  Bytes out(length);
  compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(content.data()),
            static_cast<uLong>(content.size()), Z_BEST_COMPRESSION);
  out.resize(length);
  return out;
}

EntryBytes entry(std::uint8_t role, std::string name, std::string_view content) {
  return EntryBytes{role, std::move(name), content.size(), zlib_stream(content), std::nullopt};
}

EntryBytes segmented_entry(std::uint8_t role, std::string name, std::string_view content, std::size_t segment) {
  return EntryBytes{role, std::move(name), content.size(), *pack::compress_segmented(bytes_of(content), segment),
                    std::nullopt};
}

Bytes container(const std::vector<EntryBytes>& entries, std::optional<std::uint32_t> count) {
  Bytes out = bytes_of("TSSAROP1");
  append_little_endian(out, count.value_or(static_cast<std::uint32_t>(entries.size())), 4);
  for (const EntryBytes& e : entries) {
    out.push_back(static_cast<std::byte>(e.role));
    append_little_endian(out, e.name.size(), 2);
    append(out, bytes_of(e.name));
    append_little_endian(out, e.size, 8);
    append_little_endian(out, e.stored_size.value_or(e.stored.size()), 8);
    append(out, e.stored);
  }
  return out;
}

StoredEntry stored_entry(std::string name, EntryRole role, std::string content) {
  const std::uint64_t size = content.size();
  Bytes stored = zlib_stream(content);
  return {std::move(name), role, std::move(content), size, std::move(stored)};
}

Payload payload_viewing(const std::vector<StoredEntry>& entries) {
  Payload payload;
  for (const StoredEntry& e : entries) payload.entries.push_back({e.name, e.stored, e.stored.size(), e.size, e.role});
  return payload;
}

}  // namespace tessaro::test

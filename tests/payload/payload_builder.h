#pragma once
// Builds payload containers and zlib streams for the tests, byte by byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payload/payload.h"

namespace tessaro::test {

using Bytes = std::vector<std::byte>;

Bytes bytes_of(std::string_view text);
std::string text_of(std::span<const std::byte> bytes);
// Text that compresses, but not to nothing: words picked by a fixed pseudo-random sequence.
std::string sample_content(std::size_t length);
// The content as one zlib stream at the best compression level.
Bytes zlib_stream(std::string_view content);

struct EntryBytes {
  std::uint8_t role = 2;
  std::string name;
  std::uint64_t size = 0;
  Bytes stored;
  std::optional<std::uint64_t> stored_size;  // the field's value when it should lie
};

// An entry whose stored bytes are the zlib stream of content and whose size is its length.
EntryBytes entry(std::uint8_t role, std::string name, std::string_view content);

// An entry whose stored bytes are the content compressed as the packer compresses a large
// entry, in segments of `segment` bytes followed by their table, however small the content.
EntryBytes segmented_entry(std::uint8_t role, std::string name, std::string_view content, std::size_t segment);

// An entry that owns its bytes, for a Payload that views them.
struct StoredEntry {
  std::string name;
  EntryRole role;
  std::string content;
  std::uint64_t size;  // declared
  Bytes stored;
};

// An entry of the content as one zlib stream, declared at the content's length.
StoredEntry stored_entry(std::string name, EntryRole role, std::string content);

// The payload of the entries, viewing their bytes.
Payload payload_viewing(const std::vector<StoredEntry>& entries);

// The magic, the count (the number of entries unless given) and the entries.
Bytes container(const std::vector<EntryBytes>& entries, std::optional<std::uint32_t> count = std::nullopt);

}  // namespace tessaro::test

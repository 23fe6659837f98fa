#include "container_writer.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "compress_entry.h"
#include "payload/little_endian.h"
#include "payload/payload.h"
#include "system/result.h"

namespace tessaro::pack {
namespace {

Result<std::vector<char>, PackError> read_file(const PackItem& item) {
  std::ifstream in(item.path, std::ios::binary);
  if (!in) return std::unexpected(PackError{item.origin + ": cannot read " + item.path.string()});
  std::vector<char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(PackError{item.origin + ": cannot read " + item.path.string()});
  return content;
}

Result<std::vector<std::byte>, PackError> stored_bytes(const std::vector<char>& content, const PackItem& item) {
  if (content.size() > std::numeric_limits<uLong>::max()) {
    return std::unexpected(PackError{item.origin + ": " + item.path.string() + " is too large"});
  }
  auto stored = compress_entry(std::as_bytes(std::span(content)));
  if (!stored) return std::unexpected(PackError{item.origin + ": cannot compress " + item.path.string()});
  return std::move(*stored);
}

}  // namespace

Result<std::vector<std::byte>, PackError> build_container(const std::vector<PackItem>& items) {
  std::vector<std::byte> out;
  for (char c : payload_magic) out.push_back(static_cast<std::byte>(c));
  append_little_endian(out, items.size(), 4);
  for (const PackItem& item : items) {
    const auto content = read_file(item);
    if (!content) return std::unexpected(content.error());
    const auto stream = stored_bytes(*content, item);
    if (!stream) return std::unexpected(stream.error());
    out.push_back(static_cast<std::byte>(role_byte(item.role)));
    append_little_endian(out, item.name.size(), 2);
    for (char c : item.name) out.push_back(static_cast<std::byte>(c));
    append_little_endian(out, content->size(), 8);
    append_little_endian(out, stream->size(), 8);
    out.insert(out.end(), stream->begin(), stream->end());
  }
  return out;
}

}  // namespace tessaro::pack

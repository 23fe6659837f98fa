#include "container_writer.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "payload/payload.h"

namespace tessaro::pack {
namespace {

void append_uint(std::vector<std::byte>& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

std::expected<std::vector<char>, PackError> read_file(const PackItem& item) {
  std::ifstream in(item.path, std::ios::binary);
  if (!in) return std::unexpected(PackError{item.origin + ": cannot read " + item.path.string()});
  std::vector<char> content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(PackError{item.origin + ": cannot read " + item.path.string()});
  return content;
}

std::expected<std::vector<std::byte>, PackError> zlib_stream(const std::vector<char>& content, const PackItem& item) {
  if (content.size() > std::numeric_limits<uLong>::max()) {
    return std::unexpected(PackError{item.origin + ": " + item.path.string() + " is too large"});
  }
  uLongf length = compressBound(static_cast<uLong>(content.size()));
  std::vector<std::byte> stream(length);
  if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(content.data()),
                static_cast<uLong>(content.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return std::unexpected(PackError{item.origin + ": cannot compress " + item.path.string()});
  }
  stream.resize(length);
  return stream;
}

}  // namespace

std::expected<std::vector<std::byte>, PackError> build_container(const std::vector<PackItem>& items) {
  std::vector<std::byte> out;
  for (char c : payload_magic) out.push_back(static_cast<std::byte>(c));
  append_uint(out, items.size(), 4);
  for (const PackItem& item : items) {
    const auto content = read_file(item);
    if (!content) return std::unexpected(content.error());
    const auto stream = zlib_stream(*content, item);
    if (!stream) return std::unexpected(stream.error());
    out.push_back(static_cast<std::byte>(role_byte(item.role)));
    append_uint(out, item.name.size(), 2);
    for (char c : item.name) out.push_back(static_cast<std::byte>(c));
    append_uint(out, content->size(), 8);
    append_uint(out, stream->size(), 8);
    out.insert(out.end(), stream->begin(), stream->end());
  }
  return out;
}

}  // namespace tessaro::pack

#include "entry/standard_stream.h"

namespace tessaro {

StandardStreamResult write_standard_stream(ProcessApi& process, StandardStream stream,
                                           std::span<const std::byte> bytes) {
  const auto handle = process.standard_handle(stream);
  if (!handle) return StandardStreamResult::NoStream;
  while (!bytes.empty()) {
    const auto written = process.write_standard(*handle, bytes);
    // A write that reports success but takes no byte would repeat forever.
    if (!written || *written == 0 || *written > bytes.size()) return StandardStreamResult::WriteFailed;
    bytes = bytes.subspan(*written);
  }
  return StandardStreamResult::Written;
}

}  // namespace tessaro

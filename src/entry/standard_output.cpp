#include "entry/standard_output.h"

namespace tessaro {

StandardOutputResult write_standard_output(ProcessApi& process, std::span<const std::byte> bytes) {
  const auto handle = process.standard_handle(StandardStream::Output);
  if (!handle) return StandardOutputResult::NoStandardOutput;
  while (!bytes.empty()) {
    const auto written = process.write_standard(*handle, bytes);
    // A write that reports success but takes no byte would repeat forever.
    if (!written || *written == 0 || *written > bytes.size()) return StandardOutputResult::WriteFailed;
    bytes = bytes.subspan(*written);
  }
  return StandardOutputResult::Written;
}

}  // namespace tessaro

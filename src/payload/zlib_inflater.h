#pragma once
// A zlib inflate state that is always released.

#include <zlib.h>

namespace tessaro {

class ZlibInflater {
 public:
  // window_bits as for inflateInit2: 15 for a zlib stream, -15 for raw DEFLATE data.
  explicit ZlibInflater(int window_bits) { initialised_ = inflateInit2(&stream_, window_bits) == Z_OK; }
  ~ZlibInflater() {
    if (initialised_) inflateEnd(&stream_);
  }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  bool initialised() const { return initialised_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool initialised_ = false;
};

}  // namespace tessaro

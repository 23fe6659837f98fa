#pragma once
// A zlib inflate state that is always released.

#include <zlib.h>

namespace tessaro {

// Where zlib takes its memory from: null functions are zlib's own allocator.
struct ZlibMemory {
  alloc_func zalloc = nullptr;
  free_func zfree = nullptr;
  voidpf opaque = nullptr;
};

// One state serves zlib streams and raw DEFLATE data alike: reset() switches between them and
// keeps the window, whose size is the same for both.
class ZlibInflater {
 public:
  explicit ZlibInflater(ZlibMemory memory = {}) {
    stream_.zalloc = memory.zalloc;
    stream_.zfree = memory.zfree;
    stream_.opaque = memory.opaque;
    init_status_ = inflateInit2(&stream_, MAX_WBITS);
  }
  ~ZlibInflater() {
    if (initialised()) inflateEnd(&stream_);
  }
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  bool initialised() const { return init_status_ == Z_OK; }
  // What inflateInit2 answered: Z_MEM_ERROR when zlib could not have its state.
  int init_status() const { return init_status_; }
  // Ready for a new stream, with no input yet: window_bits as for inflateInit2, MAX_WBITS for
  // a zlib stream, -MAX_WBITS for raw DEFLATE data.
  bool reset(int window_bits) {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    return initialised() && inflateReset2(&stream_, window_bits) == Z_OK;
  }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  int init_status_ = Z_STREAM_ERROR;
};

}  // namespace tessaro

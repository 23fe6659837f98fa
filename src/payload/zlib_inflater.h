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

  // zlib takes its window only when a stream first yields content; this inflates one byte now,
  // so that the memory is taken on this thread and later streams find it. False when zlib was
  // refused it.
  bool take_window() {
    if (!reset(-MAX_WBITS)) return false;
    // The byte "a" as raw DEFLATE data: one final block with fixed codes.
    Bytef one_byte[] = {0x4B, 0x04, 0x00};
    Bytef out[1];
    stream_.next_in = one_byte;
    stream_.avail_in = sizeof one_byte;
    stream_.next_out = out;
    stream_.avail_out = sizeof out;
    return inflate(&stream_, Z_NO_FLUSH) == Z_STREAM_END;
  }

 private:
  z_stream stream_{};
  int init_status_ = Z_STREAM_ERROR;
};

}  // namespace tessaro

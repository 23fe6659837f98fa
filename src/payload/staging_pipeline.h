#pragma once
// Inflating payload entries on several threads at once, each entry's content written by one
// thread, with the outcome the same as inflating them one after another on one thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "errors/errors.h"
#include "payload/inflate_entry.h"
#include "payload/payload.h"
#include "payload/zlib_inflater.h"
#include "system/result.h"
#include "system/thread_api.h"

namespace tessaro {

// Where one entry's content goes; opened, written and finished by one thread, and closed when
// it goes away.
class EntryOutput {
 public:
  virtual ~EntryOutput() = default;
  virtual Result<void, IoError> write(std::span<const std::byte> piece) = 0;
  // Called once every piece was written: what remains to do before the content is complete.
  virtual Result<void, IoError> finish() = 0;
};

// Opens the output of an entry, on the thread that stages it.
using OpenOutput = std::function<Result<std::unique_ptr<EntryOutput>, IoError>(const PayloadEntry&)>;

// Inflates every entry into the output `open` gives it. An entry ending in a segment table for
// its declared size inflates by its segments, which any thread may take, and is written a
// verified segment at a time, in order; any other entry inflates as one stream (inflate_entry).
//
// Each entry's outcome is that of inflating it alone: a fault of its stream, else the first
// failure of its output (after a failed open or write the content is still inflated, only no
// longer written), else the failure of finish(). The result is the outcome of the first entry,
// in payload order, that failed; the entries after it may have been staged in part or not at
// all. A segment is handed to an output only once verified.
//
// The work is shared by the calling thread and as many threads of `threads` as the memory budget allows
// and the system gives; with none the calling thread does it all. Every thread has ended and
// every output is closed when this returns.
Result<void, ContentError> stage_entries(std::span<const PayloadEntry> entries, const OpenOutput& open,
                                         ThreadApi& threads, ZlibMemory memory = {});

// One entry's content, handed to `sink` in order: by its segments when its stored bytes end in
// a segment table for its declared size, else as one stream (inflate_entry), which also decides
// any size mismatch. The sink runs on one thread, not necessarily the calling one.
Result<void, ContentError> inflate_content(const PayloadEntry& entry, const ContentSink& sink,
                                           ThreadApi& threads = system_threads(), ZlibMemory memory = {});

}  // namespace tessaro

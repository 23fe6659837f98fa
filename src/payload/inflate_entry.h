#pragma once
// Inflating the stored stream of one payload entry, a fixed-size piece at a time.

#include <cstddef>
#include <functional>
#include <span>
#include <variant>

#include "errors/errors.h"
#include "payload/payload.h"
#include "payload/zlib_inflater.h"
#include "system/result.h"

namespace tessaro {

// Receives the inflated content in order, one piece at a time; a piece is valid only during the
// call. The sink cannot stop the inflating: the outcome of the stream decides the result.
using ContentSink = std::function<void(std::span<const std::byte>)>;

// Why an entry's content did not reach its place: a fault of its stored bytes, or an I/O error
// (zlib refused memory: the I/O fault OutOfMemory).
using ContentError = std::variant<BadPayload, IoError>;

// The error of a zlib call that answered Z_MEM_ERROR.
inline IoError out_of_memory() { return IoError::fault(IoFault::OutOfMemory); }

// Inflates the entry's stored bytes as one zlib stream (header, DEFLATE data, Adler-32) and hands
// the content to `sink`, never more than the declared size in all. Results:
// - the stream yields more than size + 1 bytes: WrongSize, found as soon as it happens;
// - zlib cannot have the memory it needs: out_of_memory();
// - any other fault of the stream (header, data, checksum, stored bytes ending early): Damaged;
// - a complete stream whose length is not size: WrongSize.
// Stored bytes after the end of the stream are ignored. `inflater` and `piece` are the caller's:
// the pieces are handed out of `piece`, which must not be empty.
Result<void, ContentError> inflate_entry(ZlibInflater& inflater, std::span<std::byte> piece, const PayloadEntry& entry,
                                         const ContentSink& sink);

// The same with a state and a piece buffer of its own.
Result<void, ContentError> inflate_entry(const PayloadEntry& entry, const ContentSink& sink);

// The size of the piece buffer that inflate_entry hands its content out of.
inline constexpr std::size_t inflate_piece_size = 256 * 1024;

}  // namespace tessaro

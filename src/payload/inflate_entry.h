#pragma once
// Inflating the stored stream of one payload entry, a fixed-size piece at a time.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>

#include "errors/errors.h"
#include "payload/payload.h"

namespace tessaro {

// Receives the inflated content in order, one piece at a time; a piece is valid only during the
// call. The sink cannot stop the inflating: the outcome of the stream decides the result.
using ContentSink = std::function<void(std::span<const std::byte>)>;

// Inflates the entry's stored bytes as one zlib stream (header, DEFLATE data, Adler-32) and hands
// the content to `sink`, never more than the declared size in all. Results:
// - the stream yields more than size + 1 bytes: WrongSize, found as soon as it happens;
// - any other fault of the stream (header, data, checksum, stored bytes ending early): Damaged;
// - a complete stream whose length is not size: WrongSize.
// Stored bytes after the end of the stream are ignored.
std::expected<void, BadPayload> inflate_entry(const PayloadEntry& entry, const ContentSink& sink);

}  // namespace tessaro

#pragma once
// Writes the payload container: each file compressed as one zlib stream at the best level, a
// large one in segments with their table after the stream (compress_entry.h).

#include <cstddef>
#include <vector>

#include "pack_list.h"
#include "system/result.h"

namespace tessaro::pack {

// The container bytes for the items, in their order. Same files in, same bytes out.
Result<std::vector<std::byte>, PackError> build_container(const std::vector<PackItem>& items);

}  // namespace tessaro::pack

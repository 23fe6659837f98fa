#pragma once
// The payload container that the executable carries: its entries, read in place.
//
// Layout (little-endian, no gaps): the magic "TSSAROP1", a 32-bit count, then per entry the
// role byte (1 program, 2 file, 3 uninstaller), a 16-bit name length, the name, the 64-bit
// inflated size, the 64-bit stored size and the stored bytes (one zlib stream, possibly
// followed by bytes that are ignored).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.h"
#include "manifest/entry_role.h"
#include "system/result.h"

namespace tessaro {

inline constexpr std::string_view payload_magic = "TSSAROP1";
inline constexpr std::size_t payload_header_size = 12;  // the magic and the count

// The role byte of an entry in the container: 1 program, 2 file, 3 uninstaller.
std::uint8_t role_byte(EntryRole role);
// The role a byte stands for; none for any byte other than 1, 2 and 3.
std::optional<EntryRole> role_from_byte(std::uint64_t byte);

// One file of the payload. The name and the stored bytes are views into the payload range,
// which lives as long as the program.
struct PayloadEntry {
  std::string_view name;
  std::span<const std::byte> stored;
  std::uint64_t stored_size = 0;
  std::uint64_t size = 0;  // the declared length after inflating
  EntryRole role = EntryRole::File;
};

// The entries in container order. Either empty (a build without payload) or with valid,
// distinct names and exactly one program and one uninstaller.
struct Payload {
  std::vector<PayloadEntry> entries;

  bool empty() const { return entries.empty(); }
};

// Why a payload range is not a container.
struct PayloadError {
  FormatFault fault;
  friend bool operator==(const PayloadError&, const PayloadError&) = default;
};

// Reads the container in place; copies and inflates nothing. An empty range is an empty Payload.
Result<Payload, PayloadError> parse_payload(std::span<const std::byte> range);

// The payload error as the install reason that reports it.
BadPayload to_bad_payload(const PayloadError& error);

// The first entry with that role, or BadPayload Format NoProgram / NoUninstaller.
Result<PayloadEntry, BadPayload> find_program(const Payload& payload);
Result<PayloadEntry, BadPayload> find_uninstaller(const Payload& payload);

}  // namespace tessaro

#include "payload/payload.h"

#include <algorithm>
#include <optional>

#include "manifest/name_rules.h"
#include "system/result.h"

namespace tessaro {
namespace {

// A cursor over the bytes of the range that are still unread.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : rest_(bytes) {}

  std::size_t left() const { return rest_.size(); }

  // Callers test left() first: every take below is within the rest.
  std::span<const std::byte> take(std::size_t count) {
    const auto taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }
  std::uint64_t take_uint(std::size_t width) {
    std::uint64_t value = 0;
    const auto bytes = take(width);
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | std::to_integer<std::uint64_t>(bytes[i]);
    return value;
  }

 private:
  std::span<const std::byte> rest_;
};

std::string_view as_text(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::unexpected<PayloadError> fail(FormatFault fault) { return std::unexpected(PayloadError{fault}); }

// A path the rules admit, and for the program and the uninstaller one at the top of the folder,
// where the shortcut, the URL protocol and the uninstall entry point.
bool is_acceptable_path(std::string_view name, EntryRole role) {
  return is_file_path(name) && (role == EntryRole::File || is_top_level(name));
}

Result<PayloadEntry, PayloadError> read_entry(Reader& reader, PathCollisions& earlier) {
  if (reader.left() == 0) return fail(FormatFault::Truncated);
  const auto role = role_from_byte(reader.take_uint(1));
  if (!role) return fail(FormatFault::Role);
  if (reader.left() < 2) return fail(FormatFault::Truncated);
  const auto name_length = static_cast<std::size_t>(reader.take_uint(2));
  if (reader.left() < name_length) return fail(FormatFault::Truncated);
  const auto name = as_text(reader.take(name_length));
  // The path rules refuse every name that is not valid UTF-8.
  // An entry under one of the setup's own names would overwrite the manifest or be taken for
  // a leftover staging or backup file and deleted.
  if (!is_acceptable_path(name, *role) || earlier.conflict(name, PathCollisions::Kind::File)) {
    return fail(FormatFault::Name);
  }
  earlier.add(name, PathCollisions::Kind::File);
  if (reader.left() < 16) return fail(FormatFault::Truncated);
  const std::uint64_t size = reader.take_uint(8);
  const std::uint64_t stored_size = reader.take_uint(8);
  if (stored_size > reader.left()) return fail(FormatFault::Truncated);
  const auto stored = reader.take(static_cast<std::size_t>(stored_size));
  return PayloadEntry{name, stored, stored_size, size, *role};
}

Result<PayloadEntry, BadPayload> find_role(const Payload& payload, EntryRole role, FormatFault missing) {
  const auto found = std::ranges::find(payload.entries, role, &PayloadEntry::role);
  if (found == payload.entries.end()) return std::unexpected(BadPayload::format(missing));
  return *found;
}

}  // namespace

std::uint8_t role_byte(EntryRole role) {
  switch (role) {
    case EntryRole::Program: return 1;
    case EntryRole::File: return 2;
    case EntryRole::Uninstaller: return 3;
  }
  return 0;
}

std::optional<EntryRole> role_from_byte(std::uint64_t byte) {
  for (const EntryRole role : {EntryRole::Program, EntryRole::File, EntryRole::Uninstaller}) {
    if (role_byte(role) == byte) return role;
  }
  return std::nullopt;
}

Result<Payload, PayloadError> parse_payload(std::span<const std::byte> range) {
  if (range.empty()) return Payload{};
  if (range.size() < payload_header_size || as_text(range.first(payload_magic.size())) != payload_magic) {
    return fail(FormatFault::MissingHeader);
  }
  Reader reader(range.subspan(payload_magic.size()));
  const std::uint64_t count = reader.take_uint(4);

  // The count reserves nothing: a damaged count runs into "truncated" entry by entry.
  Payload payload;
  PathCollisions names;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto entry = read_entry(reader, names);
    if (!entry) return std::unexpected(std::move(entry.error()));
    payload.entries.push_back(*entry);
  }
  if (reader.left() != 0) return fail(FormatFault::TrailingBytes);

  const auto programs = std::ranges::count(payload.entries, EntryRole::Program, &PayloadEntry::role);
  const auto uninstallers = std::ranges::count(payload.entries, EntryRole::Uninstaller, &PayloadEntry::role);
  if (programs != 1 || uninstallers != 1) return fail(FormatFault::RoleCounts);
  return payload;
}

BadPayload to_bad_payload(const PayloadError& error) { return BadPayload::format(error.fault); }

Result<PayloadEntry, BadPayload> find_program(const Payload& payload) {
  return find_role(payload, EntryRole::Program, FormatFault::NoProgram);
}

Result<PayloadEntry, BadPayload> find_uninstaller(const Payload& payload) {
  return find_role(payload, EntryRole::Uninstaller, FormatFault::NoUninstaller);
}

}  // namespace tessaro

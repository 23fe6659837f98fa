// Arbitrary bytes as the payload range: the reader must never read outside it, and whatever it
// accepts must hold the promises of a Payload.

#include <cstddef>
#include <cstdint>
#include <span>

#include "manifest/name_rules.h"
#include "payload/payload.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool inside(const void* p, std::size_t length, std::span<const std::byte> range) {
  const auto* begin = static_cast<const std::byte*>(p);
  return begin >= range.data() && begin + length <= range.data() + range.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> range(reinterpret_cast<const std::byte*>(data), size);
  const auto payload = tessaro::parse_payload(range);
  if (!payload) {
    // The roles that find_program and find_uninstaller miss are counted here already.
    const tessaro::FormatFault fault = payload.error().fault;
    require(fault != tessaro::FormatFault::NoProgram && fault != tessaro::FormatFault::NoUninstaller);
    return 0;
  }
  if (payload->empty()) {
    require(size == 0);
    return 0;
  }
  int programs = 0, uninstallers = 0;
  for (std::size_t i = 0; i < payload->entries.size(); ++i) {
    const tessaro::PayloadEntry& e = payload->entries[i];
    require(tessaro::is_entry_path(e.name));
    require(inside(e.name.data(), e.name.size(), range));
    require(e.stored.empty() || inside(e.stored.data(), e.stored.size(), range));
    require(e.stored.size() == e.stored_size);
    for (std::size_t j = 0; j < i; ++j) require(!tessaro::names_equal(payload->entries[j].name, e.name));
    programs += e.role == tessaro::EntryRole::Program;
    uninstallers += e.role == tessaro::EntryRole::Uninstaller;
  }
  require(programs == 1 && uninstallers == 1);
  require(tessaro::find_program(*payload).has_value() && tessaro::find_uninstaller(*payload).has_value());
  require(tessaro::is_top_level(tessaro::find_program(*payload)->name));
  require(tessaro::is_top_level(tessaro::find_uninstaller(*payload)->name));
  return 0;
}

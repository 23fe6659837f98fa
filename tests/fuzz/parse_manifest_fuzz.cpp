// Arbitrary bytes as an install manifest, which any program of the user can write. Whatever
// the parser accepts must render to a text that parses back to the same manifest, and every
// name in it must be safe to join to the install folder.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_checks.h"
#include "manifest/manifest.h"
#include "manifest/name_rules.h"

using tessaro::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = tessaro::parse_manifest(text);
  if (!manifest) {
    require(manifest.error().text.starts_with("manifest "));
    return 0;
  }

  // The one value the format cannot write back: a version on a last line without LF keeps a
  // CR at its end, and written with its LF that CR reads as part of the line end.
  tessaro::Manifest written_back = *manifest;
  if (written_back.version.ends_with('\r')) written_back.version.pop_back();
  const auto again = tessaro::parse_manifest(tessaro::render_manifest(*manifest));
  require(again.has_value() && *again == written_back);

  for (std::size_t i = 0; i < manifest->entries.size(); ++i) {
    const std::string& name = manifest->entries[i].name;
    require(tessaro::is_entry_path(name) && tessaro::fuzz::path_stays_inside(name));
    require(!tessaro::names_equal(name, tessaro::manifest_file_name));
    for (std::size_t j = 0; j < i; ++j) require(!tessaro::names_equal(manifest->entries[j].name, name));
  }
  for (const std::string& folder : manifest->folders) {
    require(tessaro::is_entry_path(folder) && tessaro::fuzz::path_stays_inside(folder));
  }
  if (manifest->shortcut) {
    require(tessaro::is_shortcut_name(*manifest->shortcut) && tessaro::fuzz::stays_inside(*manifest->shortcut));
  }
  return 0;
}

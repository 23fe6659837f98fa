#include "pack_list.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "manifest/name_rules.h"

namespace tessaro::pack {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::unexpected<PackError> fail(const std::string& origin, const std::string& what) {
  return std::unexpected(PackError{origin + ": " + what});
}

std::expected<PackItem, PackError> make_item(std::string_view word, std::string_view path_text,
                                             const std::filesystem::path& base, std::string origin) {
  const auto role = role_named(word);
  if (!role) {
    return fail(origin, "unknown role \"" + std::string(word) + "\" (program, file or uninstaller)");
  }
  if (path_text.empty()) return fail(origin, "expected ROLE PATH");
  const std::filesystem::path path(path_text);
  return PackItem{*role, base / path, path.filename().string(), std::move(origin)};
}

}  // namespace

std::expected<std::vector<PackItem>, PackError> read_pack_list(const std::filesystem::path& list_file) {
  std::ifstream in(list_file);
  if (!in) return std::unexpected(PackError{"cannot read " + list_file.string()});
  const std::filesystem::path base = list_file.parent_path();
  std::vector<PackItem> items;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.starts_with('#')) continue;
    const auto blank = text.find_first_of(" \t");
    const std::string_view role = text.substr(0, blank);
    const std::string_view path = blank == std::string_view::npos ? std::string_view{} : trimmed(text.substr(blank));
    auto item = make_item(role, path, base, list_file.string() + ":" + std::to_string(number));
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

std::expected<std::vector<PackItem>, PackError> items_from_arguments(std::span<const std::string_view> arguments,
                                                                     std::size_t first_argument) {
  std::vector<PackItem> items;
  for (std::size_t i = 0; i < arguments.size(); i += 2) {
    const std::string origin = "argument " + std::to_string(first_argument + i);
    const std::string_view path = i + 1 < arguments.size() ? arguments[i + 1] : std::string_view{};
    auto item = make_item(arguments[i], path, {}, origin);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return items;
}

std::vector<PackError> check_items(const std::vector<PackItem>& items, std::string_view list_name) {
  std::vector<PackError> faults;
  const auto refuse = [&](const std::string& origin, const std::string& what) {
    faults.push_back(PackError{origin + ": " + what});
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PackItem& item = items[i];
    if (!is_file_name(item.name)) {
      refuse(item.origin, "\"" + item.name + "\" is not a plain file name (1 to 100 of A-Z a-z 0-9 . - _, "
                          "no dot first or last, no device name)");
      continue;
    }
    if (is_own_name(item.name)) {
      refuse(item.origin, "\"" + item.name + "\" is a name the setup keeps for its own files (" +
                              std::string(manifest_file_name) + " and names ending in " +
                              std::string(staging_suffix) + " or " + std::string(backup_suffix) +
                              ", in any letter case)");
      continue;
    }
    const auto earlier = std::find_if(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(i),
                                      [&](const PackItem& e) { return names_equal(e.name, item.name); });
    if (earlier != items.begin() + static_cast<std::ptrdiff_t>(i)) {
      refuse(item.origin, "\"" + item.name + "\" repeats the name \"" + earlier->name + "\" of " + earlier->origin);
      continue;
    }
    if (item.role != EntryRole::File) {
      const auto first = std::ranges::find(items, item.role, &PackItem::role);
      if (&*first != &item) {
        refuse(item.origin, "a second " + std::string(role_word(item.role)) + " (the first is " + first->origin + ")");
      }
    }
  }
  for (const EntryRole role : {EntryRole::Program, EntryRole::Uninstaller}) {
    if (std::ranges::find(items, role, &PackItem::role) == items.end()) {
      refuse(std::string(list_name), "no " + std::string(role_word(role)) + " entry");
    }
  }
  return faults;
}

std::vector<PackError> check_files_readable(std::span<const PackItem> items) {
  std::vector<PackError> faults;
  for (const PackItem& item : items) {
    std::error_code error;
    const auto status = std::filesystem::status(item.path, error);
    std::string why;
    if (error) {
      why = error.message();
    } else if (std::filesystem::is_directory(status)) {
      why = "it is a folder";
    } else if (!std::ifstream(item.path, std::ios::binary)) {
      why = "it cannot be opened";
    }
    if (!why.empty()) faults.push_back(PackError{item.origin + ": cannot read " + item.path.string() + ": " + why});
  }
  return faults;
}

}  // namespace tessaro::pack

#include "pack_list.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "manifest/name_rules.h"
#include "system/result.h"

namespace tessaro::pack {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view tree_word = "tree";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::unexpected<PackError> fail(const std::string& origin, const std::string& what) {
  return std::unexpected(PackError{origin + ": " + what});
}

std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One line of a list that is not blank and not a comment.
struct ListLine {
  std::string origin;
  std::string_view word;
  std::string path;
};

// PATH of a list line as an entry name: relative to the list's folder, in "/" form, with "."
// and ".." resolved; none when it leaves that folder.
std::optional<std::string> name_in_list_folder(std::string_view path_text) {
  const fs::path path(path_text);
  if (path.is_absolute() || path.has_root_name()) return std::nullopt;
  const fs::path normal = path.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
  return normal.generic_string();
}

Result<std::vector<ListLine>, PackError> read_lines(const fs::path& list_file) {
  std::ifstream in(list_file);
  if (!in) return std::unexpected(PackError{"cannot read " + list_file.string()});
  std::vector<ListLine> lines;
  std::string line;
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.starts_with('#')) continue;
    const auto blank = text.find_first_of(" \t");
    const std::string origin = list_file.string() + ":" + std::to_string(number);
    const std::string_view word = text.substr(0, blank);
    const std::string_view path = blank == std::string_view::npos ? std::string_view{} : trimmed(text.substr(blank));
    if (word != tree_word && !role_named(word)) {
      return fail(origin, "unknown role " + in_quotes(word) + " (program, file or uninstaller, or tree for a folder)");
    }
    if (path.empty()) return fail(origin, word == tree_word ? "expected tree PATH" : "expected ROLE PATH");
    // The word is a view into `line`, which the next line replaces: keep the word by its role.
    const std::string_view kept_word = word == tree_word ? tree_word : role_word(*role_named(word));
    lines.push_back(ListLine{origin, kept_word, std::string(path)});
  }
  return lines;
}

// The files below a folder of the list, sorted by their names. Links to files are taken as
// the files; a link to a folder is refused, so that a tree never leaves its folder.
Result<std::vector<std::string>, PackError> tree_names(const fs::path& base, const ListLine& line,
                                                       const std::string& folder_name, const fs::path& list_file) {
  const fs::path folder = base / folder_name;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return fail(line.origin, in_quotes(line.path) + " is not a folder");
  std::vector<std::string> names;
  fs::recursive_directory_iterator walk(folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    const fs::directory_entry& entry = *walk;
    const std::string name =
        (fs::path(folder_name) / entry.path().lexically_relative(folder)).lexically_normal().generic_string();
    if (entry.is_directory(error)) {
      if (entry.is_symlink(error))
        return fail(line.origin, in_quotes(name) + " is a link to a folder, which a tree does not follow");
      continue;
    }
    if (!entry.is_regular_file(error)) return fail(line.origin, in_quotes(name) + " is neither a file nor a folder");
    if (!fs::equivalent(entry.path(), list_file, error)) names.push_back(name);
  }
  if (error) return fail(line.origin, "cannot read the folder " + in_quotes(line.path) + ": " + error.message());
  std::ranges::sort(names);
  return names;
}

Result<PackItem, PackError> make_item(std::string_view word, std::string_view path_text, const fs::path& base,
                                      std::string origin) {
  const auto role = role_named(word);
  if (!role) {
    return fail(origin, "unknown role " + in_quotes(word) + " (program, file or uninstaller)");
  }
  if (path_text.empty()) return fail(origin, "expected ROLE PATH");
  const fs::path path(path_text);
  return PackItem{*role, base / path, path.filename().string(), std::move(origin)};
}

std::string name_fault_text(NameFault fault) {
  switch (fault) {
    case NameFault::NotUtf8: return "is not UTF-8";
    case NameFault::Length: return "is empty or longer than " + std::to_string(max_name_units) + " UTF-16 units";
    case NameFault::Character: return "holds a control character or one of \" * : < > ? \\ |";
    case NameFault::SpaceFirst: return "begins with a space";
    case NameFault::DotOrSpaceLast: return "ends with a dot or a space";
    case NameFault::DeviceName:
      return "is a device name to Windows (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, COM or LPT and "
             "\u00B9 \u00B2 \u00B3, before a dot too)";
    case NameFault::OwnName:
      return "is a name the setup keeps for its own files (" + std::string(manifest_file_name) +
             " and names ending in " + std::string(staging_suffix) + " or " + std::string(backup_suffix) +
             ", in any letter case)";
  }
  return {};
}

// Why a path is refused; for one of the setup's own names the name alone says it.
std::string path_fault_text(std::string_view path, const PathFault& fault) {
  const std::string refused = in_quotes(path) + " is not a plain path: ";
  switch (fault.kind) {
    case PathFault::Kind::Name:
      if (fault.name == NameFault::OwnName && fault.component == path) {
        return in_quotes(path) + " " + name_fault_text(fault.name);
      }
      return refused + in_quotes(fault.component) + " " + name_fault_text(fault.name);
    case PathFault::Kind::Components:
      return refused + "more than " + std::to_string(max_path_components) + " names joined by /";
    case PathFault::Kind::Length: return refused + "longer than " + std::to_string(max_path_units) + " UTF-16 units";
    case PathFault::Kind::FileNameLength:
      return refused + "the file's name " + in_quotes(fault.component) + " is longer than " +
             std::to_string(max_file_name_units) + " UTF-16 units, which leaves no room for its staging name";
  }
  return {};
}

// Why an item cannot stand beside the earlier one that it conflicts with.
std::string conflict_text(const PackItem& item, const PackItem& earlier) {
  if (names_equal(item.name, earlier.name)) {
    return in_quotes(item.name) + " repeats the name " + in_quotes(earlier.name) + " of " + earlier.origin;
  }
  if (item.name.size() > earlier.name.size()) {
    return in_quotes(item.name) + " lies in " + in_quotes(earlier.name) + ", which is a file (" + earlier.origin + ")";
  }
  return in_quotes(item.name) + " is a file where the folder of " + in_quotes(earlier.name) + " (" + earlier.origin +
         ") belongs";
}

}  // namespace

Result<std::vector<PackItem>, PackError> read_pack_list(const fs::path& list_file) {
  const auto lines = read_lines(list_file);
  if (!lines) return std::unexpected(lines.error());
  const fs::path base = list_file.parent_path();
  std::vector<std::string> named;  // by the ROLE lines
  for (const ListLine& line : *lines) {
    // The system reads a path only up to a NUL: "..<NUL>x" would be the folder above, and a
    // tree of it would walk that folder.
    if (line.path.find('\0') != std::string::npos) {
      return fail(line.origin, "the path holds a NUL byte, where the system would end it");
    }
    const auto name = name_in_list_folder(line.path);
    if (!name) return fail(line.origin, in_quotes(line.path) + " lies outside the folder of the list");
    if (line.word != tree_word) named.push_back(*name);
  }
  std::vector<PackItem> items;
  for (const ListLine& line : *lines) {
    const std::string name = *name_in_list_folder(line.path);
    if (line.word != tree_word) {
      items.push_back(PackItem{*role_named(line.word), base / name, name, line.origin});
      continue;
    }
    auto found = tree_names(base, line, name, list_file);
    if (!found) return std::unexpected(std::move(found.error()));
    for (std::string& file : *found) {
      if (std::ranges::find(named, file) == named.end()) {
        items.push_back(PackItem{EntryRole::File, base / file, std::move(file), line.origin});
      }
    }
  }
  return items;
}

Result<std::vector<PackItem>, PackError> items_from_arguments(std::span<const std::string_view> arguments,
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
  PathCollisions paths;
  std::vector<const PackItem*> added;  // in the order of paths
  for (const PackItem& item : items) {
    if (const auto fault = path_fault(item.name, PathKind::File)) {
      refuse(item.origin, path_fault_text(item.name, *fault));
      continue;
    }
    if (item.role != EntryRole::File && !is_top_level(item.name)) {
      refuse(item.origin, in_quotes(item.name) + ": the " + std::string(role_word(item.role)) +
                              " lies at the top of the folder, not in a folder of it");
      continue;
    }
    if (const auto earlier = paths.conflict(item.name, PathCollisions::Kind::File)) {
      refuse(item.origin, conflict_text(item, *added[*earlier]));
      continue;
    }
    paths.add(item.name, PathCollisions::Kind::File);
    added.push_back(&item);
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

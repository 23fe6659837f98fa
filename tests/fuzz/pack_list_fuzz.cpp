// Arbitrary bytes as the packer's list, over a small tree made once in a temporary folder.
// Whatever the list says, no item lies outside the list's folder, and every fault names the
// line it concerns by its number (or the list, for what the list as a whole lacks).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "manifest/name_rules.h"
#include "pack_list.h"

namespace {

namespace fs = std::filesystem;
using tessaro::fuzz::require;

fs::path root;       // the temporary folder; a file beside the list's folder lies outside it
fs::path list_file;  // in root/list, beside the files of a client

void write_file(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), std::streamsize(content.size()));
}

void remove_tree() { fs::remove_all(root); }

// The lines of the list as the reader counts them: split at LF, a last line without LF too.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A fault is about a line of the list that exists and holds more than blanks, or about the
// whole list.
void check_fault(std::string_view message, const std::vector<std::string_view>& lines) {
  const std::string prefix = list_file.string() + ":";
  require(message.starts_with(prefix));
  message.remove_prefix(prefix.size());
  if (message.starts_with(' ')) return;
  std::size_t number = 0, digits = 0;
  for (; digits < message.size() && message[digits] >= '0' && message[digits] <= '9' && digits < 10; ++digits) {
    number = number * 10 + std::size_t(message[digits] - '0');
  }
  require(digits > 0 && message.substr(digits).starts_with(": "));
  require(number >= 1 && number <= lines.size());
  require(lines[number - 1].find_first_not_of(" \t\r") != std::string_view::npos);
}

// An item names a file in the list's folder, as the system sees its path too: up to a NUL.
void check_inside(const tessaro::pack::PackItem& item) {
  const fs::path folder = list_file.parent_path();
  const fs::path name(item.name);
  require(!item.name.empty() && name.is_relative() && !name.has_root_name() && item.path == folder / name);
  const fs::path opened = fs::path(item.path.c_str()).lexically_normal().lexically_relative(folder);
  require(!opened.empty() && *opened.begin() != "..");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (fs::temp_directory_path() / "tessaro-pack-list-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  root = pattern;
  std::atexit(remove_tree);
  write_file(root / "outside.txt", "not in the list's folder\n");
  const fs::path folder = root / "list";
  for (const char* name : {"tessaro-desktop.exe", "uninstall.exe", "THIRD-PARTY-NOTICES.txt", "plugins/sftp.dll",
                           "plugins/x64/agent.dll", "locale/de/messages.txt"}) {
    write_file(folder / name, name);
  }
  list_file = folder / "files.list";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  write_file(list_file, text);
  const std::vector<std::string_view> lines = lines_of(text);

  const auto items = tessaro::pack::read_pack_list(list_file);
  if (!items) {
    check_fault(items.error().message, lines);
    return 0;
  }
  for (const tessaro::pack::PackItem& item : *items) {
    check_inside(item);
    check_fault(item.origin + ": ", lines);
  }
  const auto faults = tessaro::pack::check_items(*items, list_file.string());
  for (const tessaro::pack::PackError& fault : faults) check_fault(fault.message, lines);
  for (const tessaro::pack::PackError& fault : tessaro::pack::check_files_readable(*items)) {
    check_fault(fault.message, lines);
  }
  if (faults.empty()) {
    for (const tessaro::pack::PackItem& item : *items) {
      require(tessaro::is_entry_path(item.name) && tessaro::fuzz::path_stays_inside(item.name));
    }
  }
  return 0;
}

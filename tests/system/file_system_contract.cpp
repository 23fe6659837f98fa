// The file rules of Windows that the simulated volume imitates, written once. On the host the
// table runs against the simulation, under Wine against the adapter; where Wine 8 answers
// otherwise than Windows the case says so, and the simulation follows Windows.

#include "file_system_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::contract {
namespace {

using namespace std::string_literals;

// How a call ended, and the tree below the case's folder afterwards.
struct Outcome {
  std::string result;              // "ok", "ok: <what it gave>" or "error N"
  std::vector<std::string> after;  // "d\", "d\x.txt=X", "a.txt=A (read-only)", sorted
};

struct Case {
  std::string label;
  Arrangement given;
  std::function<std::string(Volume&)> act;
  Outcome windows;
  std::optional<Outcome> wine = std::nullopt;  // what Wine 8 answers where it differs
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

// A path below the case's folder; the folder itself for "".
WideString at(const Volume& volume, std::string_view relative) {
  return WideString(relative.empty() ? volume.root() : join_path(volume.root(), relative));
}

std::string code_text(Win32Code code) { return "error " + std::to_string(code); }

template <class T>
std::string result_of(const Win32Result<T>& result) {
  return result ? "ok"s : code_text(result.error());
}

std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text)); }

// The bits the setup reads; Windows and Wine add FILE_ATTRIBUTE_ARCHIVE, the simulation
// FILE_ATTRIBUTE_NORMAL, which the setup never tests.
constexpr std::uint32_t read_bits = file_attribute::read_only | file_attribute::directory;

// The content through the port: open, read to the end in small pieces, close.
Win32Result<std::string> content(FileSystemApi& files, const WideString& path) {
  const auto file =
      files.create_file(path, file_access::generic_read, file_share::all, file_disposition::open_existing);
  if (!file) return std::unexpected(file.error());
  std::string text;
  std::array<std::byte, 3> buffer{};
  for (;;) {
    const auto read = files.read_file(*file, buffer);
    if (!read) {
      files.close_file(*file);
      return std::unexpected(read.error());
    }
    if (*read == 0) break;
    text.append(reinterpret_cast<const char*>(buffer.data()), *read);
  }
  files.close_file(*file);
  return text;
}

void describe_tree(FileSystemApi& files, const NativePath& folder, const std::string& prefix,
                   std::vector<std::string>& lines) {
  const auto listed = files.list_folder(WideString(folder));
  if (!listed) {
    lines.push_back(prefix + "<" + code_text(listed.error()) + ">");
    return;
  }
  for (const FolderEntry& entry : *listed) {
    const std::string name = prefix + from_wide_lossy(entry.name);
    const NativePath path = join_path(folder, entry.name);
    if ((entry.attributes & file_attribute::directory) != 0) {
      lines.push_back(name + "\\");
      describe_tree(files, path, name + "\\", lines);
      continue;
    }
    const auto text = content(files, WideString(path));
    std::string line = name + "=" + (text ? *text : "<" + code_text(text.error()) + ">");
    if ((entry.attributes & file_attribute::read_only) != 0) line += " (read-only)";
    lines.push_back(line);
  }
}

std::vector<std::string> tree(Volume& volume) {
  std::vector<std::string> lines;
  describe_tree(volume.files(), volume.root(), "", lines);
  std::ranges::sort(lines);
  return lines;
}

// --- the acts ---

auto move_replacing(std::string from, std::string to) {
  return [=](Volume& v) { return result_of(v.files().move_file_replace(at(v, from), at(v, to))); };
}
auto move_only(std::string from, std::string to) {
  return [=](Volume& v) { return result_of(v.files().move_file(at(v, from), at(v, to))); };
}
auto delete_file(std::string name) {
  return [=](Volume& v) { return result_of(v.files().delete_file(at(v, name))); };
}
auto create_directory(std::string name) {
  return [=](Volume& v) { return result_of(v.files().create_directory(at(v, name))); };
}
auto remove_directory(std::string name) {
  return [=](Volume& v) { return result_of(v.files().remove_directory(at(v, name))); };
}
auto open(std::string name, std::uint32_t access, std::uint32_t disposition) {
  return [=](Volume& v) {
    const auto file = v.files().create_file(at(v, name), access, file_share::all, disposition);
    if (file) v.files().close_file(*file);
    return result_of(file);
  };
}
auto read_back(std::string name) {
  return [=](Volume& v) {
    const auto text = content(v.files(), at(v, name));
    return text ? "ok: " + *text : code_text(text.error());
  };
}
auto attributes_of(std::string name) {
  return [=](Volume& v) {
    const auto attributes = v.files().get_file_attributes(at(v, name));
    return attributes ? "ok: " + std::to_string(*attributes & read_bits) : code_text(attributes.error());
  };
}
auto set_attributes(std::string name, std::uint32_t attributes) {
  return [=](Volume& v) { return result_of(v.files().set_file_attributes(at(v, name), attributes)); };
}
auto metadata_of(std::string name) {
  return [=](Volume& v) {
    const auto metadata = v.files().query_metadata(at(v, name));
    if (!metadata) return code_text(metadata.error());
    return metadata->is_directory ? "ok: folder"s : "ok: file"s;
  };
}
// The names directly inside, each with the bits the setup reads and a file with its size, sorted.
auto listing_of(std::string name) {
  return [=](Volume& v) {
    auto listed = v.files().list_folder(at(v, name));
    if (!listed) return code_text(listed.error());
    std::ranges::sort(*listed, {}, &FolderEntry::name);
    std::string text = "ok:";
    for (const FolderEntry& entry : *listed) {
      // Appended piece by piece: GCC 12 takes `" " + std::string&&` for an overlapping copy (-Wrestrict).
      text += ' ';
      text += from_wide_lossy(entry.name);
      text += '/';
      text += std::to_string(entry.attributes & read_bits);
      if ((entry.attributes & file_attribute::directory) == 0) {
        text += '/';
        text += std::to_string(entry.size);
      }
    }
    return text;
  };
}
// The final path's part below the case's folder, whose own final path the system may spell
// otherwise (Wine's profile folder is lower-case).
std::string below_root(Volume& v, const Win32Result<NativePath>& path) {
  const auto root = v.files().final_path_name(WideString(v.root()));
  if (!root) return code_text(root.error());
  if (!path) return code_text(path.error());
  if (!path->starts_with(*root)) return "outside the root: " + from_wide_lossy(*path);
  return "ok: " + from_wide_lossy(path->substr(root->size()));
}
auto final_path_below_root(std::string name) {
  return [=](Volume& v) { return below_root(v, v.files().final_path_name(at(v, name))); };
}
// The same, asked of a handle that opened the name for reading.
auto final_path_of_opened_below_root(std::string name) {
  return [=](Volume& v) {
    FileSystemApi& files = v.files();
    const auto file =
        files.create_file(at(v, name), file_access::generic_read, file_share::all, file_disposition::open_existing);
    if (!file) return code_text(file.error());
    const auto path = files.final_path_of(*file);
    files.close_file(*file);
    return below_root(v, path);
  };
}
// The file opened and marked for deletion unless kept, with the part of the path that `keep` was
// asked about below the case's folder; the mark taken back when asked, a second open tried while
// the handle is open, then the handle closed.
auto mark_for_deletion(std::string name, bool keep_it, bool take_back) {
  return [=](Volume& v) {
    FileSystemApi& files = v.files();
    const auto root = files.final_path_name(WideString(v.root()));
    if (!root) return code_text(root.error());
    std::string asked = "not asked";
    const auto marked = files.open_marked_for_deletion(at(v, name), [&](const NativePath& found) {
      asked = found.starts_with(*root) ? "asked " + from_wide_lossy(found.substr(root->size()))
                                       : "asked outside the root: " + from_wide_lossy(found);
      return keep_it;
    });
    if (!marked) return code_text(marked.error()) + ", " + asked;
    if (!*marked) return "kept, " + asked;
    std::string text = "marked, " + asked;
    if (take_back) text += ", taken back: " + result_of(files.set_delete_on_close(**marked, false));
    const auto again =
        files.create_file(at(v, name), file_access::generic_read, file_share::all, file_disposition::open_existing);
    text += ", opened again: " + result_of(again);
    if (again) files.close_file(*again);
    files.close_file(**marked);
    return text;
  };
}
// A new file written in two pieces and flushed, then read through a write-only handle.
auto write_then_read_write_only(std::string name) {
  return [=](Volume& v) {
    FileSystemApi& files = v.files();
    const auto file = files.create_file(at(v, name), file_access::generic_write, 0, file_disposition::create_new);
    if (!file) return code_text(file.error());
    std::string text = result_of(files.write_file(*file, bytes_of("hello ")));
    text += ", " + result_of(files.write_file(*file, bytes_of("world")));
    text += ", " + result_of(files.flush_file_buffers(*file));
    std::array<std::byte, 4> buffer{};
    text += ", read " + result_of(files.read_file(*file, buffer));
    files.close_file(*file);
    return text;
  };
}
// A second open of a file that a handle of ours holds, and a delete beside both.
struct HandleUse {
  std::uint32_t access;
  std::uint32_t share;
};
auto beside_own_handle(std::string name, HandleUse first_use, HandleUse second_use) {
  return [=](Volume& v) {
    FileSystemApi& files = v.files();
    const auto first =
        files.create_file(at(v, name), first_use.access, first_use.share, file_disposition::open_existing);
    if (!first) return "first " + code_text(first.error());
    const auto second =
        files.create_file(at(v, name), second_use.access, second_use.share, file_disposition::open_existing);
    if (second) files.close_file(*second);
    const std::string text = "open " + result_of(second) + ", delete " + result_of(files.delete_file(at(v, name)));
    files.close_file(*first);
    return text;
  };
}

const std::string denied = code_text(win32_error::access_denied);
const std::string not_found = code_text(win32_error::file_not_found);
const std::string no_path = code_text(win32_error::path_not_found);
const std::string sharing = code_text(win32_error::sharing_violation);
const std::string exists = code_text(win32_error::already_exists);

const Arrangement a_and_b{.files = {{"a.txt", "A"}, {"b.txt", "B"}}};
const std::string folder = std::to_string(file_attribute::directory);
const std::string read_only = std::to_string(file_attribute::read_only);

const Case cases[] = {
    // --- MoveFileExW with MOVEFILE_REPLACE_EXISTING ---
    // Wine keeps the name of the file it replaced, and changes no letter case by a rename.
    {"a replacing move takes the target's place with the name as given",
     a_and_b,
     move_replacing("a.txt", "B.TXT"),
     {"ok", {"B.TXT=A"}},
     Outcome{"ok", {"b.txt=A"}}},
    {"a replacing move onto itself changes only the letter case",
     {.files = {{"a.txt", "A"}}},
     move_replacing("a.txt", "A.Txt"),
     {"ok", {"A.Txt=A"}},
     Outcome{"ok", {"a.txt=A"}}},
    {"a file does not replace a folder",
     {.folders = {"d"}, .files = {{"a.txt", "A"}}},
     move_replacing("a.txt", "D"),
     {denied, {"a.txt=A", "d\\"}}},
    {"a folder is renamed with what it holds",
     {.files = {{"d\\inner\\x.txt", "X"}}},
     move_replacing("d", "e"),
     {"ok", {"e\\", "e\\inner\\", "e\\inner\\x.txt=X"}}},
    // Wine replaces the file with the folder.
    {"a folder does not replace a file",
     {.folders = {"d"}, .files = {{"a.txt", "A"}}},
     move_replacing("d", "a.txt"),
     {denied, {"a.txt=A", "d\\"}},
     Outcome{"ok", {"a.txt\\"}}},
    {"a missing source is not found", {}, move_replacing("a.txt", "b.txt"), {not_found, {}}},
    {"a source in a missing folder is a missing path", {}, move_replacing("x\\a.txt", "b.txt"), {no_path, {}}},
    {"a target in a missing folder is a missing path",
     {.files = {{"a.txt", "A"}}},
     move_replacing("a.txt", "x\\a.txt"),
     {no_path, {"a.txt=A"}}},
    {"a held source is a sharing violation",
     {.files = {{"a.txt", "A"}}, .held = {"a.txt"}},
     move_replacing("a.txt", "c.txt"),
     {sharing, {"a.txt=A"}}},
    {"a held target is not replaced",
     {.files = a_and_b.files, .held = {"b.txt"}},
     move_replacing("a.txt", "b.txt"),
     {denied, {"a.txt=A", "b.txt=B"}}},
    // Wine renames a folder whatever is open inside it.
    {"a folder holding a held file is not renamed",
     {.files = {{"d\\x.txt", "X"}}, .held = {"d\\x.txt"}},
     move_replacing("d", "e"),
     {denied, {"d\\", "d\\x.txt=X"}},
     Outcome{"ok", {"e\\", "e\\x.txt=X"}}},
    // Wine replaces a read-only target.
    {"a read-only target is not replaced",
     {.files = a_and_b.files, .read_only = {"b.txt"}},
     move_replacing("a.txt", "b.txt"),
     {denied, {"a.txt=A", "b.txt=B (read-only)"}},
     Outcome{"ok", {"b.txt=A"}}},
    {"a read-only file itself moves and keeps the attribute",
     {.files = a_and_b.files, .read_only = {"a.txt"}},
     move_replacing("a.txt", "b.txt"),
     {"ok", {"b.txt=A (read-only)"}}},

    // --- MoveFileExW without flags ---
    {"a plain move never replaces a file", a_and_b, move_only("a.txt", "B.TXT"), {exists, {"a.txt=A", "b.txt=B"}}},
    {"a plain move never replaces a folder",
     {.folders = {"d"}, .files = {{"a.txt", "A"}}},
     move_only("a.txt", "d"),
     {exists, {"a.txt=A", "d\\"}}},
    {"a plain move takes a free name", a_and_b, move_only("a.txt", "c.txt"), {"ok", {"b.txt=B", "c.txt=A"}}},
    {"a plain move onto itself changes only the letter case",
     {.files = {{"a.txt", "A"}}},
     move_only("a.txt", "A.Txt"),
     {"ok", {"A.Txt=A"}},
     Outcome{"ok", {"a.txt=A"}}},
    {"a read-only file moves plainly",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     move_only("a.txt", "c.txt"),
     {"ok", {"c.txt=A (read-only)"}}},
    {"a plain move of a missing source is not found", {}, move_only("a.txt", "b.txt"), {not_found, {}}},

    // --- DeleteFileW ---
    {"a file is deleted whatever the letter case", {.files = {{"a.txt", "A"}}}, delete_file("A.TXT"), {"ok", {}}},
    {"deleting a missing file is not found", {}, delete_file("a.txt"), {not_found, {}}},
    {"deleting in a missing folder is a missing path", {}, delete_file("x\\a.txt"), {no_path, {}}},
    {"a folder is not deleted as a file", {.folders = {"d"}}, delete_file("d"), {denied, {"d\\"}}},
    {"a read-only file is not deleted",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     delete_file("a.txt"),
     {denied, {"a.txt=A (read-only)"}}},
    {"a held file is not deleted",
     {.files = {{"a.txt", "A"}}, .held = {"a.txt"}},
     delete_file("a.txt"),
     {sharing, {"a.txt=A"}}},

    // --- a mark for deletion, after the question where the name leads, that goes with the handle
    // or is taken back ---
    {"a marked file refuses a new open and goes when its handle closes",
     {.files = {{"a.txt", "A"}}},
     mark_for_deletion("a.txt", false, false),
     {"marked, asked \\a.txt, opened again: " + denied, {}},
     // Wine lets a file whose deletion is pending be opened again.
     Outcome{"marked, asked \\a.txt, opened again: ok", {}}},
    {"a file is asked about by its stored name, then marked",
     {.files = {{"Mixed\\Case.Txt", "A"}}},
     mark_for_deletion("MIXED\\case.txt", false, false),
     {"marked, asked \\Mixed\\Case.Txt, opened again: " + denied, {"Mixed\\"}},
     Outcome{"marked, asked \\Mixed\\Case.Txt, opened again: ok", {"Mixed\\"}}},
    {"a mark taken back keeps the file",
     {.files = {{"a.txt", "A"}}},
     mark_for_deletion("a.txt", false, true),
     {"marked, asked \\a.txt, taken back: ok, opened again: ok", {"a.txt=A"}}},
    {"a file kept after the question is not marked",
     {.files = {{"a.txt", "A"}}},
     mark_for_deletion("a.txt", true, false),
     {"kept, asked \\a.txt", {"a.txt=A"}}},
    {"a read-only file refuses the mark",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     mark_for_deletion("a.txt", false, false),
     {denied + ", asked \\a.txt", {"a.txt=A (read-only)"}}},
    {"a held file is not opened to be marked",
     {.files = {{"a.txt", "A"}}, .held = {"a.txt"}},
     mark_for_deletion("a.txt", false, false),
     {sharing + ", not asked", {"a.txt=A"}}},
    {"a folder is not opened to be marked",
     {.folders = {"d"}},
     mark_for_deletion("d", false, false),
     {denied + ", not asked", {"d\\"}}},
    {"a missing file is not found to be marked",
     {},
     mark_for_deletion("a.txt", false, false),
     {not_found + ", not asked", {}}},
    {"a missing folder is a missing path to be marked",
     {},
     mark_for_deletion("x\\a.txt", false, false),
     {no_path + ", not asked", {}}},

    // --- attributes ---
    {"the read-only attribute reads back, whatever the letter case",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     attributes_of("A.TXT"),
     {"ok: " + read_only, {"a.txt=A (read-only)"}}},
    {"clearing the attribute lets the file go",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     [](Volume& v) {
       const std::string cleared = set_attributes("a.txt", file_attribute::normal)(v);
       return cleared + ", " + delete_file("a.txt")(v);
     },
     {"ok, ok", {}}},
    {"a folder reads as a folder", {.folders = {"d"}}, attributes_of("d"), {"ok: " + folder, {"d\\"}}},
    {"the attributes of a missing name are not found", {}, attributes_of("missing"), {not_found, {}}},
    {"the attributes in a missing folder are a missing path", {}, attributes_of("x\\y"), {no_path, {}}},
    {"setting the attributes of a missing name is not found",
     {},
     set_attributes("missing", file_attribute::normal),
     {not_found, {}}},
    {"a held file's attributes read",
     {.files = {{"a.txt", "A"}}, .held = {"a.txt"}},
     attributes_of("a.txt"),
     {"ok: 0", {"a.txt=A"}}},
    {"metadata tells a file", {.files = {{"a.txt", "A"}}}, metadata_of("a.txt"), {"ok: file", {"a.txt=A"}}},
    {"metadata tells a folder", {.folders = {"d"}}, metadata_of("D"), {"ok: folder", {"d\\"}}},
    {"metadata of a missing name is not found", {}, metadata_of("missing"), {not_found, {}}},
    {"metadata of a held file is no open for data",
     {.files = {{"a.txt", "A"}}, .held = {"a.txt"}},
     metadata_of("a.txt"),
     {"ok: file", {"a.txt=A"}}},

    // --- CreateFileW ---
    {"a new file over an existing one whatever its case exists",
     {.files = {{"a.txt", "A"}}},
     open("A.TXT", file_access::generic_write, file_disposition::create_new),
     {code_text(win32_error::file_exists), {"a.txt=A"}}},
    {"a new file in a missing folder is a missing path",
     {},
     open("x\\a.txt", file_access::generic_write, file_disposition::create_new),
     {no_path, {}}},
    {"opening a missing file is not found",
     {},
     open("a.txt", file_access::generic_read, file_disposition::open_existing),
     {not_found, {}}},
    {"opening a folder as a file is denied",
     {.folders = {"d"}},
     open("d", file_access::generic_read | file_access::generic_write, file_disposition::open_existing),
     {denied, {"d\\"}}},
    {"a held file does not open",
     {.files = {{"a.txt", "A"}}, .held = {"a.txt"}},
     open("a.txt", file_access::generic_read, file_disposition::open_existing),
     {sharing, {"a.txt=A"}}},
    {"a read-only file opens for reading",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     read_back("a.txt"),
     {"ok: A", {"a.txt=A (read-only)"}}},
    // Wine opens a read-only file for writing (as root, whom the Unix mode bits do not stop).
    {"a read-only file does not open for writing",
     {.files = {{"a.txt", "A"}}, .read_only = {"a.txt"}},
     open("a.txt", file_access::generic_write, file_disposition::open_existing),
     {denied, {"a.txt=A (read-only)"}},
     Outcome{"ok", {"a.txt=A (read-only)"}}},
    {"a new file is written in pieces, flushed, and a write-only handle does not read",
     {},
     write_then_read_write_only("new.bin"),
     {"ok, ok, ok, read " + denied, {"new.bin=hello world"}}},
    {"readers that share reading open together, and keep deletes out",
     {.files = {{"a.txt", "A"}}},
     beside_own_handle("a.txt", {file_access::generic_read, file_share::read},
                       {file_access::generic_read, file_share::read | file_share::write}),
     {"open ok, delete " + sharing, {"a.txt=A"}}},
    {"a reader that shares only reading keeps writers out",
     {.files = {{"a.txt", "A"}}},
     beside_own_handle("a.txt", {file_access::generic_read, file_share::read},
                       {file_access::generic_write, file_share::all}),
     {"open " + sharing + ", delete " + sharing, {"a.txt=A"}}},
    {"a reader that does not share writing cannot join a writer",
     {.files = {{"a.txt", "A"}}},
     beside_own_handle("a.txt", {file_access::generic_write, file_share::all},
                       {file_access::generic_read, file_share::read}),
     {"open " + sharing + ", delete ok", {}}},
    {"handles that share everything let others open and delete",
     {.files = {{"a.txt", "A"}}},
     beside_own_handle("a.txt", {file_access::generic_read | file_access::generic_write, file_share::all},
                       {file_access::generic_read | file_access::generic_write, file_share::all}),
     {"open ok, delete ok", {}}},

    // --- folders ---
    {"a folder is created", {}, create_directory("d"), {"ok", {"d\\"}}},
    {"creating an existing folder, whatever its case, says it exists",
     {.folders = {"d"}},
     create_directory("D"),
     {exists, {"d\\"}}},
    {"a folder in a missing folder is a missing path", {}, create_directory("x\\y"), {no_path, {}}},
    {"an empty folder is removed", {.folders = {"d"}}, remove_directory("d"), {"ok", {}}},
    {"a folder that holds a file stays",
     {.files = {{"d\\f.txt", "f"}}},
     remove_directory("d"),
     {code_text(win32_error::dir_not_empty), {"d\\", "d\\f.txt=f"}}},
    {"a file is not removed as a folder",
     {.files = {{"f.txt", "f"}}},
     remove_directory("f.txt"),
     {code_text(win32_error::directory), {"f.txt=f"}}},

    // --- FindFirstFileExW and FindNextFileW ---
    {"a listing gives each name once with its attributes and a file its size",
     {.files = {{"Plain.txt", "plain"}, {"locked.txt", ""}, {"Sub\\inner.txt", "i"}}, .read_only = {"locked.txt"}},
     listing_of(""),
     {"ok: Plain.txt/0/5 Sub/" + folder + " locked.txt/" + read_only + "/0",
      {"Plain.txt=plain", "Sub\\", "Sub\\inner.txt=i", "locked.txt= (read-only)"}}},
    {"an empty folder lists nothing", {.folders = {"empty"}}, listing_of("EMPTY"), {"ok:", {"empty\\"}}},
    {"a missing folder is a missing path", {}, listing_of("missing"), {no_path, {}}},
    {"a folder below a missing one is a missing path", {}, listing_of("missing\\deeper"), {no_path, {}}},
    // Wine 8 answers ERROR_INVALID_NAME; the setup never lists a name it has not seen as a folder.
    {"a file listed as a folder is no folder",
     {.files = {{"f.txt", "f"}}},
     listing_of("f.txt"),
     {code_text(win32_error::directory), {"f.txt=f"}},
     Outcome{code_text(123), {"f.txt=f"}}},

    // --- GetFinalPathNameByHandleW ---
    {"the final path gives the stored case",
     {.files = {{"Mixed\\Case.Txt", ""}}},
     final_path_below_root("MIXED\\case.txt"),
     {"ok: \\Mixed\\Case.Txt", {"Mixed\\", "Mixed\\Case.Txt="}}},
    {"the final path of a missing name is not found", {}, final_path_below_root("missing"), {not_found, {}}},
    {"the final path of an open file gives the stored case",
     {.files = {{"Mixed\\Case.Txt", "x"}}},
     final_path_of_opened_below_root("MIXED\\case.txt"),
     {"ok: \\Mixed\\Case.Txt", {"Mixed\\", "Mixed\\Case.Txt=x"}}},
};

class FileRules : public testing::TestWithParam<Case> {};

TEST_P(FileRules, AreThoseOfWindows) {
  const Case& c = GetParam();
  const std::unique_ptr<Volume> volume = make_volume();
  volume->arrange(c.given);
  const std::string result = c.act(*volume);
  volume->release_held();
  const Outcome& expected = volume->under_wine() && c.wine ? *c.wine : c.windows;
  EXPECT_EQ(result, expected.result);
  EXPECT_EQ(tree(*volume), expected.after);
}

INSTANTIATE_TEST_SUITE_P(Table, FileRules, testing::ValuesIn(cases), [](const auto& test) {
  std::string name;
  for (const char ch : test.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

}  // namespace
}  // namespace tessaro::contract

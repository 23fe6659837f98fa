#include "manifest/manifest.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "errors/errors.h"
#include "manifest/name_rules.h"
#include "system/result.h"
#include "text/native_path.h"
#include "text/utf8.h"
#include "text/wide_text.h"

namespace tessaro {
namespace {

constexpr std::string_view comment_line =
    "# The install manifest of Tessaro, written by its setup. Update and uninstall remove only the files named here.";

// A real manifest is well under a kilobyte; anything beyond this is not one of ours, and
// reading it whole would only cost memory.
constexpr std::size_t manifest_size_limit = 16 * 1024 * 1024;
constexpr std::size_t read_chunk = 64 * 1024;

// The Unicode White_Space property.
bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_blank(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto cp = next_code_point(line, i);
    if (!cp || !is_white_space(*cp)) return false;
  }
  return true;
}

// Why a text is no manifest: the line at fault, or none for the text as a whole (it names no
// version), and what is wrong there.
struct TextFault {
  std::optional<std::size_t> line;
  std::string what;
};

std::unexpected<TextFault> line_fault(std::size_t line_number, std::string_view what, std::string_view subject) {
  return std::unexpected(TextFault{line_number, std::string(what) + std::string(subject)});
}

// "line 7: invalid file ../x.txt", or for the text as a whole, "no version line".
std::string fault_text(const TextFault& fault) {
  return fault.line ? "line " + std::to_string(*fault.line) + ": " + fault.what : fault.what;
}

// The lines of a text split at LF, each without its LF and without a CR right before it.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);  // a last line without LF keeps everything, a CR included
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Builds the manifest one record at a time, refusing what cannot stand beside the records
// before it.
class ManifestBuilder {
 public:
  Result<void, TextFault> add(std::size_t line_number, std::string_view key, std::string_view value) {
    if (key == "version") {
      if (version_seen_) return unknown(line_number, key);
      manifest_.version = std::string(value);
      version_seen_ = true;
      return {};
    }
    if (key == "shortcut") {
      if (manifest_.shortcut || !is_shortcut_name(value)) return unknown(line_number, key);
      manifest_.shortcut = std::string(value);
      return {};
    }
    if (const auto role = role_named(key)) {
      if (!is_acceptable_path(value, *role, PathCollisions::Kind::File)) {
        return line_fault(line_number, "invalid file ", value);
      }
      manifest_.entries.push_back(ManifestEntry{std::string(value), *role});
      return {};
    }
    if (key == "folder") {
      if (!is_acceptable_path(value, EntryRole::File, PathCollisions::Kind::Folder)) {
        return line_fault(line_number, "invalid folder ", value);
      }
      manifest_.folders.emplace_back(value);
      return {};
    }
    return unknown(line_number, key);
  }

  Result<Manifest, TextFault> finish() && {
    if (!version_seen_) return std::unexpected(TextFault{std::nullopt, "no version line"});
    return std::move(manifest_);
  }

 private:
  static std::unexpected<TextFault> unknown(std::size_t line_number, std::string_view key) {
    return line_fault(line_number, "unknown ", key);
  }

  // A path of the rules that no earlier file or folder collides with; the program and the
  // uninstaller lie at the top. Paths are taken once they pass.
  bool is_acceptable_path(std::string_view path, EntryRole role, PathCollisions::Kind kind) {
    if (path_fault(path, kind) || (role != EntryRole::File && !is_top_level(path)) || paths_.conflict(path, kind)) {
      return false;
    }
    paths_.add(path, kind);
    return true;
  }

  Manifest manifest_;
  PathCollisions paths_;
  bool version_seen_ = false;
};

// The key and the value of a line that is neither blank nor a comment: the parts before and
// after its first space. None for a line without a space.
std::optional<std::pair<std::string_view, std::string_view>> record_of(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return std::pair{line.substr(0, space), line.substr(space + 1)};
}

bool is_skipped(std::string_view line) {
  // The comment test looks at the raw line: "  # x" is not a comment.
  return line.starts_with('#') || is_blank(line);
}

Result<Manifest, TextFault> parse_text(std::string_view text) {
  ManifestBuilder builder;
  std::size_t line_number = 0;
  for (const std::string_view line : split_lines(text)) {
    ++line_number;
    if (is_skipped(line)) continue;
    const auto record = record_of(line);
    if (!record) return line_fault(line_number, "no value", "");
    if (auto added = builder.add(line_number, record->first, record->second); !added) {
      return std::unexpected(added.error());
    }
  }
  return std::move(builder).finish();
}

// The value of the first "version" line of a text that does not parse: a later format keeps
// that line as it is, so that this setup still knows what it would replace.
std::optional<std::string> first_version(std::string_view text) {
  for (const std::string_view line : split_lines(text)) {
    if (is_skipped(line)) continue;
    if (const auto record = record_of(line); record && record->first == "version") return std::string(record->second);
  }
  return std::nullopt;
}

}  // namespace

std::string render_manifest(const Manifest& manifest) {
  std::string text;
  const auto line = [&](std::string_view key, std::string_view value) {
    text += key;
    text += ' ';
    text += value;
    text += '\n';
  };
  text += comment_line;
  text += '\n';
  line("version", manifest.version);
  for (const ManifestEntry& entry : manifest.entries) line(role_word(entry.role), entry.name);
  for (const std::string& folder : manifest.folders) line("folder", folder);
  if (manifest.shortcut) line("shortcut", *manifest.shortcut);
  return text;
}

Result<Manifest, ManifestError> parse_manifest(std::string_view text) {
  auto parsed = parse_text(text);
  if (parsed) return std::move(*parsed);
  const TextFault& fault = parsed.error();
  return std::unexpected(ManifestError{fault.line ? "manifest " + fault_text(fault) : "manifest without version"});
}

std::optional<std::string> installed_version(const ManifestFile& file) {
  if (file.manifest) return file.manifest->version;
  if (file.unused) return file.unused->version;
  return std::nullopt;
}

Result<ManifestFile, Win32Code> read_manifest(FileSystemApi& files, const NativePath& folder) {
  const auto file = files.create_file(to_wide(join_path(folder, manifest_file_name)), file_access::generic_read,
                                      file_share::all, file_disposition::open_existing);
  if (!file) {
    if (is_not_found(file.error())) return ManifestFile{};
    return std::unexpected(file.error());
  }
  std::string text;
  std::optional<Win32Code> failure;
  bool complete = false;
  std::vector<std::byte> buffer(read_chunk);
  while (text.size() <= manifest_size_limit) {
    const auto read = files.read_file(*file, buffer);
    if (!read) {
      failure = read.error();
      break;
    }
    if (*read == 0) {
      complete = true;
      break;
    }
    text.append(reinterpret_cast<const char*>(buffer.data()), *read);
  }
  files.close_file(*file);
  if (failure) return std::unexpected(*failure);
  if (!complete) return ManifestFile{.unused = UnusedManifest{"larger than any manifest", std::nullopt}};
  // Its version goes into messages and the log as text, so a file that is no UTF-8 names none.
  if (!is_valid_utf8(text)) return ManifestFile{.unused = UnusedManifest{"not UTF-8", std::nullopt}};
  auto manifest = parse_text(text);
  if (!manifest) return ManifestFile{.unused = UnusedManifest{fault_text(manifest.error()), first_version(text)}};
  return ManifestFile{.manifest = std::move(*manifest)};
}

}  // namespace tessaro

#include "simulated_file_system.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tessaro::sim {
namespace {

constexpr std::u16string_view long_path_prefix = u"\\\\?\\";
constexpr std::u16string_view system_drive_root = u"C:\\";

// The volume compares names by upper-casing each unit. ASCII, Latin-1, basic Greek and
// Cyrillic letters are folded; that is as far as the tests' names go.
char16_t fold_unit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
  if (c == 0x03C2) return 0x03A3;  // the final sigma is a sigma
  if (c >= 0x03B1 && c <= 0x03C9) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0430 && c <= 0x044F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x0450 && c <= 0x045F) return static_cast<char16_t>(c - 0x50);
  if (c == u'/') return u'\\';
  return c;
}

std::u16string fold(std::u16string_view path) {
  std::u16string key(path);
  std::transform(key.begin(), key.end(), key.begin(), fold_unit);
  return key;
}

bool is_drive_root(std::u16string_view path) { return path.size() == 3 && path[1] == u':' && path[2] == u'\\'; }

// Separators unified, doubled ones collapsed, the "\\?\" prefix and a trailing
// separator dropped; "X:" alone is the root "X:\".
NativePath normalise(std::u16string_view path) {
  if (path.starts_with(long_path_prefix)) path.remove_prefix(long_path_prefix.size());
  NativePath out(path.size(), u'\0');  // written in place, then cut to its length
  std::size_t length = 0;
  for (char16_t c : path) {
    if (c == u'/') c = u'\\';
    if (c == u'\\' && length > 0 && out[length - 1] == u'\\') continue;
    out[length++] = c;
  }
  out.resize(length);
  if (out.size() == 2 && out[1] == u':') out.push_back(u'\\');
  while (out.size() > 1 && out.back() == u'\\' && !is_drive_root(out)) out.pop_back();
  return out;
}

bool inside(std::u16string_view key, std::u16string_view folder_key) {
  if (folder_key.empty()) return false;
  if (folder_key.back() == u'\\') return key.size() > folder_key.size() && key.starts_with(folder_key);
  return key.size() > folder_key.size() + 1 && key.starts_with(folder_key) && key[folder_key.size()] == u'\\';
}

NativePath child_path(const NativePath& parent, std::u16string_view name) {
  NativePath path;
  path.reserve(parent.size() + 1 + name.size());
  path += parent;
  if (parent.back() != u'\\') path += u'\\';
  path += name;
  return path;
}

}  // namespace

bool SimulatedFileSystem::KeyOrder::operator()(std::u16string_view a, std::u16string_view b) const {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (std::uint64_t a_units = 0, b_units = 0; i + 4 <= common; i += 4) {
    std::memcpy(&a_units, a.data() + i, sizeof a_units);
    std::memcpy(&b_units, b.data() + i, sizeof b_units);
    if (a_units != b_units) break;
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

SimulatedFileSystem::SimulatedFileSystem(SimulationCore& core) : core_(core) {
  const NativePath root(system_drive_root);
  nodes_[fold(root)] = std::make_shared<Node>(Node{root, true, {}, {}});
}

std::optional<std::u16string_view> SimulatedFileSystem::Place::parent_key() const {
  if (!parent_length) return std::nullopt;
  return std::u16string_view(key).substr(0, *parent_length);
}

SimulatedFileSystem::Place SimulatedFileSystem::place_of(std::u16string_view path) const {
  Place place;
  place.path = normalise(path);
  place.key = fold(place.path);
  if (is_drive_root(place.path)) {
    place.name_start = place.path.size();
    return place;
  }
  const std::size_t separator = place.path.rfind(u'\\');
  if (separator == NativePath::npos) return place;  // a relative name: there is no current folder, so no parent
  // The parent is a start of the path ("X:\" for the root), so its key is that start of the key.
  place.parent_length = separator == 2 && place.path[1] == u':' ? 3 : separator;
  place.name_start = separator + 1;
  return place;
}

std::shared_ptr<SimulatedFileSystem::Node> SimulatedFileSystem::find(std::u16string_view key) const {
  const auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : it->second;
}

std::shared_ptr<SimulatedFileSystem::Node> SimulatedFileSystem::followed(std::shared_ptr<Node> node) const {
  if (!node || !node->link_target) return node;
  return find(place_of(*node->link_target).key);
}

bool SimulatedFileSystem::parent_is_folder(const Place& place) const {
  if (!place.parent_key()) return false;
  const auto parent = find(*place.parent_key());
  return parent && parent->directory;
}

Win32Code SimulatedFileSystem::missing_error(const Place& place) const {
  return parent_is_folder(place) ? win32_error::file_not_found : win32_error::path_not_found;
}

Win32Result<std::shared_ptr<SimulatedFileSystem::Node>> SimulatedFileSystem::opened_object(const Place& place) const {
  const auto node = find(place.key);
  if (!node) return std::unexpected(missing_error(place));
  auto object = followed(node);
  if (!object) return std::unexpected(win32_error::file_not_found);
  return object;
}

std::shared_ptr<SimulatedFileSystem::Node> SimulatedFileSystem::insert(const Place& place, bool directory) {
  const auto parent = find(*place.parent_key());
  auto node = std::make_shared<Node>(Node{child_path(parent->path, place.name()), directory, {}, {}});
  nodes_[place.key] = node;
  return node;
}

bool SimulatedFileSystem::held(const std::u16string& key) const {
  const auto hold = held_.find(key);
  return hold != held_.end() && (!hold->second || core_.now() < *hold->second);
}

bool SimulatedFileSystem::read_only(const std::shared_ptr<Node>& node) const {
  return node && !node->directory && (node->attributes & file_attribute::read_only) != 0;
}

bool SimulatedFileSystem::handles_allow_removal(const Node& node) const {
  return std::all_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return entry.second.node.get() != &node || (entry.second.share & file_share::remove) != 0;
  });
}

bool SimulatedFileSystem::handles_allow_open(const Node& node, std::uint32_t access, std::uint32_t share) const {
  const auto wants = [](std::uint32_t rights, std::uint32_t right) { return (rights & right) != 0; };
  return std::all_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    const OpenFile& other = entry.second;
    if (other.node.get() != &node) return true;
    if (wants(access, file_access::generic_read) && !wants(other.share, file_share::read)) return false;
    if (wants(access, file_access::generic_write) && !wants(other.share, file_share::write)) return false;
    if (wants(other.access, file_access::generic_read) && !wants(share, file_share::read)) return false;
    if (wants(other.access, file_access::generic_write) && !wants(share, file_share::write)) return false;
    return true;
  });
}

bool SimulatedFileSystem::has_open_descendant(const std::u16string& folder_key) const {
  const bool any_held = std::any_of(held_.begin(), held_.end(), [&](const auto& hold) {
    return inside(hold.first, folder_key) && held(hold.first) && find(hold.first) != nullptr;
  });
  const bool any_handle = std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
    return inside(fold(entry.second.node->path), folder_key);
  });
  return any_held || any_handle;
}

auto SimulatedFileSystem::below(const std::u16string& folder_key) const
    -> std::pair<NodeMap::const_iterator, NodeMap::const_iterator> {
  // The keys that start with the folder's key and a separator; a key never ends in one but a
  // drive root's, and the unit after the separator bounds them.
  std::u16string prefix;
  prefix.reserve(folder_key.size() + 1);
  prefix += folder_key;
  if (!prefix.ends_with(u'\\')) prefix += u'\\';
  const auto first = nodes_.upper_bound(prefix);
  prefix.back() = u']';  // the unit after the separator
  return {first, nodes_.lower_bound(prefix)};
}

void SimulatedFileSystem::rekey(const std::u16string& old_key, const NativePath& new_path) {
  const auto source = nodes_.find(old_key);
  const std::size_t old_length = source->second->path.size();
  std::vector<std::shared_ptr<Node>> moved{source->second};
  nodes_.erase(source);
  const auto [first, last] = below(old_key);
  for (auto it = first; it != last; ++it) moved.push_back(it->second);
  nodes_.erase(first, last);
  for (const auto& node : moved) {
    node->path = new_path + node->path.substr(old_length);
    nodes_[fold(node->path)] = node;
  }
}

std::uint32_t SimulatedFileSystem::reported_attributes(const Node& node) {
  if (node.link_target && node.link_reported) {
    return file_attribute::reparse_point | (node.directory ? file_attribute::directory : 0);
  }
  if (node.directory) return file_attribute::directory;
  return node.attributes == 0 ? file_attribute::normal : node.attributes;
}

SimulatedFileSystem::OpenFile* SimulatedFileSystem::open_file(FileHandle file) {
  const auto it = handles_.find(static_cast<std::uintptr_t>(file));
  return it == handles_.end() ? nullptr : &it->second;
}

// --- what a test sets up ---

void SimulatedFileSystem::add_directory(const NativePath& path) {
  const Place place = place_of(path);
  if (find(place.key) || !place.parent_key()) return;
  const auto separator = place.path.rfind(u'\\');
  add_directory(place.path.substr(0, separator + (separator == 2 ? 1 : 0)));
  insert(place, true);
}

void SimulatedFileSystem::add_file(const NativePath& path, std::string_view content) {
  const Place place = place_of(path);
  if (!place.parent_key()) return;
  const auto separator = place.path.rfind(u'\\');
  add_directory(place.path.substr(0, separator + (separator == 2 ? 1 : 0)));
  auto node = find(place.key);
  if (!node) node = insert(place, false);
  if (node->directory) return;
  node->content = std::string(content);
  node->flushed = node->content;
}

void SimulatedFileSystem::add_link(const NativePath& path, const NativePath& target, bool to_folder,
                                   bool attribute_reported) {
  const Place place = place_of(path);
  if (!place.parent_key()) return;
  const auto separator = place.path.rfind(u'\\');
  add_directory(place.path.substr(0, separator + (separator == 2 ? 1 : 0)));
  nodes_.erase(place.key);
  const auto node = insert(place, to_folder);
  node->link_target = target;
  node->link_reported = attribute_reported;
}

void SimulatedFileSystem::hold_open(const NativePath& path, std::optional<std::uint64_t> for_milliseconds) {
  std::optional<std::uint64_t> until;
  if (for_milliseconds) until = core_.now() + *for_milliseconds;
  held_[place_of(path).key] = until;
}

void SimulatedFileSystem::set_attributes(const NativePath& path, std::uint32_t attributes) {
  if (const auto node = find(place_of(path).key); node && !node->directory) node->attributes = attributes;
}

void SimulatedFileSystem::release(const NativePath& path) { held_.erase(place_of(path).key); }

void SimulatedFileSystem::lose_unflushed() {
  for (auto& [key, node] : nodes_) node->content = node->flushed;
  for (auto& [value, file] : handles_) file.node->content = file.node->flushed;
}

// --- what a test reads ---

std::optional<NativePath> SimulatedFileSystem::link_target(const NativePath& path) const {
  const auto node = find(place_of(path).key);
  return node ? node->link_target : std::nullopt;
}

std::optional<std::string> SimulatedFileSystem::content(const NativePath& path) const {
  const auto node = followed(find(place_of(path).key));
  if (!node || node->directory) return std::nullopt;
  return node->content;
}

bool SimulatedFileSystem::exists(const NativePath& path) const { return find(place_of(path).key) != nullptr; }

bool SimulatedFileSystem::is_directory(const NativePath& path) const {
  const auto node = find(place_of(path).key);
  return node && node->directory;
}

std::vector<SimulatedFileSystem::Child> SimulatedFileSystem::children(const std::u16string& folder_key) const {
  const std::size_t prefix_length = folder_key.ends_with(u'\\') ? folder_key.size() : folder_key.size() + 1;
  std::vector<Child> found;
  // Keys are the stored paths folded unit by unit, so a child's key and path have one length.
  const auto [first, last] = below(folder_key);
  for (auto it = first; it != last; ++it) {
    if (it->first.find(u'\\', prefix_length) != std::u16string::npos) continue;
    found.push_back({it->second->path.substr(prefix_length), it->second});
  }
  return found;
}

std::vector<NativePath> SimulatedFileSystem::list(const NativePath& folder) const {
  std::vector<NativePath> names;
  for (const Child& child : children(place_of(folder).key)) names.push_back(child.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<SimulatedFileSystem::Entry> SimulatedFileSystem::entries(const NativePath& folder) const {
  std::vector<Entry> found;
  for (const Child& child : children(place_of(folder).key)) {
    const Node& node = *child.node;
    found.push_back(Entry{child.name, node.directory, node.link_target, node.directory ? std::string() : node.content,
                          node.directory ? 0 : node.attributes});
  }
  std::ranges::sort(found, {}, &Entry::name);
  return found;
}

std::uint32_t SimulatedFileSystem::attributes(const NativePath& path) const {
  const auto node = find(place_of(path).key);
  return node && !node->directory ? node->attributes : 0;
}

// --- FileSystemApi ---

Win32Result<FileHandle> SimulatedFileSystem::create_file(const WideString& path, std::uint32_t access,
                                                         std::uint32_t share, std::uint32_t disposition) {
  const std::lock_guard lock(mutex_);
  opens_.push_back(OpenRequest{NativePath(path.view()), access, share, disposition});
  if (auto code = core_.enter(Operation::create_file, path.view())) return std::unexpected(*code);
  const Place place = place_of(path.view());
  std::shared_ptr<Node> node = find(place.key);
  if (disposition == file_disposition::create_new) {
    if (node) return std::unexpected(win32_error::file_exists);
    if (!parent_is_folder(place)) return std::unexpected(win32_error::path_not_found);
    node = insert(place, false);
  } else if (disposition == file_disposition::open_existing) {
    auto opened = opened_object(place);
    if (!opened) return std::unexpected(opened.error());
    node = std::move(*opened);
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, which this call never sets.
    if (node->directory || node->delete_pending) return std::unexpected(win32_error::access_denied);
    if (read_only(node) && (access & file_access::generic_write) != 0)
      return std::unexpected(win32_error::access_denied);
    if (held(place.key) || !handles_allow_open(*node, access, share)) {
      return std::unexpected(win32_error::sharing_violation);
    }
  } else {
    return std::unexpected(win32_error::invalid_parameter);
  }
  const std::uintptr_t value = next_handle_;
  next_handle_ += 4;
  handles_[value] = OpenFile{node, access, share, 0, 0};
  return FileHandle{value};
}

Win32Result<std::size_t> SimulatedFileSystem::write_file(FileHandle file, std::span<const std::byte> bytes) {
  const std::lock_guard lock(mutex_);
  OpenFile* open = open_file(file);
  if (auto code = core_.enter(Operation::write_file, open ? std::u16string_view(open->node->path) : u""))
    return std::unexpected(*code);
  if (!open) return std::unexpected(win32_error::invalid_handle);
  if ((open->access & file_access::generic_write) == 0) return std::unexpected(win32_error::access_denied);
  std::size_t take = bytes.size();
  if (max_write_chunk) take = std::min(take, *max_write_chunk);
  if (zero_write_after_bytes)
    take = std::min(take, *zero_write_after_bytes - std::min(*zero_write_after_bytes, open->written));
  std::string& content = open->node->content;
  if (content.size() < open->position + take) content.resize(open->position + take);
  std::memcpy(content.data() + open->position, bytes.data(), take);
  open->position += take;
  open->written += take;
  return take;
}

Win32Result<std::size_t> SimulatedFileSystem::read_file(FileHandle file, std::span<std::byte> buffer) {
  const std::lock_guard lock(mutex_);
  OpenFile* open = open_file(file);
  if (auto code = core_.enter(Operation::read_file, open ? std::u16string_view(open->node->path) : u""))
    return std::unexpected(*code);
  if (!open) return std::unexpected(win32_error::invalid_handle);
  if ((open->access & file_access::generic_read) == 0) return std::unexpected(win32_error::access_denied);
  const std::string& content = open->node->content;
  const std::size_t available = content.size() - std::min(content.size(), open->position);
  const std::size_t take = std::min(buffer.size(), available);
  std::memcpy(buffer.data(), content.data() + open->position, take);
  open->position += take;
  return take;
}

Win32Result<> SimulatedFileSystem::flush_file_buffers(FileHandle file) {
  const std::lock_guard lock(mutex_);
  OpenFile* open = open_file(file);
  if (auto code = core_.enter(Operation::flush_file_buffers, open ? std::u16string_view(open->node->path) : u""))
    return std::unexpected(*code);
  if (!open) return std::unexpected(win32_error::invalid_handle);
  if ((open->access & file_access::generic_write) == 0) return std::unexpected(win32_error::access_denied);
  open->node->flushed = open->node->content;
  return {};
}

void SimulatedFileSystem::close_file(FileHandle file) {
  const std::lock_guard lock(mutex_);
  OpenFile* open = open_file(file);
  core_.note(Operation::close_file, open ? std::u16string_view(open->node->path) : u"");
  if (!open) return;
  const std::shared_ptr<Node> node = open->node;
  handles_.erase(static_cast<std::uintptr_t>(file));
  const bool last = std::ranges::none_of(handles_, [&](const auto& entry) { return entry.second.node == node; });
  if (last && node->delete_pending) {
    const Place place = place_of(node->path);
    if (find(place.key) == node) nodes_.erase(place.key);
    node->delete_pending = false;
  }
}

Win32Result<> SimulatedFileSystem::delete_file(const WideString& path) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::delete_file, path.view())) return std::unexpected(*code);
  const Place place = place_of(path.view());
  const auto node = find(place.key);
  if (!node) return std::unexpected(missing_error(place));
  if (node->directory || read_only(node)) return std::unexpected(win32_error::access_denied);
  if (held(place.key) || !handles_allow_removal(*node)) return std::unexpected(win32_error::sharing_violation);
  nodes_.erase(place.key);
  return {};
}

Win32Result<> SimulatedFileSystem::move_file_replace(const WideString& from, const WideString& to) {
  const std::lock_guard lock(mutex_);
  return move(Operation::move_file_replace, from, to, true);
}

Win32Result<> SimulatedFileSystem::move_file(const WideString& from, const WideString& to) {
  const std::lock_guard lock(mutex_);
  return move(Operation::move_file, from, to, false);
}

Win32Result<> SimulatedFileSystem::move(Operation operation, const WideString& from, const WideString& to,
                                        bool replace) {
  if (auto code = core_.enter(operation, from.view())) return std::unexpected(*code);
  const Place source_place = place_of(from.view());
  const Place target_place = place_of(to.view());
  const auto source = find(source_place.key);
  if (!source) return std::unexpected(missing_error(source_place));
  if (!source_place.parent_key()) return std::unexpected(win32_error::access_denied);
  if (held(source_place.key) || (!source->directory && !handles_allow_removal(*source))) {
    return std::unexpected(win32_error::sharing_violation);
  }
  if (source->directory && has_open_descendant(source_place.key)) return std::unexpected(win32_error::access_denied);
  if (!parent_is_folder(target_place)) return std::unexpected(win32_error::path_not_found);
  // A folder cannot become part of itself; Windows refuses it with a parameter error.
  if (inside(target_place.key, source_place.key)) return std::unexpected(win32_error::invalid_parameter);
  if (target_place.key != source_place.key) {
    if (const auto target = find(target_place.key)) {
      if (!replace) return std::unexpected(win32_error::already_exists);
      // Only a file replaces, and only a writable file that nothing holds open.
      const bool target_open =
          std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) { return entry.second.node == target; });
      if (target->directory || source->directory || read_only(target) || held(target_place.key) || target_open) {
        return std::unexpected(win32_error::access_denied);
      }
      nodes_.erase(target_place.key);
    }
  }
  // Onto itself the move only takes the letter case of the new name.
  rekey(source_place.key, child_path(find(*target_place.parent_key())->path, target_place.name()));
  return {};
}

Win32Result<std::uint32_t> SimulatedFileSystem::get_file_attributes(const WideString& path) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::get_file_attributes, path.view())) return std::unexpected(*code);
  const Place place = place_of(path.view());
  const auto node = find(place.key);
  if (!node) return std::unexpected(missing_error(place));
  return reported_attributes(*node);
}

Win32Result<> SimulatedFileSystem::set_file_attributes(const WideString& path, std::uint32_t attributes) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::set_file_attributes, path.view())) return std::unexpected(*code);
  const Place place = place_of(path.view());
  const auto node = find(place.key);
  if (!node) return std::unexpected(missing_error(place));
  constexpr std::uint32_t settable = file_attribute::read_only | file_attribute::hidden | file_attribute::system;
  if (!node->directory) node->attributes = attributes & settable;
  return {};
}

Win32Result<FileMetadata> SimulatedFileSystem::query_metadata(const WideString& path) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::query_metadata, path.view())) return std::unexpected(*code);
  const auto object = opened_object(place_of(path.view()));
  if (!object) return std::unexpected(object.error());
  return FileMetadata{(*object)->directory};
}

Win32Result<> SimulatedFileSystem::create_directory(const WideString& path) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::create_directory, path.view())) return std::unexpected(*code);
  const Place place = place_of(path.view());
  if (find(place.key)) return std::unexpected(win32_error::already_exists);
  if (!parent_is_folder(place)) return std::unexpected(win32_error::path_not_found);
  insert(place, true);
  return {};
}

Win32Result<> SimulatedFileSystem::remove_directory(const WideString& path) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::remove_directory, path.view())) return std::unexpected(*code);
  const Place place = place_of(path.view());
  const auto node = find(place.key);
  if (!node) return std::unexpected(missing_error(place));
  if (!node->directory) return std::unexpected(win32_error::directory);
  if (!place.parent_key()) return std::unexpected(win32_error::access_denied);
  if (const auto [first, last] = below(place.key); first != last) return std::unexpected(win32_error::dir_not_empty);
  nodes_.erase(place.key);
  return {};
}

Win32Result<std::vector<FolderEntry>> SimulatedFileSystem::list_folder(const WideString& folder) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::list_folder, folder.view())) return std::unexpected(*code);
  const Place place = place_of(folder.view());
  const auto node = find(place.key);
  if (!node) return std::unexpected(win32_error::path_not_found);
  if (!node->directory) return std::unexpected(win32_error::directory);
  std::vector<FolderEntry> entries;
  for (const Child& child : children(place.key)) {
    entries.push_back({child.name, reported_attributes(*child.node), child.node->content.size()});
  }
  return entries;
}

Win32Result<NativePath> SimulatedFileSystem::final_path_name(const WideString& path) {
  const std::lock_guard lock(mutex_);
  if (auto code = core_.enter(Operation::final_path_name, path.view())) return std::unexpected(*code);
  const auto object = opened_object(place_of(path.view()));
  if (!object) return std::unexpected(object.error());
  return NativePath(long_path_prefix) + (*object)->path;
}

Win32Result<NativePath> SimulatedFileSystem::final_path_of(FileHandle file) {
  const std::lock_guard lock(mutex_);
  const OpenFile* open = open_file(file);
  if (auto code = core_.enter(Operation::final_path_of, open ? std::u16string_view(open->node->path) : u"")) {
    return std::unexpected(*code);
  }
  if (!open) return std::unexpected(win32_error::invalid_handle);
  return NativePath(long_path_prefix) + open->node->path;
}

Win32Result<std::optional<FileHandle>> SimulatedFileSystem::open_marked_for_deletion(
    const WideString& path, const std::function<bool(const NativePath&)>& keep) {
  std::unique_lock lock(mutex_);
  if (auto code = core_.enter(Operation::open_marked_for_deletion, path.view())) return std::unexpected(*code);
  const auto found = opened_object(place_of(path.view()));
  if (!found) return std::unexpected(found.error());
  const std::shared_ptr<Node> object = *found;
  if (object->directory || object->delete_pending) return std::unexpected(win32_error::access_denied);
  if (held(place_of(object->path).key) || !handles_allow_removal(*object)) {
    return std::unexpected(win32_error::sharing_violation);
  }
  // `keep` is the caller's code, which may call the port: it runs without the lock.
  const NativePath canonical = NativePath(long_path_prefix) + object->path;
  lock.unlock();
  const bool kept = keep(canonical);
  lock.lock();
  if (kept) return std::optional<FileHandle>{};
  if (read_only(object)) return std::unexpected(win32_error::access_denied);
  object->delete_pending = true;
  const std::uintptr_t value = next_handle_;
  next_handle_ += 4;
  handles_[value] = OpenFile{object, 0, file_share::all, 0, 0};
  return std::optional<FileHandle>{FileHandle{value}};
}

Win32Result<> SimulatedFileSystem::set_delete_on_close(FileHandle file, bool remove) {
  const std::lock_guard lock(mutex_);
  OpenFile* open = open_file(file);
  if (auto code = core_.enter(Operation::set_delete_on_close, open ? std::u16string_view(open->node->path) : u"")) {
    return std::unexpected(*code);
  }
  if (!open) return std::unexpected(win32_error::invalid_handle);
  if (read_only(open->node)) return std::unexpected(win32_error::access_denied);
  open->node->delete_pending = remove;
  return {};
}

}  // namespace tessaro::sim

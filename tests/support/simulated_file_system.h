#pragma once
// The simulated file system: an in-memory volume "C:\" with the Windows rules the
// setup depends on.
//
// - Names are case-insensitive and case-preserving: a path finds an object whatever
//   the letter case; the object keeps the case it was created or renamed with.
// - Files hold two contents: what was written (what reads see) and what was last
//   flushed (what survives a crash, see lose_unflushed). Names, renames and deletes
//   are taken as durable at once.
// - Handles of our own follow the share-mode rules of CreateFileW; a file that
//   "another process" holds (hold_open) refuses every open, rename and delete with
//   ERROR_SHARING_VIOLATION, and a replacing rename onto it with ERROR_ACCESS_DENIED
//   (as Windows does for a target that is open). A hold can end by itself after a
//   while on the core's virtual clock, which only sleeps advance.
// - Files carry the attributes read-only, hidden and system. A read-only file refuses
//   deletion, a replacing rename onto it and an open for writing with
//   ERROR_ACCESS_DENIED; the file itself can still be renamed.
// - Links (symbolic links, junctions) are names of their own that point to a target path
//   (add_link). Their attributes carry FILE_ATTRIBUTE_REPARSE_POINT (and DIRECTORY for a
//   link to a folder), unless planted as Wine shows a host link to a file: a plain file.
//   Delete, rename and RemoveDirectoryW act on the link itself, as on Windows; an open
//   (create_file), query_metadata, final_path_name and open_marked_for_deletion (which opens
//   the file to delete it) follow it to the target. A file marked for deletion through a
//   handle refuses new opens with ERROR_ACCESS_DENIED and goes when the last of our handles
//   to it closes, unless the mark was taken back. Paths that pass through a link are not
//   resolved.
// - Every fallible call asks the core first (op = the port method name, subject =
//   the path; the source path for move_file_replace, the handle's current path for
//   the calls on a handle), so faults can be planted by call number, operation and path.
// - The port's calls may come from several threads at once: each runs alone, in the order
//   they get to it. What a test sets up and reads it does while no call is running.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simulation_core.h"
#include "system/file_system_api.h"

namespace tessaro::sim {

class SimulatedFileSystem final : public FileSystemApi {
 public:
  explicit SimulatedFileSystem(SimulationCore& core);

  // --- what a test sets up ---
  // A folder, with every missing parent.
  void add_directory(const NativePath& path);
  // A file holding content, flushed; missing parents are created. Replaces a file there.
  void add_file(const NativePath& path, std::string_view content);
  // A link at path pointing to target; to_folder makes it a link to a folder (a junction).
  // Without attribute_reported its attributes are those of a plain file.
  void add_link(const NativePath& path, const NativePath& target, bool to_folder = false,
                bool attribute_reported = true);
  // Another process holds the file open without sharing, until release, or for the given
  // milliseconds of the virtual clock.
  void hold_open(const NativePath& path, std::optional<std::uint64_t> for_milliseconds = std::nullopt);
  void release(const NativePath& path);
  // Sets the attribute bits of a file (read-only, hidden, system), as attrib would.
  void set_attributes(const NativePath& path, std::uint32_t attributes);
  // Each write takes at most this many bytes.
  std::optional<std::size_t> max_write_chunk;
  // Once this many bytes were written through one handle, further writes take 0 bytes.
  std::optional<std::size_t> zero_write_after_bytes;
  // What a crash does: every file's content falls back to what was last flushed
  // (a file created and never flushed is left empty).
  void lose_unflushed();

  // --- what a test reads ---
  // The content of a file (what a read would see); none for a folder or nothing.
  std::optional<std::string> content(const NativePath& path) const;
  bool exists(const NativePath& path) const;
  bool is_directory(const NativePath& path) const;
  // The target of the link at path; none when no link is there.
  std::optional<NativePath> link_target(const NativePath& path) const;
  // The read-only, hidden and system bits of a file; 0 for a folder or nothing.
  std::uint32_t attributes(const NativePath& path) const;
  // The names directly inside a folder, in their stored case, sorted.
  std::vector<NativePath> list(const NativePath& folder) const;
  // The objects directly inside a folder as stored, in the order of list: what is_directory,
  // link_target and attributes tell of each, and a file's content (a link's own entry, never
  // its target's).
  struct Entry {
    NativePath name;
    bool directory = false;
    std::optional<NativePath> link_target;
    std::string content;
    std::uint32_t attributes = 0;
  };
  std::vector<Entry> entries(const NativePath& folder) const;
  // Handles of ours not closed yet.
  std::size_t open_handles() const { return handles_.size(); }
  // The arguments of every create_file call, in the order made, failed ones included.
  struct OpenRequest {
    NativePath path;
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    std::uint32_t disposition = 0;
    friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
  };
  const std::vector<OpenRequest>& opens() const { return opens_; }

  // --- FileSystemApi ---
  Win32Result<FileHandle> create_file(const WideString& path, std::uint32_t access, std::uint32_t share,
                                      std::uint32_t disposition) override;
  Win32Result<std::size_t> write_file(FileHandle file, std::span<const std::byte> bytes) override;
  Win32Result<std::size_t> read_file(FileHandle file, std::span<std::byte> buffer) override;
  Win32Result<> flush_file_buffers(FileHandle file) override;
  void close_file(FileHandle file) override;
  Win32Result<> delete_file(const WideString& path) override;
  Win32Result<> move_file_replace(const WideString& from, const WideString& to) override;
  Win32Result<> move_file(const WideString& from, const WideString& to) override;
  Win32Result<std::uint32_t> get_file_attributes(const WideString& path) override;
  Win32Result<> set_file_attributes(const WideString& path, std::uint32_t attributes) override;
  Win32Result<FileMetadata> query_metadata(const WideString& path) override;
  Win32Result<> create_directory(const WideString& path) override;
  Win32Result<> remove_directory(const WideString& path) override;
  Win32Result<std::vector<FolderEntry>> list_folder(const WideString& folder) override;
  Win32Result<NativePath> final_path_name(const WideString& path) override;
  Win32Result<NativePath> final_path_of(FileHandle file) override;
  Win32Result<std::optional<FileHandle>> open_marked_for_deletion(
      const WideString& path, const std::function<bool(const NativePath&)>& keep) override;
  Win32Result<> set_delete_on_close(FileHandle file, bool remove) override;

 private:
  struct Node {
    NativePath path;  // the full path in its stored case
    bool directory = false;
    std::string content;
    std::string flushed;
    std::uint32_t attributes = 0;  // read-only, hidden, system
    std::optional<NativePath> link_target;
    bool link_reported = true;    // the link's attributes say it is one
    bool delete_pending = false;  // marked: goes when its last handle closes; no new open meanwhile
  };
  struct OpenFile {
    std::shared_ptr<Node> node;  // kept alive after a delete, as the handle still works
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    std::size_t position = 0;
    std::size_t written = 0;
  };
  // Where a path leads: its normalised form, the key of its object, and its parent.
  struct Place {
    NativePath path;
    std::u16string key;
    std::optional<std::size_t> parent_length;  // of the parent's key, a start of key; none for a drive root
    std::size_t name_start = 0;                // of the last component as given, in path

    std::optional<std::u16string_view> parent_key() const;
    std::u16string_view name() const { return std::u16string_view(path).substr(name_start); }
  };

  // A name directly inside a folder, with its object.
  struct Child {
    NativePath name;
    std::shared_ptr<Node> node;
  };

  // The order of std::less on the keys, four units at a time: the keys of one install share a
  // long start, which every lookup walks.
  struct KeyOrder {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };
  using NodeMap = std::map<std::u16string, std::shared_ptr<Node>, KeyOrder>;

  Place place_of(std::u16string_view path) const;
  std::shared_ptr<Node> find(std::u16string_view key) const;
  // The object an open reaches: the node itself, or the target of a link (none when missing).
  std::shared_ptr<Node> followed(std::shared_ptr<Node> node) const;
  std::vector<Child> children(const std::u16string& folder_key) const;
  // The objects below a folder, at any depth: their keys lie together in the map.
  std::pair<NodeMap::const_iterator, NodeMap::const_iterator> below(const std::u16string& folder_key) const;
  // The bits GetFileAttributesW and a listing give: FILE_ATTRIBUTE_NORMAL stands alone.
  static std::uint32_t reported_attributes(const Node& node);
  // The error of reaching a place whose object is missing: 3 when its parent folder is
  // missing (or is a file), else 2.
  Win32Code missing_error(const Place& place) const;
  // What an open of the existing name at place reaches (followed), or the not-found error that
  // the open answers.
  Win32Result<std::shared_ptr<Node>> opened_object(const Place& place) const;
  bool parent_is_folder(const Place& place) const;
  // A new object inside an existing parent folder, named as the place gives it.
  std::shared_ptr<Node> insert(const Place& place, bool directory);
  bool held(const std::u16string& key) const;
  bool read_only(const std::shared_ptr<Node>& node) const;
  // MoveFileExW with or without MOVEFILE_REPLACE_EXISTING.
  Win32Result<> move(Operation operation, const WideString& from, const WideString& to, bool replace);
  // Whether our own handles let the node be deleted or renamed (all share delete).
  bool handles_allow_removal(const Node& node) const;
  bool handles_allow_open(const Node& node, std::uint32_t access, std::uint32_t share) const;
  // Whether anything inside the folder is open, held or not.
  bool has_open_descendant(const std::u16string& folder_key) const;
  void rekey(const std::u16string& old_key, const NativePath& new_path);
  OpenFile* open_file(FileHandle file);

  SimulationCore& core_;
  std::mutex mutex_;  // held by each call of the port
  NodeMap nodes_;     // by key (the folded path)
  // Keys another process holds, with the time on the virtual clock when it lets go.
  std::map<std::u16string, std::optional<std::uint64_t>, KeyOrder> held_;
  std::map<std::uintptr_t, OpenFile> handles_;
  std::vector<OpenRequest> opens_;
  std::uintptr_t next_handle_ = 0x1000;
};

}  // namespace tessaro::sim

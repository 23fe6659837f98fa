#pragma once
// The simulated shell: known folders and change notifications.
//
// Each known folder answers with its path, a failure HRESULT, or success with a null
// string. The strings handed out are counted until they go back through
// co_task_mem_free. KF_FLAG_CREATE on a folder that has a path creates it in the
// attached file system, as the shell does; without it (and without KF_FLAG_DONT_VERIFY), a
// folder that the file system lacks fails with missing_folder_result, as the shell verifies
// the folders it does not create. A fault planted on sh_get_known_folder_path
// (subject: the folder's path) comes back as the HRESULT of its Win32 code.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "simulation_core.h"
#include "system/shell_api.h"
#include "system/wide_string.h"

namespace tessaro::sim {

class SimulatedFileSystem;

// Success with a null string: what some shells give for a folder they cannot name.
struct NullFolderPath {};
using KnownFolderAnswer = std::variant<NativePath, HResult, NullFolderPath>;

struct KnownFolderRequest {
  Guid id;
  std::uint32_t flags;
};

struct ChangeNotification {
  std::int32_t event;
  std::uint32_t flags;
  friend bool operator==(const ChangeNotification&, const ChangeNotification&) = default;
};

class SimulatedShell final : public ShellApi {
 public:
  // The standard folders of the user Ann; files, when given, receives the folders
  // that KF_FLAG_CREATE creates.
  explicit SimulatedShell(SimulationCore& core, SimulatedFileSystem* files = nullptr);
  ~SimulatedShell() override;

  // --- what a test sets up ---
  // How the folder answers from now on; a folder never set fails with E_INVALIDARG.
  void set_folder(const Guid& id, KnownFolderAnswer answer);
  // What a lookup without KF_FLAG_CREATE gives for a folder that does not exist: Wine
  // answers HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), Windows HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
  HResult missing_folder_result = hresult::path_not_found;

  // --- what a test reads ---
  const std::vector<KnownFolderRequest>& requests() const { return requests_; }
  // Strings handed out and not freed yet.
  std::size_t outstanding_allocations() const { return allocations_.size(); }
  // co_task_mem_free calls, and those of them with a null pointer.
  std::size_t frees() const { return frees_; }
  std::size_t null_frees() const { return null_frees_; }
  // co_task_mem_free calls with a pointer this shell never handed out (or freed twice).
  std::size_t foreign_frees() const { return foreign_frees_; }
  std::size_t change_notifications() const;
  std::vector<ChangeNotification> notifications() const;

  // --- ShellApi ---
  HResult sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) override;
  void co_task_mem_free(void* memory) override;
  void sh_change_notify(std::int32_t event, std::uint32_t flags) override;

  static constexpr const char16_t* default_user_program_files = u"C:\\Users\\Ann\\AppData\\Local\\Programs";
  static constexpr const char16_t* default_programs =
      u"C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";

 private:
  const KnownFolderAnswer* answer_for(const Guid& id) const;

  SimulationCore& core_;
  SimulatedFileSystem* files_;
  std::vector<std::pair<Guid, KnownFolderAnswer>> folders_;
  std::vector<KnownFolderRequest> requests_;
  std::map<void*, std::unique_ptr<char16_t[]>> allocations_;
  std::size_t frees_ = 0;
  std::size_t null_frees_ = 0;
  std::size_t foreign_frees_ = 0;
  // The notice may come from any thread.
  mutable std::mutex notifications_mutex_;
  std::vector<ChangeNotification> notifications_;
};

}  // namespace tessaro::sim

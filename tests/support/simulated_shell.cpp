#include "simulated_shell.h"

#include <algorithm>

#include "simulated_file_system.h"

namespace tessaro::sim {
namespace {

// HRESULT_FROM_WIN32: a planted Win32 code becomes the failure the shell would report.
HResult as_hresult(std::uint32_t code) {
  if ((code & 0x80000000u) != 0) return static_cast<HResult>(code);
  return static_cast<HResult>(0x80070000u | (code & 0xFFFFu));
}

}  // namespace

SimulatedShell::SimulatedShell(SimulationCore& core, SimulatedFileSystem* files) : core_(core), files_(files) {
  set_folder(known_folder::user_program_files, NativePath(default_user_program_files));
  set_folder(known_folder::programs, NativePath(default_programs));
}

SimulatedShell::~SimulatedShell() = default;

void SimulatedShell::set_folder(const Guid& id, KnownFolderAnswer answer) {
  for (auto& [known, stored] : folders_) {
    if (known == id) {
      stored = std::move(answer);
      return;
    }
  }
  folders_.emplace_back(id, std::move(answer));
}

const KnownFolderAnswer* SimulatedShell::answer_for(const Guid& id) const {
  const auto found =
      std::find_if(folders_.begin(), folders_.end(), [&](const auto& entry) { return entry.first == id; });
  return found == folders_.end() ? nullptr : &found->second;
}

HResult SimulatedShell::sh_get_known_folder_path(const Guid& id, std::uint32_t flags, char16_t** path) {
  *path = nullptr;
  requests_.push_back(KnownFolderRequest{id, flags});
  const KnownFolderAnswer* answer = answer_for(id);
  const NativePath* folder = answer == nullptr ? nullptr : std::get_if<NativePath>(answer);
  if (auto code = core_.enter(Operation::sh_get_known_folder_path, folder == nullptr ? NativePath() : *folder)) {
    return as_hresult(*code);
  }
  if (answer == nullptr) return hresult::e_invalidarg;
  if (const HResult* failure = std::get_if<HResult>(answer)) return *failure;
  if (std::holds_alternative<NullFolderPath>(*answer)) return hresult::s_ok;

  if (files_ != nullptr) {
    if ((flags & kf_flag_create) != 0) {
      files_->add_directory(*folder);
    } else if ((flags & kf_flag_dont_verify) == 0 && !files_->is_directory(*folder)) {
      return missing_folder_result;
    }
  }
  auto units = std::make_unique<char16_t[]>(folder->size() + 1);
  std::copy(folder->begin(), folder->end(), units.get());
  units[folder->size()] = u'\0';
  *path = units.get();
  allocations_.emplace(units.get(), std::move(units));
  return hresult::s_ok;
}

void SimulatedShell::co_task_mem_free(void* memory) {
  core_.note(Operation::co_task_mem_free);
  ++frees_;
  if (memory == nullptr) {
    ++null_frees_;
    return;
  }
  if (allocations_.erase(memory) == 0) ++foreign_frees_;
}

void SimulatedShell::sh_change_notify(std::int32_t event, std::uint32_t flags) {
  core_.note(Operation::sh_change_notify);
  const std::lock_guard lock(notifications_mutex_);
  notifications_.push_back(ChangeNotification{event, flags});
}

std::size_t SimulatedShell::change_notifications() const {
  const std::lock_guard lock(notifications_mutex_);
  return notifications_.size();
}

std::vector<ChangeNotification> SimulatedShell::notifications() const {
  const std::lock_guard lock(notifications_mutex_);
  return notifications_;
}

}  // namespace tessaro::sim

#include "driver/log_place.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "files/same_path.h"
#include "places/known_folders.h"
#include "product.h"
#include "system/result.h"
#include "text/native_path.h"

namespace tessaro {

Result<NativePath, IoError> request_folder(WindowsApi& system, const Request& request) {
  if (std::holds_alternative<Install>(request)) return planned_install_folder(system.shell);
  const auto self = system.process.module_file_name();
  if (!self) return std::unexpected(IoError::os(self.error()));
  const auto folder = parent_folder(*self);
  if (!folder) return std::unexpected(IoError::fault(IoFault::ProgramPathHasNoFolder));
  return *folder;
}

bool log_takes_an_installation_place(WindowsApi& system, const Request& request, const NativePath& path) {
  // What cannot be found cannot be touched by this run either: an install without its folder
  // fails before any file, an uninstall without its own path ends at once.
  std::vector<NativePath> places;
  if (auto folder = planned_install_folder(system.shell)) places.push_back(std::move(*folder));
  if (std::holds_alternative<Uninstall>(request)) {
    if (auto folder = request_folder(system, request)) places.push_back(std::move(*folder));
  }
  if (auto self = system.process.module_file_name()) places.push_back(std::move(*self));
  if (auto programs = known_folder_path(system.shell, known_folder::programs, 0)) {
    places.push_back(join_path(*programs, std::string(PRODUCT_NAME) + ".lnk"));
  }
  for (const NativePath& place : places) {
    if (is_within(system.files, path, place)) return true;
  }
  return false;
}

}  // namespace tessaro

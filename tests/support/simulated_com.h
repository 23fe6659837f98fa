#pragma once
// Simulated COM on the setup's one thread: the apartment the thread is in, and shell
// links whose Save writes a readable text file into the simulated file system.
//
// The apartment follows the rules of CoInitializeEx: the first call enters the mode
// asked for (S_OK); a call in the same mode adds one to the count (S_FALSE); a call in
// the other mode fails with RPC_E_CHANGED_MODE and changes nothing. CoUninitialize
// takes one from the count and leaves the apartment at zero.
//
// Every fallible call asks the core first under its port name: "co_initialize_ex",
// "co_create_shell_link", "set_path", "set_description", "query_property_store",
// "set_string_value", "commit", "query_persist_file", "save", "load", "get_path" (subject:
// the target, the description, the value or the link path where there is one). Like the
// shell, Save writes no target of 260 units or more, and Load reads what Save wrote. A planted code is
// returned as the HRESULT with that 32-bit pattern. Releases and CoUninitialize are
// noted as "release_shell_link", "release_property_store", "release_persist_file" and
// "co_uninitialize".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "simulated_file_system.h"
#include "simulation_core.h"
#include "system/com_api.h"

namespace tessaro::sim {

enum class Apartment { Uninitialised, SingleThreaded, MultiThreaded };

// What a saved link file holds, read back from its text.
struct SavedShortcut {
  std::string target;                            // UTF-8
  std::string description;                       // UTF-8
  std::optional<std::string> app_user_model_id;  // none when the property was never committed
  friend bool operator==(const SavedShortcut&, const SavedShortcut&) = default;
};

// The text of a link file as the simulated Save writes it; none when it is not one.
std::optional<SavedShortcut> parse_saved_shortcut(std::string_view text);

inline constexpr HResult co_e_notinitialized = static_cast<HResult>(0x800401F0u);

class SimulatedCom final : public ComApi {
 public:
  SimulatedCom(SimulationCore& core, SimulatedFileSystem& files);
  ~SimulatedCom() override;

  // --- what a test sets up ---
  // The thread was already initialised in this mode, count times.
  void preset_apartment(Apartment mode, std::size_t count = 1);
  // These queries (co_create_shell_link, query_property_store, query_persist_file) succeed
  // without handing out an interface pointer.
  std::set<Operation> succeed_without_pointer;

  // --- what a test reads ---
  Apartment apartment() const { return apartment_; }
  // Successful CoInitializeEx calls not yet balanced by CoUninitialize.
  std::size_t initialisations() const { return initialisations_; }
  // CoUninitialize calls made while the thread was not initialised.
  std::size_t unbalanced_uninitialisations() const { return unbalanced_; }
  // The flags of the latest CoInitializeEx.
  std::optional<std::uint32_t> latest_flags() const { return latest_flags_; }
  // The remember argument of the latest successful Save.
  std::optional<bool> latest_save_remember() const { return latest_save_remember_; }
  // Interface pointers handed out and not released yet.
  std::size_t outstanding_references() const { return outstanding_; }
  // Releases of an interface that was already released.
  std::size_t extra_releases() const { return extra_releases_; }

  // --- ComApi ---
  HResult co_initialize_ex(std::uint32_t flags) override;
  void co_uninitialize() override;
  HResult co_create_shell_link(ShellLinkObject** link) override;

  class Link;

 private:
  friend class Link;
  void release_reference(Operation operation, bool& released);

  SimulationCore& core_;
  SimulatedFileSystem& files_;
  Apartment apartment_ = Apartment::Uninitialised;
  std::size_t initialisations_ = 0;
  std::size_t unbalanced_ = 0;
  std::optional<std::uint32_t> latest_flags_;
  std::optional<bool> latest_save_remember_;
  std::size_t outstanding_ = 0;
  std::size_t extra_releases_ = 0;
  std::vector<std::unique_ptr<Link>> links_;  // kept until the end, so that late calls are seen
};

}  // namespace tessaro::sim

// One fault at every fallible call of a first install, an update and an uninstall, and a
// crash at every one of them: each run ends with at most one message and the right exit
// code, no installed name ever holds anything but complete old or new content, and a
// fault-free rerun leaves what a fault-free run leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "product.h"
#include "setup_world.h"
#include "windows/wide_text.h"

namespace tessaro::test {
namespace {

// A failure in every convention of the port: a Win32 error code, and E_ACCESSDENIED as an HRESULT.
constexpr std::uint32_t planted_failure = 0x80070005u;
const std::string folder_text = from_wide_lossy(install_dir);
const std::string manifest_path = folder_text + "\\tessaro-install.txt";
const std::string moved_uninstaller = from_wide_lossy(temp_dir) + "tessaro-uninstall-4242.exe";

std::string path_of(std::string_view name) { return folder_text + "\\" + std::string(name); }

std::optional<std::string> file(const sim::WorldState& state, const std::string& path) {
  const auto found = state.files.find(path);
  if (found == state.files.end()) return std::nullopt;
  return found->second;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The lines of difference(reference, actual) that none of the allowances covers.
std::vector<std::string> unexplained(const sim::WorldState& reference, const sim::WorldState& actual,
                                     const std::vector<std::string>& allowed_prefixes) {
  std::vector<std::string> left;
  const std::string diff = sim::difference(reference, actual);
  std::size_t start = 0;
  while (start < diff.size()) {
    const std::size_t end = diff.find('\n', start);
    const std::string line = diff.substr(start, end - start);
    start = end + 1;
    const bool allowed = std::ranges::any_of(allowed_prefixes, [&](const std::string& p) { return starts_with(line, p); });
    if (!allowed) left.push_back(line);
  }
  return left;
}

void add_all(std::vector<std::string>& to, const std::vector<std::string>& lines, std::string_view what) {
  for (const std::string& line : lines) to.push_back(std::string(what) + ": " + line);
}

// --- installs ---

struct InstallScenario {
  std::string name;
  std::function<void(sim::SimulatedWindows&)> prepare;
  std::map<std::string, std::string> old_files;  // installed name -> content before the run
  std::optional<std::string> old_manifest;
  std::map<std::string, std::string> new_files;
  std::string new_manifest;
  std::vector<std::string> stale;  // names the old version had and the new one drops
};

void PrintTo(const InstallScenario& s, std::ostream* out) { *out << s.name; }

const Bytes new_payload = payload_of(release_files("new"));

int quiet_install(sim::SimulatedWindows& world) { return run(world, Install{.quiet = true, .launch = false}, new_payload); }

std::map<std::string, std::string> contents(const std::vector<FileSpec>& files) {
  std::map<std::string, std::string> map;
  for (const FileSpec& f : files) map[f.name] = f.content;
  return map;
}

InstallScenario first_install() {
  return {"first install", [](sim::SimulatedWindows&) {}, {}, std::nullopt, contents(release_files("new")),
          manifest_for(SETUP_VERSION, release_files("new")), {}};
}

InstallScenario update() {
  std::vector<FileSpec> old_files = release_files("old");
  old_files.push_back({file_role, "old.dll", "old.dll old"});
  const std::string old_manifest = manifest_for("1.0.0-alpha", old_files);
  return {"update",
          [old_files, old_manifest](sim::SimulatedWindows& world) {
            // A registered installation of an older version that carried one more file.
            run(world, Install{.quiet = true, .launch = false}, payload_of(release_files("old")));
            plant_installation(world, old_manifest, old_files);
          },
          contents(old_files), old_manifest, contents(release_files("new")),
          manifest_for(SETUP_VERSION, release_files("new")), {"old.dll"}};
}

std::vector<std::string> file_invariants(const InstallScenario& s, const sim::WorldState& state, sim::FaultKind kind) {
  std::vector<std::string> found;
  std::set<std::string> names;
  for (const auto& [name, content] : s.old_files) names.insert(name);
  for (const auto& [name, content] : s.new_files) names.insert(name);
  for (const std::string& name : names) {
    const auto now = file(state, path_of(name));
    const auto old_content = s.old_files.contains(name) ? std::optional(s.old_files.at(name)) : std::nullopt;
    const auto new_content = s.new_files.contains(name) ? std::optional(s.new_files.at(name)) : std::nullopt;
    if (now) {
      if (now != old_content && now != new_content) found.push_back(name + " holds [" + *now + "]");
      continue;
    }
    // Nothing at an installed name: not installed yet, dropped by the new version, or moved
    // aside by a swap that a crash interrupted (the backup then holds the old content).
    const bool never_installed = !old_content;
    const bool dropped = !new_content;
    const bool moved_aside = kind == sim::FaultKind::Crash && file(state, path_of(name + ".tessaro-old")) == old_content;
    if (!never_installed && !dropped && !moved_aside) found.push_back(name + " is gone");
  }
  const auto manifest = file(state, manifest_path);
  if (manifest != s.old_manifest && manifest != s.new_manifest) found.push_back("manifest is neither old nor new");
  // The manifest is committed only once every new file is in place.
  if (manifest == s.new_manifest && manifest != s.old_manifest) {
    for (const auto& [name, content] : s.new_files) {
      if (file(state, path_of(name)) != content) found.push_back("new manifest before " + name);
    }
  }
  return found;
}

std::vector<std::string> inspect_install(const InstallScenario& s, const sim::WorldState& reference,
                                         sim::SimulatedWindows& world, const sim::FaultedRun& fault) {
  std::vector<std::string> found;
  const auto lines = stderr_lines(world);
  if (lines.size() > 1) found.push_back("more than one message");
  add_all(found, file_invariants(s, world.state(), fault.kind), "files");

  // Best-effort cleanups may leave backups; the stale files stay when the old manifest could
  // not be read or the cleanup failed.
  std::vector<std::string> leftovers;
  for (const auto& [name, content] : s.new_files) leftovers.push_back("+ file " + path_of(name) + ".tessaro-old = ");
  for (const std::string& name : s.stale) leftovers.push_back("+ file " + path_of(name) + " = ");

  if (fault.kind == sim::FaultKind::FailCall) {
    const bool message_lost = fault.operation == "write_standard";
    if (fault.exit_code == 0) {
      if (!lines.empty()) found.push_back("success with a message");
      add_all(found, unexplained(reference, world.state(), leftovers), "success differs");
      return found;  // nothing to rerun
    }
    if (fault.exit_code != 1) {
      found.push_back("exit code " + std::to_string(fault.exit_code));
    } else if (lines.empty() ? !message_lost : !starts_with(lines[0], "Tessaro could not be installed: ")) {
      found.push_back("failure without its message");
    }
    // A failed run removes the staging files of its entries (the manifest's may remain).
    for (const auto& [name, content] : s.new_files) {
      if (file(world.state(), path_of(name + ".tessaro-new"))) found.push_back(name + " left staged");
    }
  }
  world.process.module_path = setup_path;
  const int rerun = quiet_install(world);
  if (rerun != 0) found.push_back("rerun ended with " + std::to_string(rerun));
  std::vector<std::string> stale_only;
  for (const std::string& name : s.stale) stale_only.push_back("+ file " + path_of(name) + " = ");
  add_all(found, unexplained(reference, world.state(), stale_only), "rerun differs");
  return found;
}

sim::WorldState reference_of(const std::function<void(sim::SimulatedWindows&)>& prepare,
                             const std::function<int(sim::SimulatedWindows&)>& action) {
  sim::SimulatedWindows world;
  prepare(world);
  EXPECT_EQ(action(world), 0);
  return world.state();
}

void report(const std::string& what, const sim::SweepReport& result) {
  std::cout << what << ": " << result.fault_points << " fault points, " << result.violations.size()
            << " violations\n";
  for (const std::string& violation : result.violations) ADD_FAILURE() << what << ": " << violation;
}

class InstallSweep : public testing::TestWithParam<std::pair<InstallScenario, sim::FaultKind>> {};

TEST_P(InstallSweep, EveryFaultEndsCleanlyAndARerunCompletes) {
  const auto& [scenario, kind] = GetParam();
  const sim::WorldState reference = reference_of(scenario.prepare, quiet_install);
  const auto result = sim::sweep_single_faults(
      kind, planted_failure, scenario.prepare, quiet_install,
      [&](sim::SimulatedWindows& world, const sim::FaultedRun& fault) {
        return inspect_install(scenario, reference, world, fault);
      });
  EXPECT_GT(result.fault_points, 20u);
  report(scenario.name + (kind == sim::FaultKind::Crash ? ", crash" : ", failing call"), result);
}

INSTANTIATE_TEST_SUITE_P(Sweep, InstallSweep,
                         testing::Values(std::pair{first_install(), sim::FaultKind::FailCall},
                                         std::pair{first_install(), sim::FaultKind::Crash},
                                         std::pair{update(), sim::FaultKind::FailCall},
                                         std::pair{update(), sim::FaultKind::Crash}),
                         [](const auto& test) {
                           std::string name = test.param.first.name == "update" ? "Update" : "FirstInstall";
                           return name + (test.param.second == sim::FaultKind::Crash ? "Crash" : "FailingCall");
                         });

// --- the uninstall ---

void installed_and_started_uninstaller(sim::SimulatedWindows& world) {
  install_then_start_uninstaller(world, new_payload);
}

int quiet_uninstall(sim::SimulatedWindows& world) { return run(world, tessaro::Uninstall{.quiet = true}, Bytes{}); }

std::vector<std::string> inspect_uninstall(const sim::WorldState& installed_state, const sim::WorldState& reference,
                                           sim::SimulatedWindows& world, const sim::FaultedRun& fault) {
  std::vector<std::string> found;
  const auto lines = stderr_lines(world);
  if (lines.size() > 1) found.push_back("more than one message");
  const sim::WorldState state = world.state();
  for (const auto& [path, content] : installed_state.files) {
    const auto now = file(state, path);
    if (now && now != content) found.push_back(path + " holds [" + *now + "]");
  }
  const bool manifest_kept = file(state, manifest_path).has_value();
  if (!manifest_kept) {
    // The manifest goes last: everything it names, the registrations and the shortcut went before.
    for (const auto& [path, content] : state.files) {
      if (starts_with(path, folder_text + "\\") && path != path_of("uninstall.exe")) {
        found.push_back(path + " outlived the manifest");
      }
    }
    if (!state.registry.empty()) found.push_back("registry outlived the manifest");
  }
  // The move of the running uninstaller and the removal of the folder are best effort.
  const std::vector<std::string> self_stays{"+ folder " + folder_text, "+ file " + path_of("uninstall.exe") + " = ",
                                            "- file " + moved_uninstaller + " = "};
  if (fault.kind == sim::FaultKind::FailCall) {
    const bool message_lost = fault.operation == "write_standard";
    const bool own_path_unknown = fault.operation == "module_file_name";
    // The lock comes before the uninstall: its failure has the install's message.
    const std::string failure_prefix = fault.operation == "create_mutex"
                                           ? "Tessaro could not be installed: "
                                           : "Tessaro could not be removed completely: ";
    if (fault.exit_code == 0) {
      if (lines.empty() ? !message_lost : !starts_with(lines[0], "Tessaro has been removed.")) {
        found.push_back("success without its message");
      }
      add_all(found, unexplained(reference, state, self_stays), "success differs");
      return found;
    }
    if (fault.exit_code != 1) {
      found.push_back("exit code " + std::to_string(fault.exit_code));
    } else if (lines.empty() ? !(message_lost || own_path_unknown) : !starts_with(lines[0], failure_prefix)) {
      found.push_back("failure without its message");
    }
  }
  if (!manifest_kept) {
    // Stopped after the manifest went: nothing left to rerun.
    add_all(found, unexplained(reference, state, self_stays), "stopped late differs");
    return found;
  }
  const int rerun = quiet_uninstall(world);
  if (rerun != 0) found.push_back("rerun ended with " + std::to_string(rerun));
  add_all(found, unexplained(reference, world.state(), {}), "rerun differs");
  return found;
}

class UninstallSweep : public testing::TestWithParam<sim::FaultKind> {};

TEST_P(UninstallSweep, EveryFaultEndsCleanlyAndARerunCompletes) {
  sim::WorldState installed_state;
  {
    sim::SimulatedWindows world;
    installed_and_started_uninstaller(world);
    installed_state = world.state();
  }
  const sim::WorldState reference = reference_of(installed_and_started_uninstaller, quiet_uninstall);
  const auto result = sim::sweep_single_faults(
      GetParam(), planted_failure, installed_and_started_uninstaller, quiet_uninstall,
      [&](sim::SimulatedWindows& world, const sim::FaultedRun& fault) {
        return inspect_uninstall(installed_state, reference, world, fault);
      });
  EXPECT_GT(result.fault_points, 15u);
  report(std::string("uninstall") + (GetParam() == sim::FaultKind::Crash ? ", crash" : ", failing call"), result);
}

INSTANTIATE_TEST_SUITE_P(Sweep, UninstallSweep, testing::Values(sim::FaultKind::FailCall, sim::FaultKind::Crash),
                         [](const auto& test) {
                           return std::string(test.param == sim::FaultKind::Crash ? "Crash" : "FailingCall");
                         });

}  // namespace
}  // namespace tessaro::test

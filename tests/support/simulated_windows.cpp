#include "simulated_windows.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::sim {
namespace {

void collect(const SimulatedFileSystem& files, const NativePath& folder, WorldState& state) {
  for (SimulatedFileSystem::Entry& entry : files.entries(folder)) {
    const NativePath path = join_path(folder, entry.name);
    if (entry.link_target) {
      state.files[from_wide_lossy(path)] = "link to " + from_wide_lossy(*entry.link_target);
    } else if (entry.directory) {
      state.folders.push_back(from_wide_lossy(path));
      collect(files, path, state);
    } else {
      state.files[from_wide_lossy(path)] = std::move(entry.content);
      if (entry.attributes != 0) state.attributes[from_wide_lossy(path)] = entry.attributes;
    }
  }
}

std::string data_text(const RegistryData& data) {
  std::string bytes;
  for (std::byte b : data.bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(b));
    bytes += hex;
  }
  return "type " + std::to_string(data.type) + " bytes " + bytes;
}

std::vector<std::string> lines(const WorldState& state) {
  std::vector<std::string> out;
  for (const auto& folder : state.folders) out.push_back("folder " + folder);
  for (const auto& [path, content] : state.files) out.push_back("file " + path + " = [" + content + "]");
  for (const auto& [path, bits] : state.attributes) out.push_back("attributes " + path + " = " + std::to_string(bits));
  for (const auto& [key, values] : state.registry) {
    out.push_back("key " + key);
    for (const auto& [name, data] : values) out.push_back("value " + key + "\\" + name + " = " + data_text(data));
  }
  return out;
}

}  // namespace

std::string describe(const WorldState& state) {
  std::string text;
  for (const auto& line : lines(state)) text += line + "\n";
  return text;
}

std::string difference(const WorldState& a, const WorldState& b) {
  const auto in_a = lines(a);
  const auto in_b = lines(b);
  const std::set<std::string> set_a(in_a.begin(), in_a.end());
  const std::set<std::string> set_b(in_b.begin(), in_b.end());
  std::string text;
  for (const auto& line : in_a) {
    if (!set_b.contains(line)) text += "- " + line + "\n";
  }
  for (const auto& line : in_b) {
    if (!set_a.contains(line)) text += "+ " + line + "\n";
  }
  return text;
}

std::vector<std::string> setup_registry_keys() {
  return {
      "Software\\Classes\\tessaro",
      "Software\\Classes\\tessaro\\DefaultIcon",
      "Software\\Classes\\tessaro\\shell",
      "Software\\Classes\\tessaro\\shell\\open",
      "Software\\Classes\\tessaro\\shell\\open\\command",
      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\app.tessaro.desktop",
  };
}

SimulatedWindows::SimulatedWindows() {
  files.add_directory(u"C:\\Users\\Ann\\Downloads");
  files.add_file(u"C:\\Users\\Ann\\Downloads\\tessaro-setup.exe", "the setup");
  files.add_directory(SimulatedShell::default_programs);
  files.add_directory(u"C:\\Users\\Ann\\AppData\\Local\\Temp");
  // The client's hosts, keys and settings, made when it first ran.
  files.add_directory(u"C:\\Users\\Ann\\AppData\\Local\\tessaro");
}

WorldState SimulatedWindows::state() const {
  WorldState state;
  collect(files, u"C:\\", state);
  std::ranges::sort(state.folders);
  for (const std::string& key : setup_registry_keys()) {
    if (!registry.key_exists(key)) continue;
    auto& values = state.registry[key];
    for (const std::string& name : registry.value_names(key)) values.emplace_back(name, *registry.value(key, name));
  }
  return state;
}

std::string describe(const FaultPlan& plan) {
  std::string text;
  for (const PlannedFault& fault : plan.faults) {
    if (!text.empty()) text += ", ";
    text += "fault at " + std::to_string(fault.call) + " (code " + std::to_string(fault.code) +
            (fault.tries > 1 ? ", " + std::to_string(fault.tries) + " tries" : std::string()) + ")";
  }
  if (plan.crash) text += (text.empty() ? "" : ", ") + std::string("crash at ") + std::to_string(*plan.crash);
  return text.empty() ? "no fault" : text;
}

PlannedRun run_planned(const std::function<void(SimulatedWindows&)>& prepare,
                       const std::function<int(SimulatedWindows&)>& run, const FaultPlan& plan) {
  PlannedRun result{std::make_unique<SimulatedWindows>()};
  SimulatedWindows& world = *result.world;
  prepare(world);
  const std::size_t before = world.core.fallible_calls();
  const std::size_t recorded_before = world.core.calls().size();
  for (const PlannedFault& fault : plan.faults) world.core.fail_call(before + fault.call, fault.code, fault.tries);
  if (plan.crash) world.core.crash_at(before + *plan.crash);
  result.exit_code = run(world);
  result.crashed = world.core.crashed();
  if (result.crashed) world.files.lose_unflushed();
  world.core.clear_faults();
  for (std::size_t i = recorded_before; i < world.core.calls().size(); ++i) {
    if (world.core.calls()[i].fallible) result.calls.push_back(world.core.calls()[i]);
  }
  return result;
}

}  // namespace tessaro::sim

// Faults swept over whole runs of the setup on the simulated Windows: a fault at every
// fallible call, pairs of faults (the second anywhere after the first, inside the rollback
// and the cleanups included), a fault and then a crash, faults that clear after a few tries,
// and a read-only file at every name that the setup owns; over a first install, an update
// (a file added, one dropped, one in other letter case), a reinstall and an uninstall, and over
// a first install, an update and an uninstall of a client whose files lie in two levels of
// folders (a folder added, one dropped, a file moved between folders, a folder in other letter
// case; the user's own file in one of our folders); over a reinstall and an update, flat and
// in folders, in which half of the installed files already hold their new bytes; and over
// updates where a file of the old version becomes a folder and a folder a file.
//
// After every run:
// - every installed name holds its complete old content, its complete new content, or
//   nothing where the old version had no such file (a crash may also leave the old content
//   moved aside under the backup name, never lost);
// - every file of the setup's in the install folder is named by the manifest on disk or is
//   the staging or backup name of a file it names, and every folder in it is named by the
//   manifest or holds the user's file; nothing else is touched, the user's own read-only file
//   in the folder included;
// - the exit code and the one message match what happened;
// - a fault-free install then leaves exactly what a fault-free install leaves, and a
//   fault-free uninstall after it exactly what it leaves on an untouched machine.
//
// Pairs are sampled, deterministically, where all of them would take too long: every first
// fault, and after it the next pair_window calls (where the rollback and the cleanups run),
// then every pair_stride-th call, starting at an offset that moves with the first fault, so
// that over all first faults every distance is covered.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/exit_code.h"
#include "manifest/manifest.h"
#include "manifest/name_rules.h"
#include "product.h"
#include "setup_world.h"
#include "system/win32_types.h"
#include "text/native_path.h"
#include "text/wide_text.h"

namespace tessaro::test {
namespace {

// E_ACCESSDENIED as an HRESULT: a failure in every convention of the port that no retry cures.
constexpr std::uint32_t planted_failure = 0x80070005u;
constexpr std::size_t pair_window = 4;
constexpr std::size_t pair_stride = 11;
// The findings of one test shown as failures; the rest are only counted.
constexpr std::size_t findings_shown = 20;

// A sharing violation, a lock violation or a delete-pending denial, each clearing after a few tries.
struct TransientFault {
  Win32Code code;
  std::size_t tries;
};
constexpr TransientFault transient_faults[] = {
    {win32_error::sharing_violation, 2}, {win32_error::lock_violation, 3}, {win32_error::access_denied, 2}};

constexpr int succeeded = static_cast<int>(ExitCode::success);
constexpr int failed = static_cast<int>(ExitCode::failed);
constexpr int still_running = static_cast<int>(ExitCode::still_running);

const std::string folder_text = from_wide_lossy(install_dir);
const std::string manifest_path = folder_text + "\\tessaro-install.txt";
const std::string users_notes_text = "the user's own notes";

std::string path_of(std::string_view name) { return folder_text + "\\" + std::string(name); }

std::map<std::string, std::string> contents(const std::vector<PayloadFile>& files) {
  std::map<std::string, std::string> map;
  for (const PayloadFile& f : files) map[f.name] = f.content;
  return map;
}

// The user keeps a read-only file of their own in the install folder, or in one of its folders.
void add_users_notes(sim::SimulatedWindows& world, const NativePath& notes) {
  world.files.add_file(notes, users_notes_text);
  world.files.set_attributes(notes, file_attribute::read_only);
}

struct Scenario {
  std::string name;
  std::function<void(sim::SimulatedWindows&)> prepare;
  std::map<std::string, std::string> old_files;  // name -> content before the run
  bool uninstall = false;
  std::vector<PayloadFile> new_files = release_files("new");  // what the run installs
  NativePath users_notes = installed("notes.txt");
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// An older version that lacks THIRD-PARTY-NOTICES.txt, carries old.dll and spells the
// library LIB.DLL.
std::vector<PayloadFile> older_release() {
  return {{program_role, "tessaro-desktop.exe", "tessaro-desktop.exe old"},
          {file_role, "LIB.DLL", "LIB.DLL old"},
          {file_role, "old.dll", "old.dll old"},
          {uninstaller_role, "uninstall.exe", "uninstall.exe old"}};
}

// The files as an earlier install left them, every second one with other bytes: the new
// content with more after it, so that a comparison agrees up to its end and the staging copies
// what it compared.
std::vector<PayloadFile> half_changed(std::vector<PayloadFile> files) {
  for (std::size_t i = 0; i < files.size(); i += 2) files[i].content += " before";
  return files;
}

// The older release with every second file that the newer one carries under the same name
// holding the newer one's bytes.
std::vector<PayloadFile> sharing_half_with(std::vector<PayloadFile> older, const std::vector<PayloadFile>& newer) {
  bool share = true;
  for (PayloadFile& file : older) {
    const auto same_name = std::ranges::find(newer, file.name, &PayloadFile::name);
    if (same_name == newer.end()) continue;
    if (share) file.content = same_name->content;
    share = !share;
  }
  return older;
}

// Installs the files, then makes the manifest say version 1.0.0-alpha.
void plant_alpha(sim::SimulatedWindows& world, const std::vector<PayloadFile>& files,
                 const std::vector<std::string>& folders = {}) {
  run(world, Install{.quiet = true, .launch = false}, payload_of(files));
  world.files.add_file(installed("tessaro-install.txt"), manifest_for("1.0.0-alpha", files, "Tessaro.lnk", folders));
}

std::vector<Scenario> scenarios() {
  const std::vector<PayloadFile> older = older_release();
  const std::vector<PayloadFile> older_nested = older_nested_release_files();
  const std::vector<PayloadFile> nested = nested_release_files("new");
  const std::vector<PayloadFile> older_shipped = older_shipped_release_files();
  const std::vector<PayloadFile> shipped = shipped_release_files("new");
  const NativePath notes = installed("notes.txt");
  // In a folder that the update drops, and in the deepest folder that the uninstall removes.
  const NativePath notes_in_dropped_folder = installed("legacy\\notes.txt");
  const NativePath notes_in_plugins = installed("plugins\\x64\\notes.txt");
  const NativePath notes_in_licenses = installed("licenses\\gcc-runtime\\my notes (1).txt");
  const NativePath notes_in_locale = installed("share\\locale\\fr\\notes \xC3\xA0 moi.txt");
  return {
      {"FirstInstall", [](sim::SimulatedWindows&) {}, {}},
      {"Update",
       [older, notes](sim::SimulatedWindows& world) {
         // A registered installation of 1.0.0-alpha.
         run(world, Install{.quiet = true, .launch = false}, payload_of(older));
         world.files.add_file(installed("tessaro-install.txt"), manifest_for("1.0.0-alpha", older));
         add_users_notes(world, notes);
       },
       contents(older)},
      {"Reinstall",
       [notes](sim::SimulatedWindows& world) {
         quiet_install(world, release_files("new"));
         add_users_notes(world, notes);
       },
       contents(release_files("new"))},
      {"Uninstall",
       [notes](sim::SimulatedWindows& world) {
         quiet_install(world, release_files("new"));
         add_users_notes(world, notes);
         world.process.module_path = installed("uninstall.exe");
       },
       contents(release_files("new")), true},
      {"HalfUnchangedReinstall",
       [notes](sim::SimulatedWindows& world) {
         quiet_install(world, half_changed(release_files("new")));
         add_users_notes(world, notes);
       },
       contents(half_changed(release_files("new")))},
      {"HalfUnchangedUpdate",
       [older, notes](sim::SimulatedWindows& world) {
         plant_alpha(world, sharing_half_with(older, release_files("new")));
         add_users_notes(world, notes);
       },
       contents(sharing_half_with(older, release_files("new")))},
      {"NestedFirstInstall", [](sim::SimulatedWindows&) {}, {}, false, nested},
      {"NestedUpdate",
       [older_nested, notes_in_dropped_folder](sim::SimulatedWindows& world) {
         run(world, Install{.quiet = true, .launch = false}, payload_of(older_nested));
         world.files.add_file(installed("tessaro-install.txt"),
                              manifest_for("1.0.0-alpha", older_nested, "Tessaro.lnk", older_nested_folders()));
         add_users_notes(world, notes_in_dropped_folder);
       },
       contents(older_nested), false, nested, notes_in_dropped_folder},
      {"NestedHalfUnchangedReinstall",
       [nested, notes_in_plugins](sim::SimulatedWindows& world) {
         quiet_install(world, half_changed(nested));
         add_users_notes(world, notes_in_plugins);
       },
       contents(half_changed(nested)), false, nested, notes_in_plugins},
      {"NestedHalfUnchangedUpdate",
       [older_nested, nested, notes_in_dropped_folder](sim::SimulatedWindows& world) {
         plant_alpha(world, sharing_half_with(older_nested, nested), older_nested_folders());
         add_users_notes(world, notes_in_dropped_folder);
       },
       contents(sharing_half_with(older_nested, nested)), false, nested, notes_in_dropped_folder},
      {"FileToFolder",
       [notes](sim::SimulatedWindows& world) {
         plant_alpha(world, docs_as_file("old"), {});
         add_users_notes(world, notes);
       },
       contents(docs_as_file("old")), false, docs_as_folder("new")},
      {"FolderToFile",
       [notes](sim::SimulatedWindows& world) {
         plant_alpha(world, docs_as_folder("old"), docs_as_folder_folders());
         add_users_notes(world, notes);
       },
       contents(docs_as_folder("old")), false, docs_as_file("new")},
      {"NestedUninstall",
       [nested, notes_in_plugins](sim::SimulatedWindows& world) {
         quiet_install(world, nested);
         add_users_notes(world, notes_in_plugins);
         world.process.module_path = installed("uninstall.exe");
       },
       contents(nested), true, nested, notes_in_plugins},
      {"ShippedNamesUpdate",
       [older_shipped, notes_in_licenses](sim::SimulatedWindows& world) {
         run(world, Install{.quiet = true, .launch = false}, payload_of(older_shipped));
         world.files.add_file(installed("tessaro-install.txt"),
                              manifest_for("1.0.0-alpha", older_shipped, "Tessaro.lnk", older_shipped_folders()));
         add_users_notes(world, notes_in_licenses);
       },
       contents(older_shipped), false, shipped, notes_in_licenses},
      {"ShippedNamesUninstall",
       [shipped, notes_in_locale](sim::SimulatedWindows& world) {
         quiet_install(world, shipped);
         add_users_notes(world, notes_in_locale);
         world.process.module_path = installed("uninstall.exe");
       },
       contents(shipped), true, shipped, notes_in_locale},
  };
}

// What fault-free runs leave, once per scenario.
struct References {
  sim::WorldState prepared;                // before the run
  sim::WorldState after_run;               // after a fault-free run
  sim::WorldState clean;                   // after a fault-free install and uninstall that follow the run
  std::vector<sim::Operation> operations;  // of the fallible calls of the fault-free run
};

int scenario_run(const Scenario& s, sim::SimulatedWindows& world) {
  return s.uninstall ? quiet_uninstall(world) : quiet_install(world, s.new_files);
}

References references_of(const Scenario& s) {
  References r;
  const sim::PlannedRun fault_free = sim::run_planned(
      [&](sim::SimulatedWindows& world) {
        s.prepare(world);
        r.prepared = world.state();
      },
      [&](sim::SimulatedWindows& world) { return scenario_run(s, world); }, {});
  EXPECT_EQ(fault_free.exit_code, succeeded) << s.name;
  EXPECT_EQ(fault_free.world->process.sleeps(), 0u) << s.name << ": the fault-free run waited";
  for (const sim::CallRecord& call : fault_free.calls) r.operations.push_back(call.operation);
  r.after_run = fault_free.world->state();
  EXPECT_EQ(quiet_install(*fault_free.world, s.new_files), succeeded);
  EXPECT_EQ(quiet_uninstall(*fault_free.world), succeeded);
  r.clean = fault_free.world->state();
  return r;
}

std::optional<std::string> file(const sim::WorldState& state, const std::string& path) {
  const auto found = state.files.find(path);
  if (found == state.files.end()) return std::nullopt;
  return found->second;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool is_held_code(std::uint32_t code) {
  return code == win32_error::sharing_violation || code == win32_error::lock_violation;
}

class Inspection {
 public:
  Inspection(const Scenario& s, const References& r, const sim::FaultPlan& plan, sim::PlannedRun& run)
      : s_(s), r_(r), plan_(plan), run_(run), world_(*run.world), state_(world_.state()) {}

  std::vector<std::string> findings() && {
    names_hold_whole_content();
    ours_are_named();
    nothing_else_touched();
    if (!run_.crashed) outcome_matches();
    converges();
    return std::move(found_);
  }

 private:
  void add(std::string finding) { found_.push_back(std::move(finding)); }

  // The operation of a planted call, when the run got that far.
  std::optional<sim::Operation> operation_at(std::size_t call) const {
    if (call < 1 || call > run_.calls.size()) return std::nullopt;
    return run_.calls[call - 1].operation;
  }
  bool planted_at(sim::Operation operation) const {
    return std::ranges::any_of(plan_.faults,
                               [&](const sim::PlannedFault& f) { return operation_at(f.call) == operation; });
  }

  void names_hold_whole_content() {
    // Names compared as the volume does: LIB.DLL and lib.dll are one file, and so are
    // DONNÉES.TXT and données.txt.
    std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> names;
    for (const auto& [name, content] : s_.old_files) names[name_key(name)].first = content;
    if (!s_.uninstall) {
      for (const auto& [name, content] : contents(s_.new_files)) names[name_key(name)].second = content;
    }
    for (const auto& [name, old_and_new] : names) {
      const auto& [old_content, new_content] = old_and_new;
      const auto now = world_.files.content(installed(name));
      if (now) {
        if (now != old_content && now != new_content) add(name + " holds [" + *now + "]");
        continue;
      }
      const bool never_installed = !old_content;
      const bool dropped = !new_content;
      const bool moved_aside = run_.crashed && world_.files.content(installed(backup_name(name))) == old_content;
      if (!never_installed && !dropped && !moved_aside) add(name + " is gone");
    }
  }

  void ours_are_named() {
    std::optional<Manifest> manifest;
    if (const auto text = file(state_, manifest_path)) {
      auto parsed = parse_manifest(*text);
      if (!parsed) {
        add("the manifest does not parse: " + parsed.error().text);
        return;
      }
      manifest = std::move(*parsed);
    }
    const auto named = [&](std::string_view name) {
      return manifest &&
             std::ranges::any_of(manifest->entries, [&](const ManifestEntry& e) { return names_equal(e.name, name); });
    };
    const auto named_folder = [&](std::string_view name) {
      return manifest &&
             std::ranges::any_of(manifest->folders, [&](const std::string& f) { return names_equal(f, name); });
    };
    const std::string users_notes = from_wide_lossy(s_.users_notes);
    const auto holds_users_notes = [&](const std::string& folder) {
      return users_notes.size() > folder.size() &&
             names_equal(std::string_view(users_notes).substr(0, folder.size() + 1), folder + "\\");
    };
    const std::string prefix = path_of("");
    const auto relative = [&](const std::string& path) {
      std::string name = path.substr(prefix.size());
      std::ranges::replace(name, '\\', '/');
      return name;
    };
    // The backup of a named folder holds what stood there: a file of the old version moved aside
    // for it, or the folder itself with what it held.
    const auto without_backup_suffix = [](std::string name) {
      const std::size_t end = name.find('/');
      const std::string first = name.substr(0, end);
      const std::size_t base = first.size() - std::min(first.size(), backup_suffix.size());
      if (base > 0 && names_equal(std::string_view(first).substr(base), backup_suffix)) {
        name.erase(base, backup_suffix.size());
      }
      return name;
    };
    for (const std::string& folder : state_.folders) {
      if (!starts_with(folder, prefix)) continue;
      const std::string name = relative(folder);
      if (!named_folder(name) && !named_folder(without_backup_suffix(name)) && !holds_users_notes(folder)) {
        add("the folder " + folder + " is named by no manifest");
      }
    }
    for (const auto& [path, content] : state_.files) {
      if (!starts_with(path, prefix)) continue;
      const std::string name = relative(path);
      if (path == users_notes || names_equal(name, manifest_file_name) ||
          names_equal(name, staging_name(manifest_file_name))) {
        continue;
      }
      std::string base = name;
      for (const std::string_view suffix : {staging_suffix, backup_suffix}) {
        if (base.size() > suffix.size() &&
            names_equal(std::string_view(base).substr(base.size() - suffix.size()), suffix)) {
          base.resize(base.size() - suffix.size());
        }
      }
      // The running uninstaller cannot delete itself; when it cannot move away either, it stays.
      const bool running_uninstaller = s_.uninstall && name == "uninstall.exe";
      const std::string in_backup = without_backup_suffix(name);
      const bool backup_of_folder = in_backup != name && (named(in_backup) || named_folder(in_backup));
      // A folder of the installation that is becoming a file, or a file becoming a folder, is
      // named as the folder until the change is done.
      if (!named(base) && !named_folder(base) && !backup_of_folder && !running_uninstaller) {
        add(name + " is named by no manifest");
      }
    }
  }

  // Outside the install folder only the shortcut, the registrations, the moved uninstaller
  // and the folders above the install folder may change; the user's file inside it never does.
  void nothing_else_touched() {
    const auto may_change = [](const std::string& path) {
      return starts_with(path, path_of("")) || path == from_wide_lossy(shortcut_path()) ||
             starts_with(path, from_wide_lossy(temp_dir) + "tessaro-uninstall-");
    };
    std::set<std::string> paths;
    for (const auto* state : {&r_.prepared, &state_}) {
      for (const auto& [path, content] : state->files) paths.insert(path);
    }
    for (const std::string& path : paths) {
      if (!may_change(path) && file(r_.prepared, path) != file(state_, path))
        add("outside the install folder: " + path);
    }
    // Folders inside the install folder are the manifest's to answer for (ours_are_named).
    for (const std::string& folder : r_.prepared.folders) {
      if (std::ranges::find(state_.folders, folder) == state_.folders.end() && folder != folder_text &&
          !starts_with(folder, path_of(""))) {
        add("folder gone: " + folder);
      }
    }
    const NativePath& users_notes = s_.users_notes;
    if (r_.prepared.files.contains(from_wide_lossy(users_notes)) &&
        (world_.files.content(users_notes) != users_notes_text ||
         world_.files.attributes(users_notes) != file_attribute::read_only)) {
      add("the user's notes changed");
    }
  }

  void outcome_matches() {
    const auto lines = stderr_lines(world_);
    if (lines.size() > 1) add("more than one message");
    const bool message_lost = planted_at(sim::Operation::write_standard);
    const auto one_line_starting = [&](std::string_view prefix) {
      return lines.empty() ? message_lost : starts_with(lines[0], prefix);
    };
    const int code = run_.exit_code;
    if (code == succeeded) {
      if (s_.uninstall) {
        if (!one_line_starting("Tessaro has been removed.")) add("success without its message");
        if (!state_.registry.empty()) add("success with the registrations left");
        for (const auto& [name, content] : s_.old_files) {
          if (name != "uninstall.exe" && world_.files.exists(installed(name))) add("success with " + name + " left");
        }
        return;
      }
      if (!lines.empty()) add("success with a message");
      for (const auto& [name, content] : contents(s_.new_files)) {
        if (world_.files.content(installed(name)) != content) add("success without the new " + name);
      }
      if (state_.registry != r_.after_run.registry) add("success without the registrations");
      if (!world_.files.exists(shortcut_path())) add("success without the shortcut");
      return;
    }
    const bool own_path_unknown = s_.uninstall && planted_at(sim::Operation::module_file_name);
    // The lock comes before either: its failure has the install's message.
    const bool install_text = !s_.uninstall || planted_at(sim::Operation::create_mutex);
    if (code == failed) {
      const std::string prefix =
          install_text ? "Tessaro could not be installed: " : "Tessaro could not be removed completely: ";
      if (!(lines.empty() && own_path_unknown) && !one_line_starting(prefix)) add("failure without its message");
      return;
    }
    const bool held =
        std::ranges::any_of(plan_.faults, [](const sim::PlannedFault& f) { return is_held_code(f.code); });
    if (code == still_running && held) {
      // Our client that stays, or a file of the installation that the probe found held.
      if (!one_line_starting("Tessaro did not close.") && !one_line_starting(install_dir_text + "\\")) {
        add("in use without its message");
      }
      return;
    }
    add("exit code " + std::to_string(code));
  }

  void converges() {
    if (!s_.uninstall) {
      if (const int rerun = quiet_install(world_, s_.new_files); rerun != succeeded) {
        add("the next install ended with " + std::to_string(rerun));
      }
      // A manifest that says what it has to stays as it is, read-only or not.
      sim::WorldState now = world_.state();
      now.attributes.erase(manifest_path);
      if (now != r_.after_run) add("the next install differs:\n" + sim::difference(r_.after_run, now));
    } else if (const int install = quiet_install(world_, s_.new_files); install != succeeded) {
      add("the install after it ended with " + std::to_string(install));
    }
    if (const int uninstall = quiet_uninstall(world_); uninstall != succeeded) {
      add("the uninstall after it ended with " + std::to_string(uninstall));
    }
    if (world_.state() != r_.clean)
      add("the uninstall after it differs:\n" + sim::difference(r_.clean, world_.state()));
  }

  const Scenario& s_;
  const References& r_;
  const sim::FaultPlan& plan_;
  sim::PlannedRun& run_;
  sim::SimulatedWindows& world_;
  const sim::WorldState state_;
  std::vector<std::string> found_;
};

// Runs plans over one scenario and gathers what they break.
class Sweeper {
 public:
  explicit Sweeper(const Scenario& s) : s_(s), r_(references_of(s)) {}

  std::size_t calls() const { return r_.operations.size(); }
  sim::Operation operation(std::size_t call) const { return r_.operations[call - 1]; }

  struct Outcome {
    int exit_code;
    std::vector<sim::CallRecord> calls;  // the fallible calls of the run, for planting a second fault

    std::optional<sim::Operation> operation_at(std::size_t call) const {
      if (call > calls.size()) return std::nullopt;
      return calls[call - 1].operation;
    }
  };

  // The run under the plan, inspected.
  Outcome sweep(const sim::FaultPlan& plan, const std::function<void(sim::SimulatedWindows&)>& also = {}) {
    sim::PlannedRun run = sim::run_planned(
        [&](sim::SimulatedWindows& world) {
          s_.prepare(world);
          if (also) also(world);
        },
        [&](sim::SimulatedWindows& world) { return scenario_run(s_, world); }, plan);
    ++runs_;
    Outcome outcome{run.exit_code, run.calls};
    for (std::string& finding : Inspection(s_, r_, plan, run).findings()) {
      violations_.push_back(describe(plan) + ": " + finding);
    }
    return outcome;
  }

  void report(const std::string& what) const {
    std::cout << s_.name << ", " << what << ": " << runs_ << " runs, " << violations_.size() << " violations\n";
    for (std::size_t i = 0; i < violations_.size() && i < findings_shown; ++i) {
      ADD_FAILURE() << s_.name << ": " << violations_[i];
    }
  }

 private:
  const Scenario& s_;
  References r_;
  std::size_t runs_ = 0;
  std::vector<std::string> violations_;
};

// The second calls sampled after a first fault at `first` in a run of `made` calls: the window
// right after it, then every pair_stride-th call with an offset that moves with `first`.
std::vector<std::size_t> second_calls(std::size_t first, std::size_t made) {
  std::vector<std::size_t> seconds;
  for (std::size_t m = first + 1; m <= made && m <= first + pair_window; ++m) seconds.push_back(m);
  for (std::size_t m = first + pair_window + 1 + first % pair_stride; m <= made; m += pair_stride) seconds.push_back(m);
  return seconds;
}

class Sweep : public testing::TestWithParam<Scenario> {};

TEST_P(Sweep, EverySingleFaultAndEveryCrash) {
  Sweeper sweeper(GetParam());
  for (std::size_t k = 1; k <= sweeper.calls(); ++k) {
    sweeper.sweep({{{k, planted_failure}}, std::nullopt});
    sweeper.sweep({{}, k});
  }
  sweeper.report("single faults and crashes");
}

TEST_P(Sweep, PairsOfFaults) {
  Sweeper sweeper(GetParam());
  for (std::size_t k = 1; k <= sweeper.calls(); ++k) {
    const std::size_t made = sweeper.sweep({{{k, planted_failure}}, std::nullopt}).calls.size();
    for (const std::size_t m : second_calls(k, made))
      sweeper.sweep({{{k, planted_failure}, {m, planted_failure}}, std::nullopt});
  }
  sweeper.report("pairs of faults");
}

TEST_P(Sweep, AFaultThenACrash) {
  Sweeper sweeper(GetParam());
  for (std::size_t k = 1; k <= sweeper.calls(); ++k) {
    const std::size_t made = sweeper.sweep({{{k, planted_failure}}, std::nullopt}).calls.size();
    for (const std::size_t m : second_calls(k, made + 1)) sweeper.sweep({{{k, planted_failure}}, m});
  }
  sweeper.report("a fault then a crash");
}

// A transient fault at every file-system call. Renames of the setup's own files wait for them:
// there it never fails the run.
TEST_P(Sweep, TransientFaults) {
  Sweeper sweeper(GetParam());
  std::size_t waited_out = 0;
  std::vector<std::string> not_waited;
  for (std::size_t k = 1; k <= sweeper.calls(); ++k) {
    if (sim::area_of(sweeper.operation(k)) != sim::Area::file_system) continue;
    for (const TransientFault& fault : transient_faults) {
      const sim::FaultPlan plan{{{k, fault.code, fault.tries}}, std::nullopt};
      const auto outcome = sweeper.sweep(plan);
      const std::optional<sim::Operation> operation = outcome.operation_at(k);
      const bool patient = operation == sim::Operation::move_file || operation == sim::Operation::move_file_replace;
      if (patient && outcome.exit_code != succeeded) {
        not_waited.push_back(describe(plan) + " at " + std::string(sim::operation_name(*operation)));
      }
      if (outcome.exit_code == succeeded) ++waited_out;
    }
  }
  for (const std::string& finding : not_waited) ADD_FAILURE() << "a rename did not wait: " << finding;
  std::cout << GetParam().name << ", transient faults: " << waited_out << " runs still succeeded\n";
  sweeper.report("transient faults");
}

// Every name the setup owns: each file's own name, staging and backup name, the manifest and
// its staging name. A file there is made read-only; where none is, a read-only leftover is put,
// but only into a folder that is there: a folder made for it would be the user's.
TEST_P(Sweep, ReadOnlyFilesAtEveryOwnedName) {
  Sweeper sweeper(GetParam());
  std::set<std::string> names{std::string(manifest_file_name), staging_name(manifest_file_name)};
  std::vector<std::string> entries;
  for (const auto& [name, content] : GetParam().old_files) entries.push_back(name);
  for (const PayloadFile& f : GetParam().new_files) entries.push_back(f.name);
  for (const std::string& name : entries) names.insert({name, staging_name(name), backup_name(name)});
  for (const std::string& name : names) {
    const auto read_only_at = [&](sim::SimulatedWindows& world) {
      const auto folder = parent_folder(installed(name));
      if (!world.files.is_directory(*folder)) return;
      if (!world.files.exists(installed(name))) world.files.add_file(installed(name), "left over");
      world.files.set_attributes(installed(name), file_attribute::read_only);
    };
    EXPECT_EQ(sweeper.sweep({}, read_only_at).exit_code, succeeded) << "read-only " << name;
  }
  sweeper.report("read-only files");
}

INSTANTIATE_TEST_SUITE_P(Runs, Sweep, testing::ValuesIn(scenarios()), [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace tessaro::test

#pragma once
// What the driver tests share: the payloads of two releases, an installation planted as an
// earlier setup left it, and runs of the setup on a simulated Windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/request.h"
#include "install_folder.h"
#include "payload_builder.h"
#include "simulated_windows.h"
#include "system/wide_string.h"

namespace tessaro::test {

inline const NativePath programs_dir = sim::SimulatedShell::default_programs;
inline const NativePath setup_path = u"C:\\Users\\Ann\\Downloads\\tessaro-setup.exe";
inline const NativePath temp_dir = u"C:\\Users\\Ann\\AppData\\Local\\Temp\\";
inline constexpr std::uint8_t program_role = 1;
inline constexpr std::uint8_t file_role = 2;
inline constexpr std::uint8_t uninstaller_role = 3;

NativePath installed(std::string_view name);
NativePath shortcut_path(std::string_view name = "Tessaro.lnk");

struct PayloadFile {
  std::uint8_t role;
  std::string name;
  std::string content;
  friend auto operator<=>(const PayloadFile&, const PayloadFile&) = default;
};

// tessaro-desktop.exe, lib.dll, THIRD-PARTY-NOTICES.txt and uninstall.exe, each holding its
// name and the tag.
std::vector<PayloadFile> release_files(std::string_view tag);
// A client whose files lie in two levels of folders: plugins (with x64 inside), locales,
// resources/icons and themes, each file holding its path and the tag.
std::vector<PayloadFile> nested_release_files(std::string_view tag);
// The release before it, tagged "old": it has no themes and a folder legacy, spells
// Resources/icons in other letter case and keeps de.pak in locales, where the later release
// moved it to plugins.
std::vector<PayloadFile> older_nested_release_files();
// The folders an install of older_nested_release_files makes, outermost first.
std::vector<std::string> older_nested_folders();
// A client with the names real ones ship: a runtime library with "+", spaces, "@", a leading
// dot, Latin, Greek and Japanese letters, each file holding its path and the tag.
std::vector<PayloadFile> shipped_release_files(std::string_view tag);
// The release before it, tagged "old": it carries a licence folder that the later release
// drops, and spells the French and the Greek names in other letter case.
std::vector<PayloadFile> older_shipped_release_files();
// The folders an install of older_shipped_release_files makes, outermost first.
std::vector<std::string> older_shipped_folders();
// release_files with docs, as one file, or as a folder with a folder inside; and the folders an
// install of the second makes.
std::vector<PayloadFile> docs_as_file(std::string_view tag);
std::vector<PayloadFile> docs_as_folder(std::string_view tag);
std::vector<std::string> docs_as_folder_folders();

// The container of the files; the program's stream is segmented (every 8 bytes of content).
Bytes payload_of(const std::vector<PayloadFile>& files);
// The files as entries that own their bytes, for a Payload that views them (payload_viewing),
// each one zlib stream: a file of a few bytes is one write.
std::vector<StoredEntry> stored_entries(const std::vector<PayloadFile>& files);

// The first line of every manifest the setup writes.
inline const std::string manifest_comment =
    "# The install manifest of Tessaro, written by its setup. "
    "Update and uninstall remove only the files named here.\n";

// The manifest text that an install of these files at this version writes.
std::string manifest_for(std::string_view version, const std::vector<PayloadFile>& files,
                         std::optional<std::string> shortcut = "Tessaro.lnk",
                         const std::vector<std::string>& folders = {});

// The files and the manifest of an earlier installation, without registry or shortcut.
void plant_installation(sim::SimulatedWindows& world, std::string_view manifest_text,
                        const std::vector<PayloadFile>& files);

// Our client running the installed tessaro-desktop.exe and never closing: the Restart Manager
// lists it (as its first application, unless others were scripted before) and the process list
// finds it, under the same process id.
void client_running_for_good(sim::SimulatedWindows& world);
// Another program, outside the install folder, that keeps the installed file open for good:
// only the Restart Manager lists it.
void other_program_holding(sim::SimulatedWindows& world, const char16_t* name, std::string_view file);

// run_setup on the world.
int run(sim::SimulatedWindows& world, const Request& request, const Bytes& payload);

// A quiet install of the files without starting the client, by the setup in the downloads folder.
int quiet_install(sim::SimulatedWindows& world, const std::vector<PayloadFile>& files);
// A quiet uninstall by the installed uninstaller.
int quiet_uninstall(sim::SimulatedWindows& world);

// A quiet install of the payload, then the running program made the installed uninstaller.
void install_then_start_uninstaller(sim::SimulatedWindows& world, const Bytes& payload);

// The lines that a quiet run wrote to standard error.
std::vector<std::string> stderr_lines(const sim::SimulatedWindows& world);

}  // namespace tessaro::test

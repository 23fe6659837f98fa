#include "messages/catalogue.h"

#include <array>

#include "messages/reason_text.h"
#include "product.h"

namespace tessaro {
namespace {

struct CatalogueEntry {
  std::string_view key;
  std::string_view english;
  std::string_view german;
};

constexpr std::array<CatalogueEntry, 24> catalogue{{
    {"installer.title", "{app} Setup", "{app} einrichten"},
    {"installer.busy", "Another setup of {app} is running. Wait until it has finished.",
     "Eine andere Installation von {app} läuft. Warte, bis sie fertig ist."},
    {"installer.failed", "{app} could not be installed: {reason}", "{app} konnte nicht installiert werden: {reason}"},
    {"installer.running", "{app} is running and has to close first. Open connections will end. Close {app} now?",
     "{app} läuft und muss zuerst beendet werden. Offene Verbindungen werden getrennt. {app} jetzt beenden?"},
    {"installer.still_running", "{app} did not close. Close it yourself, then start this again.",
     "{app} wurde nicht beendet. Beende es selbst und starte den Vorgang dann erneut."},
    {"installer.programs_in_use",
     "Files of {app} are still in use by {programs}. Close {programs}, then start this again.",
     "Dateien von {app} werden noch von {programs} verwendet. Beende {programs} und starte den Vorgang dann erneut."},
    {"installer.file_in_use", "{file} is in use by {program}. Close {program}, then start this again.",
     "{file} wird von {program} verwendet. Beende {program} und starte den Vorgang dann erneut."},
    {"installer.file_in_use_unknown", "{file} is in use by another program. Close that program, then start this again.",
     "{file} wird von einem anderen Programm verwendet. Beende dieses Programm und starte den Vorgang dann erneut."},
    {"installer.newer_installed",
     "{app} {installed} is installed, which is newer than {version}. Nothing was changed. To go back to an older "
     "version, remove {app} first.",
     "Installiert ist {app} {installed}, neuer als {version}. Es wurde nichts geändert. Für eine ältere Version "
     "entferne {app} zuerst."},
    {"installer.uninstall_confirm", "Remove {app} from this computer? Your hosts, keys and settings stay in {path}.",
     "{app} von diesem Computer entfernen? Deine Hosts, Schlüssel und Einstellungen bleiben in {path}."},
    {"installer.uninstalled",
     "{app} has been removed. Your hosts, keys and settings are still in {path}. Delete that folder if you no "
     "longer need them.",
     "{app} wurde entfernt. Deine Hosts, Schlüssel und Einstellungen liegen weiter in {path}. Lösche den Ordner, "
     "wenn du sie nicht mehr brauchst."},
    {"installer.uninstalled_without_data", "{app} has been removed.", "{app} wurde entfernt."},
    {"installer.no_installation", "There is no installation of {app} in this folder",
     "In diesem Ordner gibt es keine Installation von {app}"},
    {"installer.uninstall_failed", "{app} could not be removed completely: {reason}",
     "{app} konnte nicht vollständig entfernt werden: {reason}"},
    {"installer.log_failed", "The log file {path} could not be created: {reason}. Nothing was changed.",
     "Die Protokolldatei {path} konnte nicht angelegt werden: {reason}. Es wurde nichts geändert."},
    {"installer.log_refused", "The log file {path} would take the place of a file of {app}. Nothing was changed.",
     "Die Protokolldatei {path} würde eine Datei von {app} ersetzen. Es wurde nichts geändert."},
    {"installer.progress_install", "Installing {app} {version}", "{app} {version} wird installiert"},
    {"installer.progress_update", "Updating {app} {installed} to {version}",
     "{app} wird von {installed} auf {version} aktualisiert"},
    {"installer.progress_reinstall", "Reinstalling {app} {version}", "{app} {version} wird neu installiert"},
    {"installer.progress_uninstall", "Removing {app}", "{app} wird entfernt"},
    {"installer.progress_waiting_program", "Waiting for {program} to close", "Warten, bis {program} beendet ist"},
    {"installer.progress_waiting_file", "Waiting for {file} to be released", "Warten, bis {file} freigegeben ist"},
    {"installer.cancel", "Cancel", "Abbrechen"},
    {"desktop_entry.comment", "Connect to servers over SSH and SFTP", "Über SSH und SFTP mit Servern verbinden"},
}};

std::string_view template_of(Lang lang, std::string_view key) {
  for (const CatalogueEntry& entry : catalogue) {
    if (entry.key == key) return lang == Lang::German ? entry.german : entry.english;
  }
  return key;
}

// Every occurrence of placeholder, left to right; what is inserted is not scanned again.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t found = text.find(placeholder); found != std::string_view::npos;
       found = text.find(placeholder, start)) {
    result.append(text.substr(start, found - start));
    result.append(value);
    start = found + placeholder.size();
  }
  result.append(text.substr(start));
  return result;
}

}  // namespace

std::string message(Lang lang, std::string_view key, const std::vector<MessageArg>& args) {
  std::string text = replace_all(template_of(lang, key), "{app}", PRODUCT_NAME);
  for (const MessageArg& arg : args) text = replace_all(text, "{" + arg.name + "}", arg.value);
  return text;
}

std::string file_in_use_message(Lang lang, std::string_view file, const std::vector<std::string>& holders) {
  if (holders.empty()) return message(lang, "installer.file_in_use_unknown", {{"file", std::string(file)}});
  return message(lang, "installer.file_in_use", {{"file", std::string(file)}, {"program", joined_names(holders)}});
}

std::string programs_in_use_message(Lang lang, const std::vector<std::string>& programs) {
  return message(lang, "installer.programs_in_use", {{"programs", joined_names(programs)}});
}

std::string newer_installed_message(Lang lang, std::string_view installed) {
  return message(lang, "installer.newer_installed",
                 {{"installed", std::string(installed)}, {"version", SETUP_VERSION}});
}

}  // namespace tessaro

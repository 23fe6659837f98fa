#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessaro {
namespace {

struct Lookup {
  Lang lang;
  std::string key;
  std::vector<MessageArg> args;
  std::string expected;
};

void PrintTo(const Lookup& lookup, std::ostream* out) {
  *out << (lookup.lang == Lang::German ? "German " : "English ") << '"' << lookup.key << '"';
}

class CatalogueText : public testing::TestWithParam<Lookup> {};

TEST_P(CatalogueText, FillsTheProductNameAndTheArguments) {
  const Lookup& lookup = GetParam();
  EXPECT_EQ(message(lookup.lang, lookup.key, lookup.args), lookup.expected);
}

// Every entry in both languages, with its arguments bound to recognisable values.
INSTANTIATE_TEST_SUITE_P(
    EveryEntry, CatalogueText,
    testing::Values(
        Lookup{Lang::English, "installer.title", {}, "Tessaro Setup"},
        Lookup{Lang::German, "installer.title", {}, "Tessaro einrichten"},
        Lookup{Lang::English, "installer.busy", {}, "Another setup of Tessaro is running. Wait until it has finished."},
        Lookup{Lang::German, "installer.busy", {},
               "Eine andere Installation von Tessaro läuft. Warte, bis sie fertig ist."},
        Lookup{Lang::English, "installer.failed", {{"reason", "cancelled"}}, "Tessaro could not be installed: cancelled"},
        Lookup{Lang::German, "installer.failed", {{"reason", "cancelled"}},
               "Tessaro konnte nicht installiert werden: cancelled"},
        Lookup{Lang::English, "installer.running", {},
               "Tessaro is running and has to close first. Open connections will end. Close Tessaro now?"},
        Lookup{Lang::German, "installer.running", {},
               "Tessaro läuft und muss zuerst beendet werden. Offene Verbindungen werden getrennt. Tessaro jetzt "
               "beenden?"},
        Lookup{Lang::English, "installer.still_running", {},
               "Tessaro did not close. Close it yourself, then start this again."},
        Lookup{Lang::German, "installer.still_running", {},
               "Tessaro wurde nicht beendet. Beende es selbst und starte den Vorgang dann erneut."},
        Lookup{Lang::English, "installer.newer_installed", {{"installed", "2.0.0"}, {"version", "1.0.0"}},
               "Tessaro 2.0.0 is installed, which is newer than 1.0.0. Nothing was changed. To go back to an older "
               "version, remove Tessaro first."},
        Lookup{Lang::German, "installer.newer_installed", {{"installed", "2.0.0"}, {"version", "1.0.0"}},
               "Installiert ist Tessaro 2.0.0, neuer als 1.0.0. Es wurde nichts geändert. Für eine ältere Version "
               "entferne Tessaro zuerst."},
        Lookup{Lang::English, "installer.uninstall_confirm", {{"path", "C:\\Users\\Ann\\AppData\\Local\\tessaro"}},
               "Remove Tessaro from this computer? Your hosts, keys and settings stay in "
               "C:\\Users\\Ann\\AppData\\Local\\tessaro."},
        Lookup{Lang::German, "installer.uninstall_confirm", {{"path", "C:\\Users\\Ann\\AppData\\Local\\tessaro"}},
               "Tessaro von diesem Computer entfernen? Deine Hosts, Schlüssel und Einstellungen bleiben in "
               "C:\\Users\\Ann\\AppData\\Local\\tessaro."},
        Lookup{Lang::English, "installer.uninstalled", {{"path", "D:\\data"}},
               "Tessaro has been removed. Your hosts, keys and settings are still in D:\\data. Delete that folder if "
               "you no longer need them."},
        Lookup{Lang::German, "installer.uninstalled", {{"path", "D:\\data"}},
               "Tessaro wurde entfernt. Deine Hosts, Schlüssel und Einstellungen liegen weiter in D:\\data. Lösche "
               "den Ordner, wenn du sie nicht mehr brauchst."},
        Lookup{Lang::English, "installer.uninstall_failed", {{"reason", "no installation in this folder"}},
               "Tessaro could not be removed completely: no installation in this folder"},
        Lookup{Lang::German, "installer.uninstall_failed", {{"reason", "no installation in this folder"}},
               "Tessaro konnte nicht vollständig entfernt werden: no installation in this folder"},
        Lookup{Lang::English, "installer.progress_install", {{"version", "2.3.2"}}, "Installing Tessaro 2.3.2"},
        Lookup{Lang::German, "installer.progress_install", {{"version", "2.3.2"}}, "Tessaro 2.3.2 wird installiert"},
        Lookup{Lang::English, "installer.progress_update", {{"installed", "2.3.1"}, {"version", "2.3.2"}},
               "Updating Tessaro 2.3.1 to 2.3.2"},
        Lookup{Lang::German, "installer.progress_update", {{"installed", "2.3.1"}, {"version", "2.3.2"}},
               "Tessaro wird von 2.3.1 auf 2.3.2 aktualisiert"},
        Lookup{Lang::English, "installer.progress_uninstall", {}, "Removing Tessaro"},
        Lookup{Lang::German, "installer.progress_uninstall", {}, "Tessaro wird entfernt"},
        Lookup{Lang::English, "installer.cancel", {}, "Cancel"},
        Lookup{Lang::German, "installer.cancel", {}, "Abbrechen"},
        Lookup{Lang::English, "desktop_entry.comment", {}, "Connect to servers over SSH and SFTP"},
        Lookup{Lang::German, "desktop_entry.comment", {}, "Über SSH und SFTP mit Servern verbinden"}));

// How placeholders are filled: order, leftovers, values that look like placeholders.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, CatalogueText,
    testing::Values(
        // No argument for a placeholder: it stays.
        Lookup{Lang::English, "installer.failed", {}, "Tessaro could not be installed: {reason}"},
        // An empty value removes the placeholder and nothing around it.
        Lookup{Lang::English, "installer.uninstall_confirm", {{"path", ""}},
               "Remove Tessaro from this computer? Your hosts, keys and settings stay in ."},
        // {app} is filled before the arguments, so a value keeps "{app}" as it is.
        Lookup{Lang::English, "installer.failed", {{"reason", "bad {app} name"}},
               "Tessaro could not be installed: bad {app} name"},
        // A value holding a later argument's placeholder is filled by that argument...
        Lookup{Lang::English, "installer.newer_installed", {{"installed", "{version}"}, {"version", "1.0.0"}},
               "Tessaro 1.0.0 is installed, which is newer than 1.0.0. Nothing was changed. To go back to an older "
               "version, remove Tessaro first."},
        // ...but one holding an earlier argument's placeholder is not.
        Lookup{Lang::English, "installer.newer_installed", {{"installed", "2.0.0"}, {"version", "{installed}"}},
               "Tessaro 2.0.0 is installed, which is newer than {installed}. Nothing was changed. To go back to an "
               "older version, remove Tessaro first."},
        // An argument the message does not use changes nothing.
        Lookup{Lang::English, "installer.title", {{"reason", "x"}}, "Tessaro Setup"},
        // The same name twice: the first binding wins, the second finds nothing left.
        Lookup{Lang::English, "installer.failed", {{"reason", "first"}, {"reason", "second"}},
               "Tessaro could not be installed: first"}));

// Keys are matched byte for byte; an unknown key is its own text, with {app} filled in.
INSTANTIATE_TEST_SUITE_P(
    UnknownKeys, CatalogueText,
    testing::Values(Lookup{Lang::English, "installer.unknown", {}, "installer.unknown"},
                    Lookup{Lang::German, "installer.unknown", {}, "installer.unknown"},
                    Lookup{Lang::English, "Installer.Title", {}, "Installer.Title"},
                    Lookup{Lang::English, "installer.title ", {}, "installer.title "},
                    Lookup{Lang::English, "installer.titl", {}, "installer.titl"},
                    Lookup{Lang::English, "", {}, ""},
                    Lookup{Lang::English, "about {app} and {app}", {}, "about Tessaro and Tessaro"},
                    Lookup{Lang::English, "{reason}", {{"reason", "why"}}, "why"}));

TEST(NewerInstalledMessage, NamesTheInstalledVersionAndThisSetupsVersion) {
  EXPECT_EQ(newer_installed_message(Lang::English, "2.0.0"),
            "Tessaro 2.0.0 is installed, which is newer than 1.0.0-beta.1. Nothing was changed. To go back to an "
            "older version, remove Tessaro first.");
  EXPECT_EQ(newer_installed_message(Lang::German, "2.0.0"),
            "Installiert ist Tessaro 2.0.0, neuer als 1.0.0-beta.1. Es wurde nichts geändert. Für eine ältere "
            "Version entferne Tessaro zuerst.");
}

}  // namespace
}  // namespace tessaro

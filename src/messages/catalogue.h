#pragma once
// Every text the setup shows to a user, in English and German.

#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// The language of a run. Anything that is not German reads the English texts.
enum class Lang { English, German };

// The value of one placeholder: {name} becomes value.
struct MessageArg {
  std::string name;  // without the braces
  std::string value;
};

// The text of key in lang, with {app} and then each argument, in order, filled in.
// A key that is not in the catalogue is its own text; placeholders without an
// argument stay as they are.
std::string message(Lang lang, std::string_view key, const std::vector<MessageArg>& args = {});

// The file that another program holds, with the programs that hold it ("installer.file_in_use",
// their names joined with ", "), or without them when nobody can tell
// ("installer.file_in_use_unknown").
std::string file_in_use_message(Lang lang, std::string_view file, const std::vector<std::string>& holders);

// The programs other than the client that keep files of the installation, when the file is not
// known ("installer.programs_in_use", their names joined with ", ").
std::string programs_in_use_message(Lang lang, const std::vector<std::string>& programs);

// "installer.newer_installed" with {installed} and this setup's own version.
std::string newer_installed_message(Lang lang, std::string_view installed);

}  // namespace tessaro

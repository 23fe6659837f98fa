#pragma once
// The notices text: the components linked into the setup and the licence texts they
// cite, laid out as the setup prints them.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/result.h"

namespace tessaro::notices {

struct Component {
  std::string name;
  std::string version;
  std::string licence;  // an SPDX expression
  std::string source;
  std::optional<std::string> note;
  std::vector<std::string> texts;  // names of licence texts, in the order cited
  std::string package;             // the Debian package it is linked from; not printed
};

// Reads the component list: blocks of "key: value" lines (name, version, licence,
// source, optional note, texts as names joined by ", ", package) separated by empty lines;
// lines starting with '#' are comments. The error is a message for the build log.
Result<std::vector<Component>, std::string> parse_components(std::string_view input);

// The names of the licence texts in the order of their first citation.
std::vector<std::string> texts_in_citation_order(const std::vector<Component>& components);

// A licence text must be non-empty, end with a line feed and hold no carriage return.
std::optional<std::string> licence_text_fault(std::string_view text);

// The whole notices text; texts maps every cited name to its licence text.
std::string lay_out_notices(std::string_view build_flavour, const std::vector<Component>& components,
                            const std::map<std::string, std::string>& texts);

// The text as a C++ source that defines tessaro::NOTICES_TEXT.
std::string notices_source(std::string_view text);

}  // namespace tessaro::notices

#include "notices_layout.h"

#include <algorithm>
#include <cstdio>

#include "system/result.h"

namespace tessaro::notices {
namespace {

constexpr std::string_view heading = "THIRD-PARTY SOFTWARE NOTICES";
constexpr std::size_t separator_length = 72;

std::vector<std::string_view> split_lines(std::string_view input) {
  std::vector<std::string_view> lines;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    lines.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> split_names(std::string_view list) {
  std::vector<std::string> names;
  while (true) {
    const std::size_t comma = list.find(", ");
    names.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 2);
  }
  return names;
}

std::optional<std::string> missing_field(const Component& component) {
  if (component.name.empty()) return "a component has no name";
  const std::string where = " of component \"" + component.name + "\"";
  if (component.version.empty()) return "no version" + where;
  if (component.licence.empty()) return "no licence" + where;
  if (component.source.empty()) return "no source" + where;
  if (component.texts.empty()) return "no texts" + where;
  if (component.package.empty()) return "no package" + where;
  return std::nullopt;
}

class ComponentReader {
 public:
  std::optional<std::string> read_line(std::string_view line) {
    if (line.starts_with('#')) return std::nullopt;
    if (line.empty()) return finish_component();
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return "not a \"key: value\" line: " + std::string(line);
    const std::string_view key = line.substr(0, colon);
    const std::string value(line.substr(colon + 2));
    if (value.empty()) return "empty value: " + std::string(line);
    open_ = true;
    if (key == "name") return set_once(current_.name, value, key);
    if (key == "version") return set_once(current_.version, value, key);
    if (key == "licence") return set_once(current_.licence, value, key);
    if (key == "source") return set_once(current_.source, value, key);
    if (key == "package") return set_once(current_.package, value, key);
    if (key == "note") {
      if (current_.note) return "note given twice";
      current_.note = value;
      return std::nullopt;
    }
    if (key == "texts") {
      if (!current_.texts.empty()) return "texts given twice";
      current_.texts = split_names(value);
      return std::nullopt;
    }
    return "unknown key: " + std::string(key);
  }

  std::optional<std::string> finish_component() {
    if (!open_) return std::nullopt;
    if (auto fault = missing_field(current_)) return fault;
    components_.push_back(std::move(current_));
    current_ = Component{};
    open_ = false;
    return std::nullopt;
  }

  std::vector<Component> take() { return std::move(components_); }

 private:
  static std::optional<std::string> set_once(std::string& field, const std::string& value, std::string_view key) {
    if (!field.empty()) return std::string(key) + " given twice";
    field = value;
    return std::nullopt;
  }

  std::vector<Component> components_;
  Component current_;
  bool open_ = false;
};

}  // namespace

Result<std::vector<Component>, std::string> parse_components(std::string_view input) {
  if (input.find('\r') != std::string_view::npos) return std::unexpected("the component list holds a carriage return");
  ComponentReader reader;
  for (const std::string_view line : split_lines(input)) {
    if (auto fault = reader.read_line(line)) return std::unexpected(*fault);
  }
  if (auto fault = reader.finish_component()) return std::unexpected(*fault);
  std::vector<Component> components = reader.take();
  if (components.empty()) return std::unexpected("the component list is empty");
  return components;
}

std::vector<std::string> texts_in_citation_order(const std::vector<Component>& components) {
  std::vector<std::string> order;
  for (const Component& component : components) {
    for (const std::string& name : component.texts) {
      if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    }
  }
  return order;
}

std::optional<std::string> licence_text_fault(std::string_view text) {
  if (text.empty()) return "is empty";
  if (text.find('\r') != std::string_view::npos) return "holds a carriage return";
  if (!text.ends_with('\n')) return "does not end with a line feed";
  return std::nullopt;
}

std::string lay_out_notices(std::string_view build_flavour, const std::vector<Component>& components,
                            const std::map<std::string, std::string>& texts) {
  const std::vector<std::string> order = texts_in_citation_order(components);
  const auto number_of = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), name) - order.begin()) + 1;
  };

  std::string out;
  out += heading;
  out += "\n\nBuild: ";
  out += build_flavour;
  out += "\n\n";
  for (const Component& component : components) {
    out += component.name + " " + component.version + "\n";
    out += "  Licence: " + component.licence + "\n";
    out += "  Source: " + component.source + "\n";
    if (component.note) out += "  Note: " + *component.note + "\n";
    out += "  Texts: ";
    for (std::size_t i = 0; i < component.texts.size(); ++i) {
      if (i > 0) out += ", ";
      out += "[" + std::to_string(number_of(component.texts[i])) + "]";
    }
    out += "\n";
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    out += "\n";
    out += std::string(separator_length, '-');
    out += "\n[" + std::to_string(i + 1) + "]\n\n";
    out += texts.at(order[i]);
  }
  return out;
}

std::string notices_source(std::string_view text) {
  std::string out =
      "// Generated by tessaro-notices from resources/notices/; do not edit.\n"
      "#include \"entry/notices_text.h\"\n\n"
      "namespace tessaro {\nnamespace {\n\n"
      "constexpr char notices_bytes[] = {";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % 16 == 0) out += "\n   ";
    // Character literals, so that bytes above 0x7F (UTF-8) need no narrowing conversion.
    char byte[12];
    std::snprintf(byte, sizeof byte, " '\\x%02x',", static_cast<unsigned char>(text[i]));
    out += byte;
  }
  out += "\n};\n\n}  // namespace\n\n";
  out += "const std::string_view NOTICES_TEXT{notices_bytes, " + std::to_string(text.size()) + "};\n\n";
  out += "}  // namespace tessaro\n";
  return out;
}

}  // namespace tessaro::notices

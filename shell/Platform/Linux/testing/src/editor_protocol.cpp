#include "VelunorPlatform/Linux/testing/editor_protocol.hpp"

#include <array>
#include <utility>

namespace VelunorPlatform::Linux::testing {

namespace {

constexpr std::array<std::pair<EditorField, std::string_view>, 6> names{{
    {EditorField::text, "text"},
    {EditorField::entry, "entry"},
    {EditorField::password, "password"},
    {EditorField::label, "label"},
    {EditorField::pasteOnly, "pasteonly"},
    {EditorField::shownPaste, "shownpaste"},
}};

}  // namespace

std::string_view fieldName(EditorField field) {
  for (const auto& [candidate, name] : names)
    if (candidate == field) return name;
  return "none";
}

std::optional<EditorField> fieldNamed(std::string_view name) {
  for (const auto& [field, candidate] : names)
    if (candidate == name) return field;
  return std::nullopt;
}

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> unescapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

}  // namespace VelunorPlatform::Linux::testing

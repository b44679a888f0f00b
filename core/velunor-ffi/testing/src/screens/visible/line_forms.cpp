#include "velunor/ffi/testing/screens/visible/line_forms.hpp"

#include <algorithm>

namespace velunor::ffi::testing::screens::visible {

std::string hint_part(const std::optional<std::string>& hint) {
  if (!hint) return {};
  return std::string(dash) + *hint;
}

std::string control_line(std::string_view title, std::string_view id, bool enabled) {
  return busy_control_line(title, id, enabled, false);
}

std::string busy_control_line(std::string_view title, std::string_view id, bool enabled, bool busy) {
  std::string line = enabled ? "[x] " : "[ ] ";
  line += title;
  if (busy) line += " spinner";
  line += " (";
  line += id;
  line += ")";
  return line;
}

std::string joined(std::span<const std::string> texts, std::string_view separator) {
  std::string out;
  for (std::size_t at = 0; at < texts.size(); ++at) {
    if (at > 0) out += separator;
    out += texts[at];
  }
  return out;
}

Texts split_lines(std::span<const std::string> lines) {
  const std::string whole = joined(lines, "\n");
  Texts out;
  std::string current;
  for (const char unit : whole) {
    if (unit != '\n') {
      current += unit;
      continue;
    }
    if (!current.empty() && current.back() == '\r') current.pop_back();
    out.push_back(std::move(current));
    current.clear();
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::string segments_text(std::span<const protocol::copy::TextSegment> segments) {
  std::string out;
  for (const auto& segment : segments) out += segment.value;
  return out;
}

void remove_empty(Texts& texts) {
  std::erase_if(texts, [](const std::string& text) { return text.empty(); });
}

void push_present(Texts& texts, const std::optional<std::string>& text) {
  if (text) texts.push_back(*text);
}

}  // namespace velunor::ffi::testing::screens::visible

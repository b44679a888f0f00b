#include "api/example_reading.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "velunor/protocol/generated/templates.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::service::api::example_reading {
namespace {

namespace generated = protocol::generated;
using protocol::json::JsonValue;
using protocol::runtime::NativeText;

constexpr std::size_t kMaxHeadings = 12;
constexpr std::size_t kMaxLines = 3;
constexpr std::size_t kMaxHeadingScalars = 40;
constexpr std::size_t kShortParagraphScalars = 300;
constexpr std::size_t kMaxGreetingScalars = 60;

constexpr std::array<std::string_view, 8> kGreetings = {"hi",           "hello",          "hey",          "dear",
                                                        "good morning", "good afternoon", "good evening", "greetings"};
constexpr std::array<std::string_view, 14> kSignOffs = {
    "best",   "best regards", "best wishes", "kind regards", "regards",   "warm regards",    "all the best",
    "thanks", "thank you",    "many thanks", "cheers",       "sincerely", "yours sincerely", "yours faithfully"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// The example's lines, each trimmed; a line break is "\n", "\r\n" or "\r".
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == '\n' || text[at] == '\r') {
      out.push_back(protocol::text::trimmed(text.substr(start, at - start)));
      if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') ++at;
      start = at + 1;
    }
  }
  return out;
}

bool is_greeting(std::string_view line) {
  if (protocol::text::scalar_count(line) > kMaxGreetingScalars) return false;
  const auto lower = ascii_lower(line);
  return std::any_of(kGreetings.begin(), kGreetings.end(), [&](std::string_view greeting) {
    if (!lower.starts_with(greeting)) return false;
    if (lower.size() == greeting.size()) return true;
    const char next = lower[greeting.size()];
    return next == ' ' || next == ',' || next == '!' || next == ':';
  });
}

bool is_sign_off(std::string_view line) {
  auto lower = ascii_lower(line);
  while (!lower.empty() && (lower.back() == ',' || lower.back() == '!' || lower.back() == '.')) lower.pop_back();
  return std::find(kSignOffs.begin(), kSignOffs.end(), lower) != kSignOffs.end();
}

bool is_bullet(std::string_view line) {
  return line.starts_with("- ") || line.starts_with("* ") || line.starts_with("\u2022 ");
}

bool is_numbered(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  return digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') &&
         line[digits + 1] == ' ';
}

// The heading a line is, if it is one.
std::optional<std::string> heading_of(std::string_view line) {
  std::string text;
  if (line.starts_with("#")) {
    const auto words = line.find_first_not_of('#');
    text = protocol::text::trimmed(line.substr(words == std::string_view::npos ? line.size() : words));
  } else if (line.ends_with(":")) {
    text = protocol::text::trimmed(line.substr(0, line.size() - 1));
  } else {
    return std::nullopt;
  }
  if (text.empty() || protocol::text::scalar_count(text) > kMaxHeadingScalars) return std::nullopt;
  if (!generated::TemplateHeading::make(NativeText::from_text(text))) return std::nullopt;
  return text;
}

}  // namespace

JsonValue read(std::string_view text) {
  const auto lines = lines_of(text);
  std::vector<std::size_t> written;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) written.push_back(i);
  }
  // A greeting line ends with its mark, or a blank line parts it from the
  // text under it.
  const bool greeting = written.size() > 1 && is_greeting(lines[written.front()]) &&
                        (written[1] > written.front() + 1 || lines[written.front()].ends_with(",") ||
                         lines[written.front()].ends_with("!") || lines[written.front()].ends_with(":"));
  std::optional<std::size_t> sign_off;
  for (std::size_t n = 1; n < written.size() && !sign_off; ++n) {
    if (is_sign_off(lines[written[n]])) sign_off = written[n];
  }

  bool bullets = false;
  bool numbered = false;
  std::vector<std::string> headings;
  // The paragraphs between the greeting and the sign-off, by length.
  std::vector<std::size_t> paragraphs;
  bool in_paragraph = false;
  const std::size_t body_start = greeting ? written.front() + 1 : 0;
  const std::size_t body_end = sign_off.value_or(lines.size());
  for (std::size_t i = body_start; i < body_end; ++i) {
    const auto& line = lines[i];
    if (line.empty()) {
      in_paragraph = false;
      continue;
    }
    bullets = bullets || is_bullet(line);
    numbered = numbered || is_numbered(line);
    if (auto heading = heading_of(line)) {
      if (headings.size() < kMaxHeadings && std::find(headings.begin(), headings.end(), *heading) == headings.end()) {
        headings.push_back(std::move(*heading));
      }
      in_paragraph = false;
      continue;
    }
    if (!in_paragraph) paragraphs.push_back(0);
    in_paragraph = true;
    paragraphs.back() += protocol::text::scalar_count(line);
  }
  const bool short_paragraphs =
      paragraphs.size() >= 2 && std::all_of(paragraphs.begin(), paragraphs.end(),
                                            [](std::size_t size) { return size <= kShortParagraphScalars; });

  protocol::json::JsonArray traits;
  if (greeting) traits.push_back(JsonValue::string("greetingOwnLine"));
  if (short_paragraphs) traits.push_back(JsonValue::string("shortParagraphs"));
  if (bullets) traits.push_back(JsonValue::string("actionsAsBullets"));
  if (sign_off) traits.push_back(JsonValue::string("signOffOwnLine"));
  if (numbered) traits.push_back(JsonValue::string("numberedPoints"));

  protocol::json::JsonArray kept_headings;
  for (auto& heading : headings) kept_headings.push_back(JsonValue::string(std::move(heading)));

  protocol::json::JsonArray fixed;
  if (sign_off) {
    for (std::size_t i = *sign_off + 1; i < lines.size() && fixed.size() < kMaxLines; ++i) {
      if (lines[i].empty()) continue;
      if (!generated::AlwaysIncludeLine::make(NativeText::from_text(lines[i]))) continue;
      fixed.push_back(JsonValue::string(lines[i]));
    }
  }
  return JsonValue::ordered({{"traits", JsonValue::array(std::move(traits))},
                             {"headings", JsonValue::array(std::move(kept_headings))},
                             {"lines", JsonValue::array(std::move(fixed))}});
}

}  // namespace velunor::service::api::example_reading

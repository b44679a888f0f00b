#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/text/measures.hpp"

// Answers of a scripted dictionary, snippets and templates server: stored
// items, listing pages with cursors and totals, the library with its
// starters, and the refusals these calls meet.
namespace velunor::client::testing::library_samples {

// A JSON string of the text.
inline std::string json_text(std::string_view text) {
  return protocol::json::canonical::serialize(protocol::json::JsonValue::string(text));
}

// The lowercase UUID numbered n.
inline std::string id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012x", n);
  return text;
}

// A stored entry whose normalised form is the server's form of the phrase.
inline std::string entry(int n, std::string_view phrase) {
  return R"({"entryId":")" + id(n) + R"(","phrase":)" + json_text(phrase) + R"(,"normalizedForm":)" +
         json_text(protocol::text::normalize_phrase(phrase)) +
         R"(,"weight":1,"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:05Z"})";
}

inline std::string snippet(int n, std::string_view trigger, std::string_view expansion) {
  return R"({"snippetId":")" + id(n) + R"(","trigger":)" + json_text(trigger) + R"(,"normalizedTrigger":)" +
         json_text(protocol::text::normalize_phrase(trigger)) + R"(,"expansion":)" + json_text(expansion) +
         R"(,"createdAt":"2026-01-02T03:04:05Z","updatedAt":"2026-01-02T03:04:05Z"})";
}

// One listing page; the total is the server's count of every match.
inline std::string page(const std::vector<std::string>& items, std::optional<std::string_view> next_cursor, int total) {
  std::string out = R"({"items":[)";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  out += "]";
  if (next_cursor) out += R"(,"nextCursor":")" + std::string(*next_cursor) + "\"";
  return out + R"(,"total":)" + std::to_string(total) + "}";
}

inline std::string template_json(int n, std::string_view name) {
  return R"({"templateId":")" + id(n) + R"(","name":)" + json_text(name) +
         R"(,"traits":[],"headings":[],"alwaysInclude":[],"wording":"keep","automaticIn":[]})";
}

// A library holding templates with the given names.
inline std::string library(int revision, const std::vector<std::string_view>& names) {
  std::string templates = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    templates += (i ? "," : "") + template_json(static_cast<int>(i) + 1, names[i]);
  }
  return R"({"revision":)" + std::to_string(revision) + R"(,"templates":)" + templates +
         R"(],"learned":[],"switches":[]})";
}

inline std::string templates_response(int revision, const std::vector<std::string_view>& names = {"Letter"}) {
  return R"({"library":)" + library(revision, names) + R"(,"starters":[)" + template_json(90, "Starter") + "]}";
}

// Refusals, with the status each comes with.
inline constexpr std::string_view kDeviceRevoked = R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})";
inline constexpr unsigned kDeviceRevokedStatus = 401;

inline std::string conflict(std::string_view reason) {
  return R"({"_tag":"Conflict","reason":")" + std::string(reason) + "\"}";
}
inline constexpr unsigned kConflictStatus = 409;

inline std::string validation_failed(std::string_view field, std::string_view rule) {
  return R"({"_tag":"ValidationFailed","field":")" + std::string(field) + R"(","rule":")" + std::string(rule) + "\"}";
}

}  // namespace velunor::client::testing::library_samples

#pragma once

// Values the snapshot cache keeps, as the tests build them: policy records,
// preferences, usage summaries, protocol requirements and envelopes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/client/cache/application_policy_record.hpp"
#include "velunor/client/cache/envelope.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/views/application_policy.hpp"

namespace velunor::client::testing::cache_samples {

namespace generated = protocol::generated;
namespace json = protocol::json;

inline constexpr std::string_view kGeneration = "5f0c2a9e-1b7d-4c3e-8a6f-2d9b0e4c7a13";
inline const std::string kScopeHash(64, 'b');
inline constexpr std::string_view kUserId = "7d3e1c2b-9a8f-4e6d-b5c4-3a2b1c0d9e8f";
inline constexpr std::string_view kOtherUserId = "1a2b3c4d-5e6f-4a8b-9c0d-1e2f3a4b5c6d";

inline json::JsonValue parse(std::string_view text) {
  auto value = json::scanner::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : json::JsonValue();
}

inline std::string canonical(const json::JsonValue& value) { return json::canonical::serialize(value); }

template <class T>
T decoded(std::string_view text) {
  auto value = T::decode(parse(text), {}, protocol::runtime::Context{});
  EXPECT_TRUE(value) << text << ": " << (value ? std::string() : value.error().display());
  return std::move(*value);
}

inline std::string mac(std::string_view bundle_id) {
  return R"({"platform":"macos","bundleId":")" + std::string(bundle_id) + "\"}";
}
inline constexpr std::string_view kWindowsApplication =
    R"({"platform":"windows","kind":"unpackaged","appUserModelId":"Contoso.Editor"})";

inline std::string denial(std::string_view application, std::string_view operations = R"(["directInsert"])") {
  return R"({"application":)" + std::string(application) + R"(,"operations":)" + std::string(operations) + "}";
}

inline std::string joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

inline std::string policy_json(const std::vector<std::string>& rules, std::string_view platform = "macos") {
  return R"({"revision":3,"sourceDigest":")" + std::string(64, 'a') + R"(","scope":{"platform":")" +
         std::string(platform) + R"(","agentVersion":"1.4.0"},"rules":)" + joined(rules) + "}";
}

inline std::vector<generated::ApplicationDenial> normalized(std::vector<generated::ApplicationDenial> denials) {
  auto out = protocol::views::application_policy::normalized(denials);
  EXPECT_TRUE(out);
  return std::move(*out);
}

// Denials of n macOS applications, normalised.
inline std::vector<generated::ApplicationDenial> mac_denials(std::size_t count) {
  std::vector<generated::ApplicationDenial> out;
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(decoded<generated::ApplicationDenial>(denial(mac("com.example.app" + std::to_string(i)))));
  }
  return normalized(std::move(out));
}

// An active record whose accepted macOS policy denies the given rules (two
// applications unless told), with every rule in the cumulative list.
inline cache::ApplicationPolicyRecord active_record(std::vector<std::string> rules = {denial(mac("com.example.editor")),
                                                                                      denial(mac("com.example.mail"))},
                                                    std::int64_t stored_at_ms = 1'700'000'000'000) {
  auto policy = decoded<generated::ApplicationPolicy>(policy_json(rules));
  auto normal_policy = protocol::views::application_policy::normalized(policy);
  EXPECT_TRUE(normal_policy);
  return cache::ApplicationPolicyRecord{
      .generation = std::string(kGeneration),
      .scope_hash = kScopeHash,
      .state = cache::RecordState::Active,
      .accepted = *normal_policy,
      .cumulative = normal_policy->rules(),
      .stored_at_ms = stored_at_ms,
  };
}

inline cache::ApplicationPolicyRecord terminal_record(std::int64_t stored_at_ms = 1'700'000'000'000) {
  return cache::ApplicationPolicyRecord{
      .generation = std::string(kGeneration),
      .scope_hash = kScopeHash,
      .state = cache::RecordState::Terminal,
      .stored_at_ms = stored_at_ms,
  };
}

inline std::string preferences_json(std::int64_t revision = 7, std::string_view locale = "en-GB") {
  return R"({"locale":")" + std::string(locale) +
         R"(","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,"applySpokenCorrections":false,)"
         R"("tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,"profanity":"soften"},)"
         R"("defaultStyle":"casual","contextEnabled":true,"apps":[],"revision":)" +
         std::to_string(revision) + R"(,"updatedAt":"2024-05-01T08:30:00.123Z"})";
}

inline generated::Preferences preferences(std::int64_t revision = 7, std::string_view locale = "en-GB") {
  return decoded<generated::Preferences>(preferences_json(revision, locale));
}

// A usage summary of the period [start, end); with a display when asked.
inline std::string usage_json(std::string_view start = "2024-05-01T00:00:00Z",
                              std::string_view end = "2024-06-01T00:00:00Z", bool display = true,
                              std::int64_t words = 10) {
  std::string out = R"({"period":{"start":")" + std::string(start) + R"(","end":")" + std::string(end) +
                    R"("},"entries":[{"metric":"words","unit":"words","quantity":)" + std::to_string(words) + "}]";
  if (display)
    out += R"(,"display":{"periodKind":"calendarMonth","words":)" + std::to_string(words) + R"(,"empty":false})";
  return out + "}";
}

inline generated::UsageSummaryResponse usage(std::string_view start = "2024-05-01T00:00:00Z",
                                             std::string_view end = "2024-06-01T00:00:00Z", bool display = true,
                                             std::int64_t words = 10) {
  return decoded<generated::UsageSummaryResponse>(usage_json(start, end, display, words));
}

inline generated::UsageDisplay usage_display(std::int64_t words = 10) {
  return decoded<generated::UsageDisplay>(R"({"periodKind":"calendarMonth","words":)" + std::to_string(words) +
                                          R"(,"empty":false})");
}

inline generated::ProtocolRequirements requirements(std::int64_t current = 2) {
  return decoded<generated::ProtocolRequirements>(R"({"current":)" + std::to_string(current) +
                                                  R"(,"minimumAgentVersion":"1.2.0"})");
}

inline generated::DeviceId device(char last = 'c') {
  return *generated::DeviceId::make(
      protocol::runtime::NativeText::from_text(std::string("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2") + last));
}

inline generated::UserId user(std::string_view text = kUserId) {
  return decoded<generated::UserId>("\"" + std::string(text) + "\"");
}

}  // namespace velunor::client::testing::cache_samples

#pragma once

// Sample application identities and preference objects shared by the tests
// of the preference and application policy wire types.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "wire_test_support.hpp"

namespace velunor::protocol::preferences_test {

// One valid identity of each platform, in the platform contract's form.
inline constexpr std::string_view kMac = R"({"platform":"macos","bundleId":"com.example.Editor"})";
inline constexpr std::string_view kPackaged =
    R"({"platform":"windows","kind":"packaged","packageFamilyName":"Contoso.Notes_1a2b3c4d5e6f7","applicationId":"App"})";
inline constexpr std::string_view kUnpackaged =
    R"({"platform":"windows","kind":"unpackaged","appUserModelId":"Contoso.Editor"})";
inline constexpr std::string_view kIos = R"({"platform":"ios","keyboardType":"emailAddress","returnKeyKind":"send"})";

inline constexpr std::string_view kWritingStyle =
    R"({"removeDisfluencies":true,"addPunctuation":true,"applySpokenCorrections":false,"tidyGrammar":true,)"
    R"("numbersAsDigits":false,"allowEmoji":false,"profanity":"soften"})";

inline std::string app_entry(std::string_view application, std::string_view style = "formal") {
  return R"({"application":)" + std::string(application) + R"(,"style":")" + std::string(style) +
         R"(","contextEnabled":true})";
}

inline std::string mac_entry(std::string_view bundle_id, bool platform_form) {
  const std::string application = platform_form ? R"({"platform":"macos","bundleId":")" + std::string(bundle_id) + "\"}"
                                                : R"({"bundleId":")" + std::string(bundle_id) + "\"}";
  return app_entry(application);
}

// An "apps" array of count macOS entries with distinct bundle ids.
inline std::string mac_entries(int count, bool platform_form) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i != 0) out += ",";
    out += mac_entry("com.example.app" + std::to_string(i), platform_form);
  }
  return out + "]";
}

// A preferences object (stored form or response) with the given apps array
// and extra members appended.
inline std::string preferences(std::string_view apps, std::string_view members = "") {
  return R"({"locale":"en-GB","writingStyle":)" + std::string(kWritingStyle) +
         R"(,"defaultStyle":"casual","contextEnabled":true,"apps":)" + std::string(apps) +
         R"(,"revision":7,"updatedAt":"2024-05-01T08:30:00.123Z")" + std::string(members) + "}";
}

// The value decodes and survives its own wire form.
template <class T>
void round_trips(std::string_view text) {
  SCOPED_TRACE(text);
  auto value = wire_test::decoded<T>(text);
  ASSERT_TRUE(value);
  wire_test::expect_round_trip(*value);
}

}  // namespace velunor::protocol::preferences_test

#pragma once

// Bootstrap answers of both forms for the tests of the bootstrap calls and
// of the snapshots made from them.

#include <cstdint>
#include <string>
#include <string_view>

namespace velunor::client::testing::bootstrap_samples {

inline constexpr std::string_view kUserId = "0b9a7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
inline constexpr std::string_view kFirstDevice = "3f2c1a4e-9b7d-4c2e-8a1f-0d9e8c7b6a5f";
inline constexpr std::string_view kSecondDevice = "5a6b7c8d-1e2f-4a3b-8c4d-9e0f1a2b3c4d";

inline std::string device(std::string_view id, std::string_view platform = "macos",
                          std::string_view version = "1.4.0") {
  return R"({"deviceId":")" + std::string(id) + R"(","name":"Studio","platform":")" + std::string(platform) +
         R"(","agentVersion":")" + std::string(version) + R"(","status":"active","lastSeenAt":"2024-05-01T09:30:00Z"})";
}

// A preferences answer at the given revision, whose "apps" are `apps`.
inline std::string preferences(std::int64_t revision = 7, std::string_view apps = "[]") {
  return R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
         R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,)"
         R"("profanity":"soften"},"defaultStyle":"casual","contextEnabled":true,"apps":)" +
         std::string(apps) + R"(,"revision":)" + std::to_string(revision) +
         R"(,"updatedAt":"2024-05-01T08:30:00.123Z"})";
}

// A body with every required member, the given devices (a JSON array) and
// `members` appended.
inline std::string body(std::string_view devices, std::string_view members = "") {
  return R"({"userId":")" + std::string(kUserId) + R"(","preferences":)" + preferences() + R"(,"devices":)" +
         std::string(devices) +
         R"(,"usage":{"period":{"start":"2024-05-01T00:00:00Z","end":"2024-06-01T00:00:00Z"},"entries":[],)"
         R"("display":{"periodKind":"calendarMonth","empty":true}},)"
         R"("protocol":{"current":2,"minimumAgentVersion":"1.2.0"},"notices":[],)"
         R"("serverTime":"2024-05-14T12:00:00.500Z")" +
         std::string(members) + "}";
}

inline std::string legacy(std::string_view members = "") {
  return body("[" + device(kFirstDevice) + "," + device(kSecondDevice) + "]", members);
}
inline std::string platform(std::string_view members = "") {
  return body("[" + device(kFirstDevice, "windows") + "]",
              R"(,"policyContract":"api-policy-2")" + std::string(members));
}

inline constexpr std::string_view kLegacyContract = R"(,"policyContract":"api-policy-1")";
inline constexpr std::string_view kSnippets = R"(,"snippets":"available")";
inline constexpr std::string_view kCapabilities =
    R"(,"accountCapabilities":{"preferenceIntents":true,"writingTonePresets":true})";

inline std::string compatibility(std::string_view state, std::string_view reason = "agentVersionTooOld") {
  const std::string with_reason =
      state == "updateRequired" ? R"("reason":")" + std::string(reason) + R"(",)" : std::string();
  return R"(,"clientCompatibility":{"state":")" + std::string(state) + R"(",)" + with_reason +
         R"("minimumAgentVersion":"1.2.0"})";
}

inline std::string readiness(std::string_view state, std::string_view condition = "available") {
  const std::string reasons = state == "blocked" ? R"(["updateRequired"])" : "[]";
  return R"(,"accountReadiness":{"state":")" + std::string(state) + R"(","reasons":)" + reasons +
         R"(,"serviceCondition":")" + std::string(condition) + R"("})";
}

// An account overview of the first device, with a deletion preview so that
// its "deleteAccount" action is allowed.
inline std::string overview_with_preview(std::string_view platform = "macos") {
  return R"(,"accountOverview":{"currentDeviceId":")" + std::string(kFirstDevice) + R"(","devices":[{"device":)" +
         device(kFirstDevice, platform) + R"(,"isCurrent":true,"actions":[]}],"actions":["deleteAccount"]})" +
         R"(,"deletionPreview":{"effects":["devices","data","account"],"previewToken":")" + std::string(64, 'c') +
         "\"}";
}

}  // namespace velunor::client::testing::bootstrap_samples

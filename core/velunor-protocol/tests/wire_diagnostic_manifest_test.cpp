#include <gtest/gtest.h>

#include <optional>

#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using wire_test::expect_outcomes;

TEST(DiagnosticManifestTimings, EveryMemberIsAnOptionalWholeNumberFromZero) {
  expect_outcomes<DiagnosticManifestTimings>({
      {"{}", "ok"},
      {R"({"hotkeyToFirstAudioMs":0,"firstAudioToPartialMs":12,"finalToActionMs":3,"sessionDurationMs":4000})", "ok"},
      {R"({"sessionDurationMs":-1})", "Filter at sessionDurationMs: expected a value greater than or equal to 0"},
      {R"({"finalToActionMs":2.5})", "Filter at finalToActionMs: expected an integer"},
      {R"({"hotkeyToFirstAudioMs":null})", "InvalidType at hotkeyToFirstAudioMs"},
      {R"({"firstAudioToPartialMs":"5"})", "InvalidType at firstAudioToPartialMs"},
  });
  auto seven = wire_test::decoded<DiagnosticManifestTimings>(R"({"finalToActionMs":7.0})");
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->final_to_action_ms(), 7);
  EXPECT_EQ(seven->hotkey_to_first_audio_ms(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*seven), R"({"finalToActionMs":7})");
}

TEST(DiagnosticManifestTimings, MakeChecksWhatItBuilds) {
  auto made = DiagnosticManifestTimings::make(120, std::nullopt, 0, 9000);
  ASSERT_TRUE(made);
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"hotkeyToFirstAudioMs":120,"finalToActionMs":0,"sessionDurationMs":9000})");
  EXPECT_NE(*made, *DiagnosticManifestTimings::make(120, 0, 0, 9000));
  EXPECT_FALSE(DiagnosticManifestTimings::make(std::nullopt, -5, std::nullopt, std::nullopt));
  EXPECT_TRUE(DiagnosticManifestTimings::make(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace velunor::protocol::generated

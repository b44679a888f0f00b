#include <gtest/gtest.h>

#include <string>

#include "velunor/protocol/generated/legacy_target.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/live/legacy_target.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::expect_round_trip;
using wire_test::outcome;

constexpr std::string_view kTargetId = "5d0f1c2e-7a43-4b6e-9c1d-2e3f4a5b6c7d";
constexpr std::string_view kLegacyCapabilities =
    R"({"readSelection":true,"readSurroundingText":true,"insertText":true,"replaceSelection":false,)"
    R"("replaceRange":false,"syntheticKeys":true})";

std::string legacy_target(std::string_view application, std::string_view role = "textArea",
                          std::string_view secure = "notSecure") {
  return R"({"id":")" + std::string(kTargetId) + R"(","application":)" + std::string(application) + R"(,"role":")" +
         std::string(role) + R"(","editable":true,"secureState":")" + std::string(secure) + R"(","capabilities":)" +
         std::string(kLegacyCapabilities) + "}";
}

std::string bundle(std::string_view id) { return R"({"bundleId":")" + std::string(id) + "\"}"; }

TEST(LegacyTarget, ApplicationTravelsAsItsBundleIdentifierAlone) {
  constexpr std::string_view kPattern = "Filter at application/bundleId: expected a reverse-DNS bundle identifier";
  const std::string long_label(255 - 4, 'a');
  expect_outcomes<LegacyTarget>({
      {legacy_target(bundle("com.example.Notes")), "ok"},
      {legacy_target(bundle("app-1.example-2.3x")), "ok"},
      {legacy_target(bundle("com." + long_label)), "ok"},
      {legacy_target(bundle("com." + long_label + "b")),
       "Filter at application/bundleId: expected a value with a length of at most 255"},
      {legacy_target(bundle("notes")), kPattern},
      {legacy_target(bundle("com.exa_mple")), kPattern},
      {legacy_target(bundle("com..example")), kPattern},
      // The decoded form is not the wire form: its platform is forbidden.
      {legacy_target(R"({"platform":"macos","bundleId":"com.example.Notes"})"), "InvalidType at application/platform"},
      // The other platforms' members fail before the bundle id is read.
      {legacy_target(R"({"kind":null,"bundleId":"bad"})"), "InvalidType at application/kind"},
      {legacy_target(R"({"appUserModelId":"A.B","bundleId":"com.example.Notes"})"),
       "InvalidType at application/appUserModelId"},
      {legacy_target(R"({})"), "MissingKey at application/bundleId"},
      {legacy_target(bundle("com.example.Notes"), "TextArea"), "AnyOf at role"},
      {legacy_target(bundle("com.example.Notes"), "textArea", "unknown"), "ok"},
      {legacy_target(bundle("com.example.Notes"), "textArea", "Secure"), "AnyOf at secureState"},
  });
}

TEST(LegacyTarget, WritesTheWireAndTheDecodedApplication) {
  auto decoded = wire_test::decoded<LegacyTarget>(legacy_target(bundle("com.example.Notes")));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded),
            R"({"id":"5d0f1c2e-7a43-4b6e-9c1d-2e3f4a5b6c7d","application":{"bundleId":"com.example.Notes"},)"
            R"("role":"textArea","editable":true,"secureState":"notSecure","capabilities":)" +
                std::string(kLegacyCapabilities) + "}");
  EXPECT_EQ(json::canonical::serialize(*decoded->decoded_json().get("application")),
            R"({"platform":"macos","bundleId":"com.example.Notes"})");
  EXPECT_EQ(outcome<LegacyTarget>(decoded->decoded_json()), "InvalidType at application/platform");
  expect_round_trip(*decoded);

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<LegacyTarget>(legacy_target(bundle("com.example.Notes")), observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "LegacyTarget $.fields.id.checks[0]",
                                "LegacyTarget $.fields.application.encoding[0].fields.bundleId.checks[0]",
                                "LegacyTarget $.fields.application.encoding[0].fields.bundleId.checks[1]",
                                "LegacyTarget $.fields.application.decoded.fields.bundleId.checks[0]",
                                "LegacyTarget $.fields.application.decoded.fields.bundleId.checks[1]",
                            }));
}

live::SessionTarget session_target(std::string_view application) {
  auto id = TargetId::make(NativeText::from_text(kTargetId));
  auto app = wire_test::decoded<Application>(application);
  auto capabilities = wire_test::decoded<TargetCapabilities>(kLegacyCapabilities);
  EXPECT_TRUE(id && app && capabilities);
  return live::SessionTarget{*id, *app, TargetRole::searchField, false, SecureState::secure, *capabilities};
}

TEST(LegacyTarget, FromTargetTakesOnlyMacosApplications) {
  auto made = live::legacy_target_from(session_target(R"({"bundleId":"com.example.Mail"})"));
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(made->application().bundle_id(), NativeText::from_text("com.example.Mail"));
  EXPECT_EQ(made->role(), TargetRole::searchField);
  EXPECT_FALSE(made->editable());
  EXPECT_EQ(made->secure_state(), SecureState::secure);
  expect_round_trip(*made);

  EXPECT_EQ(outcome(live::legacy_target_from(
                session_target(R"({"platform":"ios","keyboardType":"default","returnKeyKind":"send"})"))),
            "AnyOf at application");
  EXPECT_EQ(outcome(live::legacy_target_from(
                session_target(R"({"platform":"windows","kind":"unpackaged","appUserModelId":"Contoso.Mail"})"))),
            "AnyOf at application");
}

TEST(LegacyTargetApplication, MakeChecksTheBundleIdentifier) {
  auto made = LegacyTargetApplication::make(NativeText::from_text("com.example.Notes"));
  ASSERT_TRUE(made);
  EXPECT_EQ(runtime::schema::canonical_bytes(*made), R"({"bundleId":"com.example.Notes"})");
  expect_round_trip(*made);
  auto wire = wire_test::decoded<LegacyTargetApplicationEncoded>(R"({"bundleId":"com.example.Notes"})");
  ASSERT_TRUE(wire);
  expect_round_trip(*wire);
  EXPECT_EQ(outcome(LegacyTargetApplication::make(NativeText::from_text("com.example_notes"))),
            "Filter at bundleId: expected a reverse-DNS bundle identifier");
}

}  // namespace
}  // namespace velunor::protocol::generated

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preferences_test_support.hpp"
#include "velunor/protocol/generated/preference_updates.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::protocol::generated {
namespace {
namespace preference_update_documents {

using json::JsonValue;
using preferences_test::app_entry;
using preferences_test::kIos;
using preferences_test::kMac;
using preferences_test::kPackaged;
using preferences_test::kUnpackaged;
using preferences_test::kWritingStyle;
using preferences_test::mac_entries;
using preferences_test::mac_entry;
using preferences_test::round_trips;
using runtime::MapEntry;
using runtime::NativeText;
using wire_test::decoded;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kReverseDns =
    "Filter at apps/0/application/bundleId: expected a reverse-DNS bundle identifier";

std::string legacy(std::string_view members) { return R"({"revision":3)" + std::string(members) + "}"; }
std::string legacy_apps(std::string_view apps) { return legacy(R"(,"apps":)" + std::string(apps)); }
std::string pair_of(const std::string& a, const std::string& b) { return "[" + a + "," + b + "]"; }

std::string platform(std::string_view changes, std::string_view members = "") {
  return R"({"revision":4,"changes":)" + std::string(changes) + std::string(members) + "}";
}
std::string platform_apps(std::string_view apps) { return platform(R"({"apps":)" + std::string(apps) + "}"); }

std::string packaged(std::string_view family, std::string_view application_id) {
  return R"({"platform":"windows","kind":"packaged","packageFamilyName":")" + std::string(family) +
         R"(","applicationId":")" + std::string(application_id) + "\"}";
}

TEST(UpdatePreferencesRequest, MustChangeAtLeastOneSetting) {
  auto nothing = runtime::schema::from_json<UpdatePreferencesRequest>(wire_test::parse(legacy("")));
  ASSERT_FALSE(nothing);
  const auto* violation = nothing.error().violation();
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->display(), "Filter at (root)");
  EXPECT_EQ(violation->returned_issue, "an update must change at least one setting");
  EXPECT_EQ(violation->nested_path, json::DataPath{"revision"});

  auto revision = PreferenceRevision::make(3);
  ASSERT_TRUE(revision);
  auto made = UpdatePreferencesRequest::make(*revision, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), nothing.error());

  expect_outcomes<UpdatePreferencesRequest>({
      {legacy(R"(,"contextEnabled":false)"), "ok"},
      {legacy(R"(,"apps":[])"), "ok"},
      {legacy(R"(,"writingStyle":)" + std::string(kWritingStyle)), "ok"},
      // An unknown member is dropped, not counted.
      {legacy(R"(,"updatedAt":"2024-05-01T08:30:00Z")"), "Filter at (root)"},
      {legacy(R"(,"contextEnabled":"true")"), "InvalidType at contextEnabled"},
      {legacy(R"(,"professionWordList":"true")"), "InvalidType at professionWordList"},
      {legacy(R"(,"profession":null)"), "AnyOf at profession"},
      {R"({"contextEnabled":true})", "MissingKey at revision"},
  });
  EXPECT_EQ(outcome<UpdatePreferencesRequest>(legacy(R"(,"contextEnabled":true,"updatedAt":"x")"),
                                              wire_test::strict_context()),
            "UnexpectedKey at updatedAt");
  auto tolerated = decoded<UpdatePreferencesRequest>(legacy(R"(,"contextEnabled":true,"updatedAt":"x")"));
  ASSERT_TRUE(tolerated);
  EXPECT_EQ(runtime::schema::canonical_bytes(*tolerated), R"({"revision":3,"contextEnabled":true})");
}

TEST(UpdatePreferencesRequest, OverridesNameDistinctMacosApplicationsByBundleIdAlone) {
  expect_outcomes<UpdatePreferencesRequest>({
      {legacy_apps(mac_entries(200, false)), "ok"},
      {legacy_apps(mac_entries(201, false)), "Filter at apps: expected a value with a length of at most 200"},
      {legacy_apps(pair_of(mac_entry("com.Example.App", false), mac_entry("com.example.app", false))),
       "Filter at apps"},
      {legacy_apps(pair_of(mac_entry("com.example.app", false), mac_entry("com.example.app2", false))), "ok"},
      {legacy_apps("[" + mac_entry("a.b", true) + "]"), "InvalidType at apps/0/application/platform"},
      {legacy_apps("[" + app_entry(R"({"bundleId":"a.b","kind":null})") + "]"),
       "InvalidType at apps/0/application/kind"},
      {legacy_apps("[" + app_entry(R"({"bundleId":"a.b","appUserModelId":"A.b"})") + "]"),
       "InvalidType at apps/0/application/appUserModelId"},
      {legacy_apps("[" + mac_entry("Terminal", false) + "]"), kReverseDns},
      {legacy_apps("[" + mac_entry("a..b", false) + "]"), kReverseDns},
      {legacy_apps("[" + mac_entry(".a.b", false) + "]"), kReverseDns},
      {legacy_apps("[" + mac_entry("a.b.", false) + "]"), kReverseDns},
      {legacy_apps("[" + mac_entry("a.b c", false) + "]"), kReverseDns},
      {legacy_apps("[" + mac_entry(std::string(254, 'a') + ".b", false) + "]"),
       "Filter at apps/0/application/bundleId: expected a value with a length of at most 255"},
      {legacy_apps(R"([{"application":{"bundleId":"a.b"},"style":"formal"}])"), "MissingKey at apps/0/contextEnabled"},
      {legacy_apps("{}"), "InvalidType at apps"},
  });
}

TEST(UpdatePreferencesRequest, IsWrittenWithItsOverridesInWireForm) {
  auto application = UpdatePreferencesRequestAppsElementApplication::make(NativeText::from_text("com.example.App"));
  ASSERT_TRUE(application);
  EXPECT_EQ(application->bundle_id().text(), "com.example.App");
  EXPECT_EQ(outcome(UpdatePreferencesRequestAppsElementApplication::make(NativeText::from_text("Terminal"))),
            "Filter at bundleId: expected a reverse-DNS bundle identifier");
  auto element = UpdatePreferencesRequestAppsElement::make(*application, AppStyle::concise, false);
  ASSERT_TRUE(element);
  auto request = UpdatePreferencesRequest::make(*PreferenceRevision::make(3), Locale::americanEnglish, std::nullopt,
                                                std::nullopt, std::nullopt, std::vector{*element}, std::nullopt, true);
  ASSERT_TRUE(request) << request.error().display();
  const std::string bytes = runtime::schema::canonical_bytes(*request);
  EXPECT_EQ(bytes, R"({"revision":3,"locale":"en-US","apps":[{"application":{"bundleId":"com.example.App"},)"
                   R"("style":"concise","contextEnabled":false}],"professionWordList":true})");
  EXPECT_EQ(*request->decoded_json().get("apps")->if_array()->at(0).get("application"),
            wire_test::parse(R"({"platform":"macos","bundleId":"com.example.App"})"));
  auto again = runtime::schema::decode_canonical<UpdatePreferencesRequest>(bytes);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *request);
}

TEST(PlatformUpdatePreferencesRequest, CarriesANonEmptySetOfChangesAndNoOtherMember) {
  expect_outcomes<PlatformUpdatePreferencesRequest>({
      {R"({"revision":4})", "MissingKey at changes"},
      {platform("{}"), "Filter at changes"},
      {platform(R"({"contextEnabled":true})"), "ok"},
      {platform(R"({"apps":[]})"), "ok"},
      {platform(R"({"contextEnabled":true})", R"(,"locale":"en-GB")"), "Filter at (root)"},
      {platform(R"({"updatedAt":1})"), "Filter at changes"},
      {platform(R"({"contextEnabled":1})"), "InvalidType at changes/contextEnabled"},
      {platform(R"({"writingStyle":{"allowEmoji":true}})"), "MissingKey at changes/writingStyle/removeDisfluencies"},
      {platform(R"({"writingStyle":)" + std::string(kWritingStyle).insert(1, R"("tone":"warm",)") + "}"),
       "Filter at changes/writingStyle"},
      {platform(R"({"apps":[)" + app_entry(kIos).insert(1, R"("pinned":true,)") + "]}"), "Filter at changes/apps/0"},
      {platform(R"({"apps":{}})"), "InvalidType at changes/apps"},
  });
  EXPECT_EQ(outcome<PlatformUpdatePreferencesRequest>(platform(R"({"contextEnabled":true})", R"(,"locale":"en-GB")"),
                                                      wire_test::strict_context()),
            "Filter at (root)");
  auto empty = runtime::schema::from_json<PlatformUpdatePreferencesRequest>(wire_test::parse(platform("{}")));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().violation()->expected, std::nullopt);
  EXPECT_EQ(empty.error().violation()->returned_issue, std::nullopt);

  // Only unknown members: the allowed-keys check runs first and decides.
  wire_test::Observed observed;
  ASSERT_FALSE(PlatformUpdatePreferencesRequest::decode(wire_test::parse(platform(R"({"updatedAt":1})")), {},
                                                        observed.context()));
  EXPECT_EQ(observed.seen->back(), "PlatformUpdatePreferencesRequest $.fields.changes.checks[0]");
}

TEST(PlatformUpdatePreferencesRequest, OverridesAreUniquePerApplicationKey) {
  const std::string mac_upper = app_entry(R"({"platform":"macos","bundleId":"com.Example.App"})");
  const std::string mac_lower = app_entry(R"({"platform":"macos","bundleId":"com.example.app"})");
  const std::string family_upper = app_entry(packaged("CONTOSO.Notes_1A2B3C4D5E6F7", "App"));
  const std::string family_lower = app_entry(packaged("contoso.notes_1a2b3c4d5e6f7", "App"));
  const std::string other_app_id = app_entry(packaged("contoso.notes_1a2b3c4d5e6f7", "Viewer"));
  const std::string model_upper =
      app_entry(R"({"platform":"windows","kind":"unpackaged","appUserModelId":"CONTOSO.Editor"})");
  expect_outcomes<PlatformUpdatePreferencesRequest>({
      {platform_apps(pair_of(mac_upper, mac_lower)), "Filter at changes/apps"},
      {platform_apps(pair_of(family_upper, family_lower)), "Filter at changes/apps"},
      {platform_apps(pair_of(family_upper, other_app_id)), "ok"},
      {platform_apps(pair_of(app_entry(kIos), app_entry(kIos, "off"))), "Filter at changes/apps"},
      {platform_apps(pair_of(app_entry(kUnpackaged), model_upper)), "ok"},
      {platform_apps(mac_entries(200, true)), "ok"},
      {platform_apps(mac_entries(201, true)), "Filter at changes/apps: expected a value with a length of at most 200"},
  });
}

TEST(PlatformUpdatePreferencesRequest, MakeRoundTripsAndRefusesExtraMembers) {
  auto application = decoded<PlatformApplication>(kPackaged);
  auto style = decoded<PlatformUpdatePreferencesRequestChangesWritingStyle>(kWritingStyle);
  ASSERT_TRUE(application && style);
  auto element = PlatformUpdatePreferencesRequestChangesAppsElement::make(*application, AppStyle::off, true, {});
  ASSERT_TRUE(element);
  auto changes = PlatformUpdatePreferencesRequestChanges::make(
      std::nullopt, *style, AppStyle::formal, std::nullopt, std::vector{*element}, Profession::other, std::nullopt, {});
  ASSERT_TRUE(changes) << changes.error().display();
  auto revision = PreferenceRevision::make(4);
  auto request = PlatformUpdatePreferencesRequest::make(*revision, *changes, {});
  ASSERT_TRUE(request);
  auto again =
      runtime::schema::decode_canonical<PlatformUpdatePreferencesRequest>(runtime::schema::canonical_bytes(*request));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *request);
  EXPECT_EQ(outcome(PlatformUpdatePreferencesRequest::make(*revision, *changes,
                                                           {MapEntry{u"reason", JsonValue::string("settings")}})),
            "Filter at (root)");
  EXPECT_EQ(outcome(PlatformUpdatePreferencesRequestChanges::make(
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {})),
            "Filter at (root)");
  EXPECT_EQ(outcome(PlatformUpdatePreferencesRequestChangesWritingStyle::make(
                true, true, true, true, true, true, ProfanityHandling::leave, {MapEntry{u"x", JsonValue::null()}})),
            "Filter at (root)");
}

// The stored preferences compare applications exactly, the update requests
// after lower-casing: a list that holds two case variants of one bundle id
// is accepted from the server but cannot be written back unchanged.
TEST(PreferenceUpdates, CaseVariantsOfOneBundleIdCannotBeWrittenBack) {
  auto stored = decoded<Preferences>(
      preferences_test::preferences(pair_of(mac_entry("com.Example.App", false), mac_entry("com.example.app", false))));
  ASSERT_TRUE(stored);

  std::vector<UpdatePreferencesRequestAppsElement> legacy_apps;
  std::vector<PlatformUpdatePreferencesRequestChangesAppsElement> platform_apps;
  for (const auto& entry : stored->apps()) {
    const auto bundle_id = views::application::bundle_id(entry.application());
    ASSERT_TRUE(bundle_id);
    auto application = UpdatePreferencesRequestAppsElementApplication::make(NativeText::from_text(*bundle_id));
    ASSERT_TRUE(application);
    legacy_apps.push_back(
        *UpdatePreferencesRequestAppsElement::make(*application, entry.style(), entry.context_enabled()));
    auto selected = views::application::selected(entry.application());
    ASSERT_TRUE(selected);
    platform_apps.push_back(*PlatformUpdatePreferencesRequestChangesAppsElement::make(*selected, entry.style(),
                                                                                      entry.context_enabled(), {}));
  }
  EXPECT_EQ(outcome(UpdatePreferencesRequest::make(stored->revision(), std::nullopt, std::nullopt, std::nullopt,
                                                   std::nullopt, legacy_apps, std::nullopt, std::nullopt)),
            "Filter at apps");
  EXPECT_EQ(outcome(PlatformUpdatePreferencesRequestChanges::make(
                std::nullopt, std::nullopt, std::nullopt, std::nullopt, platform_apps, std::nullopt, std::nullopt, {})),
            "Filter at apps");
}

TEST(PreferenceUpdatesFamily, EveryTypeRoundTrips) {
  round_trips<UpdatePreferencesRequestAppsElementApplicationEncoded>(R"({"bundleId":"a.b"})");
  round_trips<UpdatePreferencesRequestAppsElementApplication>(R"({"bundleId":"a.b"})");
  round_trips<UpdatePreferencesRequestAppsElement>(mac_entry("a.b", false));
  round_trips<UpdatePreferencesRequest>(legacy(R"(,"locale":"en-GB","writingStyle":)" + std::string(kWritingStyle) +
                                               R"(,"defaultStyle":"off","contextEnabled":false,"apps":)" +
                                               mac_entries(2, false) +
                                               R"(,"profession":"medicalWriter","professionWordList":true)"));
  round_trips<PlatformUpdatePreferencesRequestChangesWritingStyle>(kWritingStyle);
  round_trips<PlatformUpdatePreferencesRequestChangesAppsElement>(app_entry(kMac));
  round_trips<PlatformUpdatePreferencesRequestChanges>(
      R"({"locale":"en-US","writingStyle":)" + std::string(kWritingStyle) + R"(,"apps":[)" + app_entry(kIos) + "]}");
  round_trips<PlatformUpdatePreferencesRequest>(platform(R"({"defaultStyle":"formal","contextEnabled":true,"apps":)" +
                                                         pair_of(app_entry(kUnpackaged), app_entry(kPackaged)) +
                                                         R"(,"profession":"vet"})"));
}

}  // namespace preference_update_documents
}  // namespace
}  // namespace velunor::protocol::generated

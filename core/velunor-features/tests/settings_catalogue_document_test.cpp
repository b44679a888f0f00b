// The settings example document: the rules it is read by, the relations
// between its facts, and the JSON builders that derive each example's
// preferences from its one preferences value.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue_documents.hpp"
#include "velunor/features/testing/settings/settings_fixture.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::features::settings::catalogue_document_test {

using catalogue::SettingsFixture;
using protocol::json::JsonArray;
using protocol::json::JsonValue;
namespace wire = protocol::generated;

// Three drawn apps and a list of five; the template carries a member the
// builders must keep.
constexpr std::string_view kDocument = R"({
  "value": {"locale": "en-US",
            "writingStyle": {"removeDisfluencies": true, "addPunctuation": true, "applySpokenCorrections": false,
                             "tidyGrammar": false, "numbersAsDigits": false, "allowEmoji": false,
                             "profanity": "soften"},
            "defaultStyle": "casual", "contextEnabled": true,
            "apps": [{"application": {"bundleId": "org.sample.first"}, "style": "formal", "contextEnabled": false}],
            "revision": 1, "updatedAt": "2024-05-01T08:30:00.123Z"},
  "catalogue": {
    "drawnApps": [{"bundleId": "org.sample.one", "name": "One", "style": "formal", "contextEnabled": true},
                  {"bundleId": "org.sample.two", "name": "Two", "style": "casual", "contextEnabled": false},
                  {"bundleId": "org.sample.three", "name": "Three", "style": "off", "contextEnabled": true}],
    "failures": {"deviceRevoked": {"_tag": "DeviceProofRejected", "reason": "deviceRevoked"},
                 "conflict": {"_tag": "Conflict", "reason": "revisionMismatch"},
                 "limit": {"_tag": "LimitExceeded", "resource": "appOverrides", "max": 200},
                 "unread": 5},
    "editedApp": "org.sample.two", "unknownNameApp": "org.sample.three",
    "chosenApp": "org.sample.chosen", "invalidApp": "no dots here",
    "filledPrefix": "org.sample.fill", "filledStyle": "concise", "fullAppCount": 5,
    "shortVersion": "1.4.2", "foundVersion": "1.5.0", "checkedMs": 1000, "nowMs": 2000},
  "extra": true
})";

JsonValue scanned(std::string_view text) {
  auto value = protocol::json::scanner::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? std::move(*value) : JsonValue();
}

// The document with one member of "catalogue" (or of "value") set.
std::string with_fact(std::string_view name, JsonValue value, std::string_view part = "catalogue") {
  const JsonValue document = scanned(kDocument);
  const JsonValue changed = catalogue::with(*document.get(part), name, std::move(value));
  return protocol::json::canonical::serialize(catalogue::with(document, part, changed));
}

JsonValue drawn(std::string_view bundle_id) {
  return scanned(R"({"bundleId":")" + std::string(bundle_id) +
                 R"(","name":"N","style":"casual","contextEnabled":true})");
}

JsonValue drawn_list(std::vector<std::string_view> bundle_ids) {
  JsonArray apps;
  for (const auto id : bundle_ids) apps.push_back(drawn(id));
  return JsonValue::array(std::move(apps));
}

std::string replaced(std::string_view from, std::string_view to) {
  return features::testing::catalogue_documents::replaced(kDocument, from, to);
}

TEST(SettingsCatalogueDocument, ChecksTheFactsAndTheirRelationsBeforeAnyCaseRuns) {
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases{
      {"the small document, with members nobody reads", std::string(kDocument), true},
      {"the realistic document", features::testing::catalogue_documents::read("settings.json"), true},
      {"one drawn app", with_fact("drawnApps", drawn_list({"org.sample.one"})), false},
      {"two drawn apps", with_fact("drawnApps", drawn_list({"org.sample.one", "org.sample.two"})), false},
      {"two drawn apps naming the edited and unknown-name apps",
       with_fact("drawnApps", drawn_list({"org.sample.two", "org.sample.three"})), true},
      {"two drawn apps with one bundle id",
       with_fact("drawnApps", drawn_list({"org.sample.two", "org.sample.three", "org.sample.two"})), false},
      {"bundle ids differing only in case are two apps",
       with_fact("drawnApps", drawn_list({"org.sample.two", "org.sample.three", "org.sample.Two"})), true},
      {"a full list above the limit", with_fact("fullAppCount", JsonValue::integer(201)), false},
      {"a full list at the limit", with_fact("fullAppCount", JsonValue::integer(200)), true},
      {"a full list of exactly the drawn apps", with_fact("fullAppCount", JsonValue::integer(3)), true},
      {"a full list shorter than the drawn apps", with_fact("fullAppCount", JsonValue::integer(2)), false},
      {"a negative full list", with_fact("fullAppCount", JsonValue::integer(-1)), false},
      {"a full list count written as a fraction", replaced(R"("fullAppCount": 5)", R"("fullAppCount": 5.0)"), false},
      {"the last drawn app edited", with_fact("editedApp", JsonValue::string("org.sample.three")), false},
      {"the first drawn app edited", with_fact("editedApp", JsonValue::string("org.sample.one")), true},
      {"an edited app that is not drawn", with_fact("editedApp", JsonValue::string("org.sample.other")), false},
      {"the last drawn app unnamed", with_fact("unknownNameApp", JsonValue::string("org.sample.three")), true},
      {"an unnamed app that is not drawn", with_fact("unknownNameApp", JsonValue::string("org.sample.x")), false},
      {"an invalid app the decoder accepts", with_fact("invalidApp", JsonValue::string("org.sample.fine")), false},
      {"a chosen app the decoder rejects", with_fact("chosenApp", JsonValue::string("no dots here")), false},
      {"a chosen app already drawn", with_fact("chosenApp", JsonValue::string("org.sample.one")), true},
      {"a filler that repeats a drawn app",
       with_fact("drawnApps", drawn_list({"org.sample.two", "org.sample.three", "org.sample.fill001"})), false},
      {"fillers the decoder rejects", with_fact("filledPrefix", JsonValue::string("not a prefix ")), false},
      {"now just below the last check", with_fact("nowMs", JsonValue::integer(999)), false},
      {"now at the last check", with_fact("nowMs", JsonValue::integer(1000)), true},
      {"a check before the epoch", with_fact("checkedMs", JsonValue::integer(-1)), false},
      {"a conflict of another body type",
       with_fact("failures", scanned(R"({"deviceRevoked": {"_tag": "DeviceProofRejected", "reason": "deviceRevoked"},
           "conflict": {"_tag": "LimitExceeded", "resource": "appOverrides", "max": 200},
           "limit": {"_tag": "LimitExceeded", "resource": "appOverrides", "max": 200}})")),
       false},
      {"a limit that does not decode",
       replaced(R"("resource": "appOverrides", "max": 200})", R"("resource": "appOverrides"})"), false},
      {"no failures", replaced(R"("failures")", R"("failings")"), false},
      {"a value without apps", replaced(R"("apps")", R"("applications")"), false},
      {"a value with no apps", with_fact("apps", JsonValue::array(), "value"), false},
      {"a value that does not decode", with_fact("revision", JsonValue::string("1"), "value"), false},
      {"no value", replaced(R"("value")", R"("values")"), false},
      {"no catalogue", replaced(R"("catalogue")", R"("catalog")"), false},
      {"an empty short version", with_fact("shortVersion", JsonValue::string("")), false},
      {"a short version with an unpaired surrogate", replaced(R"("1.4.2")", R"("1.\ud800")"), false},
      {"a drawn app with an empty name", replaced(R"("name": "Two")", R"("name": "")"), false},
      {"a drawn app named with an unpaired surrogate", replaced(R"("name": "Two")", R"("name": "\udc00")"), false},
      {"a drawn app with an unknown style",
       replaced(R"("style": "casual", "contextEnabled": false)", R"("style": "loud", "contextEnabled": false)"), false},
      {"a drawn app without its context flag", replaced(R"(, "contextEnabled": false},)", "},"), false},
      {"a filler style that is not a style", with_fact("filledStyle", JsonValue::string("Casual")), false},
      {"a found version that is a number", with_fact("foundVersion", JsonValue::integer(15)), false},
      {"not JSON", "{", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFixture::parse(c.text).has_value(), c.accepted) << c.name << "\n" << c.text;
  }
}

TEST(SettingsCatalogueDocument, KeepsTheFactsAsTheDocumentGivesThem) {
  const auto parsed = SettingsFixture::parse(kDocument);
  ASSERT_TRUE(parsed);
  const auto& data = parsed->data;
  const std::vector<catalogue::DrawnApp> drawn{{"org.sample.one", "One", wire::AppStyle::formal, true},
                                               {"org.sample.two", "Two", wire::AppStyle::casual, false},
                                               {"org.sample.three", "Three", wire::AppStyle::off, true}};
  EXPECT_EQ(data.drawn_apps, drawn);
  EXPECT_EQ(data.edited_app, "org.sample.two");
  EXPECT_EQ(data.chosen_app, "org.sample.chosen");
  EXPECT_EQ(data.filled_style, wire::AppStyle::concise);
  EXPECT_EQ(data.full_app_count, 5U);
  EXPECT_EQ(data.short_version, "1.4.2");
  EXPECT_EQ(data.checked_ms, 1000);
  EXPECT_EQ(data.now_ms, 2000);
  EXPECT_TRUE(std::holds_alternative<wire::Conflict>(data.conflict.value()));
  EXPECT_EQ(parsed->app_template, scanned(R"({"application": {"bundleId": "org.sample.first"}, "style": "formal",
                                               "contextEnabled": false})"));
}

TEST(SettingsCatalogueDocument, SetsMembersInPlaceOrAtTheEnd) {
  const JsonValue object = scanned(R"({"a": 1, "b": 2, "c": 3})");
  EXPECT_EQ(catalogue::with(object, "b", JsonValue::boolean(true)), scanned(R"({"a": 1, "b": true, "c": 3})"));
  EXPECT_EQ(catalogue::with(object, "d", JsonValue::integer(4)), scanned(R"({"a": 1, "b": 2, "c": 3, "d": 4})"));
  EXPECT_EQ(catalogue::with(JsonValue::integer(1), "d", JsonValue::integer(4)), scanned(R"({"d": 4})"));

  const JsonValue sample = scanned(R"({"full": "x", "empty": "", "lone": "\ud800", "number": 1})");
  EXPECT_EQ(catalogue::text(sample, "full"), "x");
  for (const auto* key : {"empty", "lone", "number", "absent"})
    EXPECT_EQ(catalogue::text(sample, key), std::nullopt) << key;
}

TEST(SettingsCatalogueDocument, BuildsApplicationsFromTheTemplate) {
  const JsonValue full = scanned(
      R"({"contextEnabled": true, "application": {"bundleId": "old", "note": 1}, "kept": "yes", "style": "off"})");
  EXPECT_EQ(catalogue::app(full, "org.sample.new", wire::AppStyle::matchPage, false),
            scanned(R"({"contextEnabled": false, "application": {"bundleId": "org.sample.new", "note": 1},
                        "kept": "yes", "style": "matchPage"})"));
  // Without an application object the members come last, in order.
  EXPECT_EQ(catalogue::app(scanned(R"({"kept": "yes", "application": "text"})"), "org.sample.new",
                           wire::AppStyle::casual, true),
            scanned(R"({"kept": "yes", "application": {"bundleId": "org.sample.new"}, "style": "casual",
                        "contextEnabled": true})"));
  EXPECT_EQ(catalogue::app(scanned(R"({"kept": "yes"})"), "org.sample.new", wire::AppStyle::casual, true),
            scanned(R"({"kept": "yes", "application": {"bundleId": "org.sample.new"}, "style": "casual",
                        "contextEnabled": true})"));
}

TEST(SettingsCatalogueDocument, FillsTheListWithNumberedApplications) {
  auto parsed = SettingsFixture::parse(kDocument);
  ASSERT_TRUE(parsed);
  const auto bundle_id = [](const JsonValue& app) { return *app.get("application")->get("bundleId")->text(); };
  EXPECT_EQ(bundle_id(parsed->filled(7)), "org.sample.fill007");
  EXPECT_EQ(bundle_id(parsed->filled(45)), "org.sample.fill045");
  EXPECT_EQ(bundle_id(parsed->filled(198)), "org.sample.fill198");
  EXPECT_EQ(parsed->filled(1), scanned(R"({"application": {"bundleId": "org.sample.fill001"}, "style": "concise",
                                           "contextEnabled": true})"));

  const auto full = parsed->full_apps();
  ASSERT_TRUE(full);
  ASSERT_EQ(full->if_array()->size(), 5U);
  EXPECT_EQ(bundle_id(full->if_array()->at(2)), "org.sample.three");
  EXPECT_EQ(bundle_id(full->if_array()->at(3)), "org.sample.fill001");
  EXPECT_EQ(bundle_id(full->if_array()->at(4)), "org.sample.fill002");
  EXPECT_EQ(*parsed->drawn_apps(1).if_array(),
            JsonArray{scanned(R"({"application": {"bundleId": "org.sample.one"}, "style": "formal",
                                  "contextEnabled": true})")});

  // Exactly the drawn apps: no filler.
  auto exact = SettingsFixture::parse(with_fact("fullAppCount", JsonValue::integer(3)));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->full_apps(), exact->drawn_apps(3));
  exact->data.full_app_count = 2;
  EXPECT_EQ(exact->full_apps(), std::nullopt);
}

TEST(SettingsCatalogueDocument, DerivesPreferencesFromTheOneValue) {
  auto parsed = SettingsFixture::parse(kDocument);
  ASSERT_TRUE(parsed);
  const auto plain = parsed->preferences(7, std::nullopt, std::nullopt, parsed->drawn_apps(2));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->revision().value(), 7);
  EXPECT_TRUE(plain->context_enabled());
  EXPECT_FALSE(plain->writing_style().numbers_as_digits());
  EXPECT_EQ(plain->apps().size(), 2U);
  EXPECT_EQ(plain->locale(), wire::Locale::americanEnglish);

  const auto written = parsed->preferences(
      9, scanned(R"({"removeDisfluencies": false, "addPunctuation": true, "applySpokenCorrections": false,
                     "tidyGrammar": true, "numbersAsDigits": true, "allowEmoji": false, "profanity": "soften"})"),
      false, JsonValue::array());
  ASSERT_TRUE(written);
  EXPECT_EQ(written->revision().value(), 9);
  EXPECT_FALSE(written->context_enabled());
  EXPECT_TRUE(written->writing_style().numbers_as_digits());
  EXPECT_FALSE(written->writing_style().remove_disfluencies());
  EXPECT_TRUE(written->apps().empty());
  // A writing style missing its members does not decode.
  EXPECT_EQ(parsed->preferences(9, scanned(R"({"numbersAsDigits": true})"), std::nullopt, JsonValue::array()),
            std::nullopt);

  const auto british = parsed->locale(8);
  ASSERT_TRUE(british);
  EXPECT_EQ(british->locale(), wire::Locale::britishEnglish);
  EXPECT_EQ(british->revision().value(), 8);
  EXPECT_EQ(british->apps().size(), 1U);
  parsed->value = JsonValue::object();
  EXPECT_EQ(parsed->locale(8), std::nullopt);
}

}  // namespace velunor::features::settings::catalogue_document_test

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "preferences_test_support.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/protocol/views/preferences.hpp"

namespace velunor::protocol::generated {
namespace {
namespace preferences_documents {

using preferences_test::app_entry;
using preferences_test::kIos;
using preferences_test::kMac;
using preferences_test::kPackaged;
using preferences_test::kUnpackaged;
using preferences_test::mac_entries;
using preferences_test::mac_entry;
using preferences_test::preferences;
using preferences_test::round_trips;
using wire_test::decoded;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kProfession = R"(,"profession":"vet","professionWordList":false)";

// The text with its first occurrence of `from` replaced.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(PreferenceValues, MatchTheirLiteralsExactly) {
  expect_outcomes<ProfanityHandling>({{R"("soften")", "ok"},
                                      {R"("Soften")", "AnyOf at (root)"},
                                      {R"("soften ")", "AnyOf at (root)"},
                                      {R"("")", "AnyOf at (root)"}});
  expect_outcomes<SelectableWritingTone>(
      {{R"("matchPage")", "ok"}, {R"("matchpage")", "AnyOf at (root)"}, {R"("off")", "AnyOf at (root)"}});
  expect_outcomes<AppStyle>({{R"("off")", "ok"}, {R"("Formal")", "AnyOf at (root)"}});
  expect_outcomes<Locale>({{R"("en-US")", "ok"}, {R"("en-gb")", "AnyOf at (root)"}});
  for (const auto text : {"1", "true", "null", "[]", "{}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(outcome<IosKeyboardType>(text), "AnyOf at (root)");
    EXPECT_EQ(outcome<IosReturnKeyKind>(text), "AnyOf at (root)");
    EXPECT_EQ(outcome<Profession>(text), "AnyOf at (root)");
  }
  EXPECT_EQ(decoded<ProfanityHandling>(R"("soften")")->value(), ProfanityHandling::soften);
  EXPECT_EQ(decoded<IosKeyboardType>(R"("asciiCapableNumberPad")")->value(), 9);
  EXPECT_EQ(decoded<IosReturnKeyKind>(R"("emergencyCall")")->value(), 10);
  EXPECT_EQ(decoded<Locale>(R"("en-US")")->value(), Locale::americanEnglish);
  EXPECT_EQ(decoded<AppStyle>(R"("preserveCode")")->value(), 5);
}

TEST(PreferenceRevision, IsAWholeNumberOfAtLeastZero) {
  expect_outcomes<PreferenceRevision>({
      {"0", "ok"},
      {"7.0", "ok"},
      {"9007199254740991", "ok"},
      {"-1", "Filter at (root): expected a value greater than or equal to 0"},
      {"1.5", "Filter at (root): expected an integer"},
      {"-1.5", "Filter at (root): expected an integer"},
      {"9007199254740992", "Filter at (root): expected an integer"},
      {R"("7")", "InvalidType at (root)"},
      {R"("Infinity")", "InvalidType at (root)"},
      {"null", "InvalidType at (root)"},
  });
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded<PreferenceRevision>("7.0")), "7");
}

TEST(Preferences, DecodesItsNineMembersAndLeavesAbsentOptionalsOut) {
  auto full = decoded<Preferences>(preferences(mac_entries(2, false), kProfession));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->profession(), Profession(Profession::vet));
  EXPECT_EQ(full->profession_word_list(), false);
  EXPECT_EQ(full->revision().value(), 7);
  EXPECT_EQ(full->apps().size(), 2U);

  auto bare = decoded<Preferences>(preferences("[]"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->profession(), std::nullopt);
  EXPECT_EQ(bare->profession_word_list(), std::nullopt);
  EXPECT_EQ(bare->canonical_json().if_object()->size(), 7U);
  EXPECT_EQ(bare->decoded_json().get("profession"), nullptr);

  // Entries are written in the legacy wire form and read in the decoded one.
  EXPECT_EQ(*full->canonical_json().get("apps")->if_array()->at(0).get("application"),
            wire_test::parse(R"({"bundleId":"com.example.app0"})"));
  EXPECT_EQ(*full->decoded_json().get("apps")->if_array()->at(0).get("application"),
            wire_test::parse(R"({"platform":"macos","bundleId":"com.example.app0"})"));
}

TEST(Preferences, RefusesBadMembersAndRepeatedApplications) {
  const std::string third_without_style = "[" + mac_entry("a.b", false) + "," + mac_entry("a.c", false) +
                                          R"(,{"application":{"bundleId":"a.d"},"contextEnabled":false}])";
  expect_outcomes<Preferences>({
      {preferences("[]", R"(,"profession":null)"), "AnyOf at profession"},
      {preferences("[]", R"(,"professionWordList":null)"), "InvalidType at professionWordList"},
      {replaced(preferences("[]"), "en-GB", "en-gb"), "AnyOf at locale"},
      {preferences("[" + app_entry(R"({"bundleId":"a.b"})", "Formal") + "]"), "AnyOf at apps/0/style"},
      {preferences(third_without_style), "MissingKey at apps/2/style"},
      {preferences(R"({"bundleId":"a.b"})"), "InvalidType at apps"},
      {preferences(mac_entries(200, false)), "ok"},
      {preferences(mac_entries(201, false)), "Filter at apps: expected a value with a length of at most 200"},
      // Uniqueness is exact: letter case tells two bundle ids apart.
      {preferences("[" + mac_entry("com.Example.App", false) + "," + mac_entry("com.example.app", false) + "]"), "ok"},
      {preferences("[" + mac_entry("com.example.app", false) + "," + mac_entry("com.example.app", false) + "]"),
       "Filter at (root)"},
      {preferences("[" + app_entry(kIos) + "," + app_entry(kIos, "casual") + "]"), "Filter at (root)"},
      {preferences("[]", R"(,"theme":"dark")"), "ok"},
  });
  EXPECT_EQ(outcome<Preferences>(preferences("[]", R"(,"theme":"dark")"), wire_test::strict_context()),
            "UnexpectedKey at theme");

  auto repeated = runtime::schema::from_json<Preferences>(
      wire_test::parse(preferences("[" + app_entry(kIos) + "," + app_entry(kIos) + "]")));
  ASSERT_FALSE(repeated);
  const auto* violation = repeated.error().violation();
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->nested_path, json::DataPath{"apps"});
  EXPECT_EQ(violation->returned_issue, "each application may appear at most once");
  EXPECT_EQ(violation->expected, std::nullopt);
}

TEST(Preferences, MakeWritesWhatItValidates) {
  auto source = decoded<Preferences>(preferences(mac_entries(1, false), kProfession));
  ASSERT_TRUE(source);
  auto made = Preferences::make(source->locale(), source->writing_style(), source->default_style(),
                                source->context_enabled(), source->apps(), source->revision(), source->updated_at(),
                                source->profession(), source->profession_word_list());
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(*made, *source);
  EXPECT_EQ(made->canonical_json(), wire_test::parse(preferences(mac_entries(1, false), kProfession)));

  auto many = decoded<Preferences>(preferences(mac_entries(200, false)));
  ASSERT_TRUE(many);
  auto apps = many->apps();
  apps.push_back(source->apps().front());
  EXPECT_EQ(outcome(Preferences::make(many->locale(), many->writing_style(), many->default_style(), true, apps,
                                      many->revision(), many->updated_at(), std::nullopt, std::nullopt)),
            "Filter at apps: expected a value with a length of at most 200");
}

TEST(PreferencesResponse, NamesItsMacosApplicationsByBundleIdAlone) {
  expect_outcomes<PreferencesResponse>({
      {preferences(mac_entries(2, false), kProfession), "ok"},
      {preferences("[" + app_entry(R"({"platform":"macos","bundleId":"a.b"})") + "]"),
       "InvalidType at apps/0/application/platform"},
      {preferences("[" + app_entry(R"({"bundleId":"a.b","applicationId":"x"})") + "]"),
       "InvalidType at apps/0/application/applicationId"},
      {preferences("[" + app_entry(kIos) + "]"), "InvalidType at apps/0/application/platform"},
      {preferences("[" + mac_entry(std::string(253, 'a') + ".b", false) + "]"), "ok"},
      {preferences("[" + mac_entry(std::string(254, 'a') + ".b", false) + "]"),
       "Filter at apps/0/application/bundleId: expected a value with a length of at most 255"},
      {preferences("[" + mac_entry("Terminal", false) + "]"),
       "Filter at apps/0/application/bundleId: expected a reverse-DNS bundle identifier"},
      {preferences("[" + mac_entry("com..app", false) + "]"),
       "Filter at apps/0/application/bundleId: expected a reverse-DNS bundle identifier"},
      {preferences(mac_entries(201, false)), "Filter at apps: expected a value with a length of at most 200"},
      {preferences("[" + mac_entry("a.b", false) + "," + mac_entry("a.b", false) + "]"), "Filter at (root)"},
      {preferences("[" + mac_entry("a.B", false) + "," + mac_entry("a.b", false) + "]"), "ok"},
      {replaced(preferences("[]"), R"("revision":7)", R"("revision":-1)"),
       "Filter at revision: expected a value greater than or equal to 0"},
      {replaced(preferences("[]"), R"("revision":7)", R"("revision":1.5)"), "Filter at revision: expected an integer"},
      {preferences("[]", R"(,"extra":1)"), "ok"},
  });
  EXPECT_EQ(outcome<PreferencesResponse>(preferences("[]", R"(,"extra":1)"), wire_test::strict_context()),
            "UnexpectedKey at extra");

  auto response = decoded<PreferencesResponse>(preferences(mac_entries(1, false)));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->apps().front().application().bundle_id().text(), "com.example.app0");
  EXPECT_EQ(response->decoded_json(), wire_test::parse(preferences(mac_entries(1, true))));
  EXPECT_EQ(response->decoded_json().get("profession"), nullptr);

  wire_test::Observed observed;
  ASSERT_TRUE(
      PreferencesResponse::decode(wire_test::parse(preferences(mac_entries(1, false))), {}, observed.context()));
  EXPECT_EQ(*observed.seen,
            (std::vector<std::string>{
                "PreferencesResponse $.fields.apps.rest[0].fields.application.encoding[0].fields.bundleId.checks[0]",
                "PreferencesResponse $.fields.apps.rest[0].fields.application.encoding[0].fields.bundleId.checks[1]",
                "PreferencesResponse $.fields.apps.rest[0].fields.application.decoded.fields.bundleId.checks[0]",
                "PreferencesResponse $.fields.apps.rest[0].fields.application.decoded.fields.bundleId.checks[1]",
                "PreferencesResponse $.fields.apps.checks[0]",
                "PreferencesResponse $.fields.revision.checks[0]",
                "PreferencesResponse $.fields.revision.checks[1]",
                "PreferencesResponse $.fields.updatedAt.checks[0]",
                "PreferencesResponse $.fields.updatedAt.checks[1]",
                "PreferencesResponse $.checks[0]",
            }));
}

TEST(PreferencesResponse, IsStoredWithItsEntriesInOrder) {
  auto response = decoded<PreferencesResponse>(preferences("[" + mac_entry("com.example.b", false) + "," +
                                                           app_entry(R"({"bundleId":"com.example.a"})", "off") + "]"));
  ASSERT_TRUE(response);
  auto stored = views::preferences::stored(*response);
  ASSERT_TRUE(stored) << stored.error().display();
  ASSERT_EQ(stored->apps().size(), 2U);
  EXPECT_EQ(views::application::bundle_id(stored->apps()[0].application()), "com.example.b");
  EXPECT_EQ(views::application::bundle_id(stored->apps()[1].application()), "com.example.a");
  EXPECT_EQ(stored->apps()[1].style(), AppStyle(AppStyle::off));
  EXPECT_EQ(stored->revision(), response->revision());
  EXPECT_EQ(stored->updated_at(), response->updated_at());
  EXPECT_EQ(stored->profession(), std::nullopt);
  EXPECT_EQ(stored->canonical_json(), response->canonical_json());

  auto empty = views::preferences::stored(*decoded<PreferencesResponse>(preferences("[]", kProfession)));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->apps().empty());
  EXPECT_EQ(empty->profession(), Profession(Profession::vet));
}

TEST(PlatformPreferencesResponse, NamesApplicationsOfEveryPlatformAndStoresThemAsLegacyIdentities) {
  const std::string four = "[" + app_entry(kMac) + "," + app_entry(kIos, "off") + "," + app_entry(kPackaged) + "," +
                           app_entry(kUnpackaged, "concise") + "]";
  auto response = decoded<PlatformPreferencesResponse>(preferences(four, kProfession));
  ASSERT_TRUE(response);
  auto stored = views::preferences::stored(*response);
  ASSERT_TRUE(stored) << stored.error().display();
  ASSERT_EQ(stored->apps().size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const auto& entry = response->apps()[i];
    const auto& kept = stored->apps()[i];
    EXPECT_EQ(views::application::exact_key(kept.application()), views::application::exact_key(entry.application()));
    EXPECT_EQ(kept.style(), entry.style());
    EXPECT_EQ(kept.context_enabled(), entry.context_enabled());
  }
  EXPECT_TRUE(std::holds_alternative<ApplicationMacosPayload>(stored->apps()[0].application().value()));
  EXPECT_EQ(stored->revision(), response->revision());
  EXPECT_EQ(stored->updated_at(), response->updated_at());
  EXPECT_EQ(stored->profession(), response->profession());
  EXPECT_EQ(stored->decoded_json(), response->decoded_json());

  expect_outcomes<PlatformPreferencesResponse>({
      {preferences("[" + app_entry(kIos) + "," + app_entry(kIos, "casual") + "]"), "Filter at (root)"},
      {preferences(mac_entries(200, true)), "ok"},
      {preferences(mac_entries(201, true)), "Filter at apps: expected a value with a length of at most 200"},
      {preferences(R"([{"application":)" + std::string(kMac) + R"(,"style":"formal"}])"),
       "MissingKey at apps/0/contextEnabled"},
      {preferences("[" + mac_entry("a.b", false) + "]"), "AnyOf at apps/0/application"},
  });
}

TEST(PreferencesFamilies, EveryTypeRoundTrips) {
  round_trips<Locale>(R"("en-GB")");
  round_trips<AppStyle>(R"("matchPage")");
  round_trips<Profession>(R"("socialWorker")");
  round_trips<ProfanityHandling>(R"("leave")");
  round_trips<SelectableWritingTone>(R"("preserveCode")");
  round_trips<IosKeyboardType>(R"("default")");
  round_trips<IosReturnKeyKind>(R"("continue")");
  round_trips<PreferenceRevision>("42");
  round_trips<WritingStyle>(preferences_test::kWritingStyle);
  round_trips<AppPreference>(app_entry(kUnpackaged));
  round_trips<Preferences>(preferences("[" + app_entry(kIos) + "," + mac_entry("a.b", false) + "]", kProfession));
  round_trips<PreferencesResponseAppsElementApplicationEncoded>(R"({"bundleId":"a.b"})");
  round_trips<PreferencesResponseAppsElementApplication>(R"({"bundleId":"a.b"})");
  round_trips<PreferencesResponseAppsElement>(mac_entry("a.b", false));
  round_trips<PreferencesResponse>(preferences(mac_entries(3, false), kProfession));
  round_trips<PlatformPreferencesResponseAppsElement>(app_entry(kPackaged));
  round_trips<PlatformPreferencesResponse>(preferences("[" + app_entry(kIos) + "," + app_entry(kMac) + "]"));
}

}  // namespace preferences_documents
}  // namespace
}  // namespace velunor::protocol::generated

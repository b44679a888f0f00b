#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "preferences_test_support.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/views/preferences.hpp"

namespace velunor::protocol::generated {
namespace {

using json::JsonEntry;
using json::JsonValue;
using preferences_test::kIos;
using preferences_test::kMac;
using preferences_test::round_trips;
using runtime::MapEntry;
using wire_test::decoded;
using wire_test::expect_outcomes;
using wire_test::outcome;

using RemoveDisfluencies = PlatformPreferenceIntentSetWritingStyleOptionPayloadRemoveDisfluenciesPayload;
using TidyGrammar = PlatformPreferenceIntentSetWritingStyleOptionPayloadTidyGrammarPayload;
using AllowEmoji = PlatformPreferenceIntentSetWritingStyleOptionPayloadAllowEmojiPayload;
using Profanity = PlatformPreferenceIntentSetWritingStyleOptionPayloadProfanityPayload;
using OptionPayload = PlatformPreferenceIntentSetWritingStyleOptionPayload;

std::string option(std::string_view name, std::string_view value, std::string_view members = "") {
  return R"({"kind":"setWritingStyleOption","option":")" + std::string(name) + R"(","value":)" + std::string(value) +
         std::string(members) + "}";
}

std::string set_override(std::string_view members) {
  return R"({"kind":"setAppOverride","application":)" + std::string(kMac) + std::string(members) + "}";
}

TEST(WritingStyleOptionPayloads, HoldTheirValueAndRefuseEverythingElse) {
  auto payload = decoded<RemoveDisfluencies>(option("removeDisfluencies", "true"));
  ASSERT_TRUE(payload);
  EXPECT_TRUE(payload->value());
  EXPECT_TRUE(payload->extras().empty());
  EXPECT_EQ(runtime::schema::canonical_bytes(*payload),
            R"({"kind":"setWritingStyleOption","option":"removeDisfluencies","value":true})");

  expect_outcomes<RemoveDisfluencies>({
      {option("removeDisfluencies", "1"), "InvalidType at value"},
      {option("removeDisfluencies", R"("true")"), "InvalidType at value"},
      {R"({"kind":"setWritingStyleOption","option":"removeDisfluencies"})", "MissingKey at value"},
      {option("removeDisfluencies", "true", R"(,"enabled":true)"), "Filter at (root)"},
      {R"({"kind":"setOption","option":"removeDisfluencies","value":true})", "InvalidType at kind"},
  });
  EXPECT_EQ(outcome<RemoveDisfluencies>(option("removeDisfluencies", "true", R"(,"enabled":true)"),
                                        wire_test::strict_context()),
            "Filter at (root)");
  expect_outcomes<Profanity>({
      {option("profanity", R"("soften")"), "ok"},
      {option("profanity", "true"), "AnyOf at value"},
  });
  expect_outcomes<AllowEmoji>({{option("tidyGrammar", "true"), "InvalidType at option"}});
  auto routed = decoded<OptionPayload>(option("tidyGrammar", "true"));
  ASSERT_TRUE(routed);
  EXPECT_TRUE(std::holds_alternative<TidyGrammar>(routed->value()));
}

TEST(WritingStyleOptionPayloads, MakeSucceedsExactlyWithoutAdditionalMembers) {
  for (const bool value : {true, false}) EXPECT_TRUE(AllowEmoji::make(value, {}));
  for (const auto value : {ProfanityHandling::leave, ProfanityHandling::soften}) {
    auto made = Profanity::make(value, {});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->value(), value);
  }
  EXPECT_EQ(outcome(TidyGrammar::make(true, {MapEntry{u"scope", JsonValue::string("app")}})), "Filter at (root)");

  // Decoded alone, a payload checks under its place in the intent union.
  wire_test::Observed observed;
  ASSERT_TRUE(AllowEmoji::decode(wire_test::parse(option("allowEmoji", "false")), {}, observed.context()));
  EXPECT_EQ(*observed.seen, std::vector<std::string>{"PlatformPreferenceIntent $.members[2].members[5].checks[0]"});
}

TEST(PlatformPreferenceIntent, IsChosenByKindAndThenByOption) {
  auto emoji = decoded<PlatformPreferenceIntent>(option("allowEmoji", "true"));
  ASSERT_TRUE(emoji);
  const auto* payload = std::get_if<OptionPayload>(&emoji->value());
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->value().index(), 5U);
  EXPECT_EQ(emoji->canonical_json(), wire_test::parse(option("allowEmoji", "true")));

  expect_outcomes<PlatformPreferenceIntent>({
      {option("allowEmojis", "true"), "AnyOf at (root)"},
      {option("AllowEmoji", "true"), "AnyOf at (root)"},
      {R"({"kind":"setWritingStyleOption","value":true})", "AnyOf at (root)"},
      {R"({"kind":"setDefaultStyle"})", "MissingKey at style"},
      {R"({"kind":"setDefaultStyle","style":"off"})", "AnyOf at style"},
      {R"({"kind":"removeAppOverride","application":)" + std::string(kIos) + "}", "ok"},
      {R"({"kind":"resetEverything"})", "AnyOf at (root)"},
      {R"({"kind":7})", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      {R"("setDefaultStyle")", "AnyOf at (root)"},
  });

  // Routed by the last "kind"; the chosen record then refuses the repeat.
  JsonValue repeated = JsonValue::object({JsonEntry::make("kind", JsonValue::string("setAppOverride")),
                                          JsonEntry::make("kind", JsonValue::string("setDefaultStyle")),
                                          JsonEntry::make("style", JsonValue::string("formal"))});
  EXPECT_EQ(outcome<PlatformPreferenceIntent>(repeated), "UnexpectedKey at kind");
}

TEST(AppOverrideIntents, NeedAStyleOrAContextSettingAndNoOtherMember) {
  expect_outcomes<PlatformSetAppOverrideIntent>({
      {set_override(""), "Filter at (root)"},
      {set_override(R"(,"contextEnabled":false)"), "ok"},
      {set_override(R"(,"style":"off")"), "ok"},
      {set_override(R"(,"style":null)"), "AnyOf at style"},
      {set_override(R"(,"contextEnabled":"yes")"), "InvalidType at contextEnabled"},
      {R"({"kind":"setDefaultStyle","application":)" + std::string(kMac) + R"(,"style":"off"})", "InvalidType at kind"},
      {R"({"kind":"setAppOverride","style":"off"})", "MissingKey at application"},
      {R"({"kind":"setAppOverride","application":{"bundleId":"a.b"},"style":"off"})", "AnyOf at application"},
  });
  for (const auto& context : {runtime::Context{}, wire_test::strict_context()}) {
    EXPECT_EQ(outcome<PlatformSetAppOverrideIntent>(set_override(R"(,"style":"off","note":1)"), context),
              "Filter at (root)");
    EXPECT_EQ(outcome<PlatformRemoveAppOverrideIntent>(
                  R"({"kind":"removeAppOverride","application":)" + std::string(kMac) + R"(,"style":"off"})", context),
              "Filter at (root)");
    EXPECT_EQ(outcome<PlatformSetDefaultStyleIntent>(R"({"kind":"setDefaultStyle","style":"formal","x":[]})", context),
              "Filter at (root)");
  }
  // With both record checks failing, only the first is evaluated and reported.
  wire_test::Observed observed;
  auto both =
      PlatformSetAppOverrideIntent::decode(wire_test::parse(set_override(R"(,"note":1)")), {}, observed.context());
  ASSERT_FALSE(both);
  EXPECT_EQ(observed.seen->back(), "PlatformSetAppOverrideIntent $.checks[0]");
  wire_test::Observed without_extra;
  ASSERT_FALSE(PlatformSetAppOverrideIntent::decode(wire_test::parse(set_override("")), {}, without_extra.context()));
  EXPECT_EQ(without_extra.seen->back(), "PlatformSetAppOverrideIntent $.checks[1]");

  auto application = decoded<PlatformApplication>(kMac);
  ASSERT_TRUE(application);
  auto made = PlatformSetAppOverrideIntent::make(*application, AppStyle::casual, std::nullopt, {});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->canonical_json(), wire_test::parse(set_override(R"(,"style":"casual")")));
  EXPECT_EQ(outcome(PlatformRemoveAppOverrideIntent::make(*application, {MapEntry{u"kind", JsonValue::null()}})),
            "UnexpectedKey at kind");
  EXPECT_EQ(outcome(PlatformSetDefaultStyleIntent::make(SelectableWritingTone::matchPage, {})), "ok");
}

TEST(PlatformPreferenceIntentRequest, CarriesOneIntentAndTheRevisionItWasMadeAgainst) {
  const std::string request = R"({"revision":7,"command":)" + option("numbersAsDigits", "false") + "}";
  auto decoded_request = decoded<PlatformPreferenceIntentRequest>(request);
  ASSERT_TRUE(decoded_request);
  EXPECT_EQ(decoded_request->revision().value(), 7);
  EXPECT_EQ(runtime::schema::canonical_bytes(*decoded_request), request);

  auto revision = PreferenceRevision::make(12);
  auto command = decoded<PlatformPreferenceIntent>(set_override(R"(,"contextEnabled":true)"));
  ASSERT_TRUE(revision && command);
  auto built = views::preferences::from_intent(*revision, *command);
  ASSERT_TRUE(built) << built.error().display();
  auto read_back =
      runtime::schema::decode_canonical<PlatformPreferenceIntentRequest>(runtime::schema::canonical_bytes(*built));
  ASSERT_TRUE(read_back);
  EXPECT_EQ(*read_back, *built);
  EXPECT_NE(*built, *decoded_request);

  expect_outcomes<PlatformPreferenceIntentRequest>({
      {R"({"revision":7,"command":)" + option("allowEmoji", "true") + R"(,"source":"menu"})", "Filter at (root)"},
      {R"({"revision":7,"command":{"kind":"toggle"}})", "AnyOf at command"},
      {R"({"revision":7,"command":)" + option("allowEmoji", "null") + "}", "InvalidType at command/value"},
      {R"({"command":{"kind":"toggle"}})", "MissingKey at revision"},
      {R"({"revision":-1,"command":{"kind":"toggle"}})",
       "Filter at revision: expected a value greater than or equal to 0"},
  });
  auto trailing = runtime::schema::decode_canonical<PlatformPreferenceIntentRequest>(request + " x");
  ASSERT_FALSE(trailing);
  ASSERT_NE(trailing.error().scan(), nullptr);
  EXPECT_EQ(trailing.error().scan()->reason, "trailing bytes after the document");

  // Inside a request the intent checks under the request's schema path.
  wire_test::Observed observed;
  ASSERT_TRUE(PlatformPreferenceIntentRequest::decode(wire_test::parse(request), {}, observed.context()));
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "PlatformPreferenceIntentRequest $.fields.revision.checks[0]",
                                "PlatformPreferenceIntentRequest $.fields.revision.checks[1]",
                                "PlatformPreferenceIntentRequest $.fields.command.members[2].members[4].checks[0]",
                                "PlatformPreferenceIntentRequest $.checks[0]",
                            }));
}

TEST(PreferenceIntentsFamily, EveryTypeRoundTrips) {
  round_trips<PlatformSetAppOverrideIntent>(set_override(R"(,"style":"concise","contextEnabled":false)"));
  round_trips<PlatformRemoveAppOverrideIntent>(R"({"kind":"removeAppOverride","application":)" + std::string(kIos) +
                                               "}");
  round_trips<PlatformSetDefaultStyleIntent>(R"({"kind":"setDefaultStyle","style":"preserveCode"})");
  const char* const options[] = {"removeDisfluencies", "addPunctuation",  "applySpokenCorrections",
                                 "tidyGrammar",        "numbersAsDigits", "allowEmoji"};
  for (const auto* name : options) {
    round_trips<OptionPayload>(option(name, "true"));
    round_trips<PlatformPreferenceIntent>(option(name, "false"));
  }
  round_trips<RemoveDisfluencies>(option("removeDisfluencies", "false"));
  round_trips<PlatformPreferenceIntentSetWritingStyleOptionPayloadAddPunctuationPayload>(
      option("addPunctuation", "true"));
  round_trips<PlatformPreferenceIntentSetWritingStyleOptionPayloadApplySpokenCorrectionsPayload>(
      option("applySpokenCorrections", "true"));
  round_trips<TidyGrammar>(option("tidyGrammar", "true"));
  round_trips<PlatformPreferenceIntentSetWritingStyleOptionPayloadNumbersAsDigitsPayload>(
      option("numbersAsDigits", "true"));
  round_trips<AllowEmoji>(option("allowEmoji", "true"));
  round_trips<Profanity>(option("profanity", R"("leave")"));
  round_trips<PlatformPreferenceIntent>(option("profanity", R"("soften")"));
  round_trips<PlatformPreferenceIntent>(R"({"kind":"setDefaultStyle","style":"friendly"})");
  round_trips<PlatformPreferenceIntentRequest>(R"({"revision":0,"command":)" + set_override(R"(,"style":"off")") + "}");
}

}  // namespace
}  // namespace velunor::protocol::generated

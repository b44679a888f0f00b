#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/templates.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {
namespace template_documents {

using live_test::canonical_sample;
using live_test::json_string;
using live_test::repeat;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kNotUuid = "Filter at (root): expected a lowercase canonical UUID";

TEST(TemplatesFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"TemplateId", json_string(kUuid), &canonical_sample<TemplateId>},
      {"TemplateName", R"("Referral letter")", &canonical_sample<TemplateName>},
      {"TemplateHeading", R"("Plan")", &canonical_sample<TemplateHeading>},
      {"AlwaysIncludeLine", R"("Kind regards, Dr Lee")", &canonical_sample<AlwaysIncludeLine>},
      {"TemplateWording", R"("keep")", &canonical_sample<TemplateWording>},
      {"TemplateTrait", R"("numberedPoints")", &canonical_sample<TemplateTrait>},
      {"StarterId", R"("soapNote")", &canonical_sample<StarterId>},
      {"TemplateDraft",
       R"({"name":"Notes","starter":"meetingNotes","traits":["shortParagraphs","greetingOwnLine"],)"
       R"("headings":["Agenda","Actions"],"alwaysInclude":["Sent from my desk"],"wording":"normal"})",
       &canonical_sample<TemplateDraft>},
      {"TemplateDraft (bare)", R"({"name":"N","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep"})",
       &canonical_sample<TemplateDraft>},
      {"Template",
       R"({"templateId":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Letter","starter":"email",)"
       R"("traits":["greetingOwnLine"],"headings":["Plan"],"alwaysInclude":["Thanks"],"wording":"normal",)"
       R"("automaticIn":["com.example.mail"]})",
       &canonical_sample<Template>},
  });
}

TEST(TemplateId, AcceptsOnlyLowercaseCanonicalUuids) {
  expect_outcomes<TemplateId>({
      {json_string(kUuid), "ok"},
      {R"("0F8FAD5B-D9CB-469F-A165-70867728950E")", kNotUuid},
      {R"("0f8fad5b-d9cb-069f-a165-70867728950e")", kNotUuid},
      {R"("0f8fad5b-d9cb-969f-a165-70867728950e")", kNotUuid},
      {R"("0f8fad5b-d9cb-469f-c165-70867728950e")", kNotUuid},
      {R"("0f8fad5bd9cb469fa16570867728950e")", kNotUuid},
      {"null", "InvalidType at (root)"},
  });
}

// Names and headings share their four checks; the first that fails is told.
template <class T>
void expect_one_short_line() {
  const std::string astral = "\\ud83d\\ude00";
  const std::string blank = "Filter at (root): expected a trimmed, non-empty line";
  const std::string broken = "Filter at (root): expected a single line without control characters";
  expect_outcomes<T>({
      {json_string(repeat("a", 40)), "ok"},
      {json_string(repeat(astral, 40)), "ok"},
      {json_string(repeat("a", 41)), "Filter at (root): expected at most 40 characters"},
      {R"("")", blank},
      {R"(" a")", blank},
      {R"("a ")", blank},
      {R"("   ")", blank},
      {R"("a\u00a0")", blank},
      {R"("a\tb")", broken},
      {R"("a\nb")", broken},
      {R"("a\u2028b")", broken},
      {R"("a\u200db")", broken},
      // Well-formedness is checked before anything else: this one is blank too.
      {R"(" \ud800")", "Filter at (root): expected well-formed Unicode text"},
      {"7", "InvalidType at (root)"},
  });
}

TEST(TemplateName, OneTrimmedLineOfAtMostFortyCharacters) { expect_one_short_line<TemplateName>(); }

TEST(TemplateHeading, OneTrimmedLineOfAtMostFortyCharacters) { expect_one_short_line<TemplateHeading>(); }

TEST(AlwaysIncludeLine, OneLineOfAtMost120CharactersAndRedacted) {
  expect_outcomes<AlwaysIncludeLine>({
      {json_string(repeat("x", 120)), "ok"},
      {json_string(repeat("\\ud83d\\ude00", 120)), "ok"},
      {json_string(repeat("x", 121)), "Filter at (root): expected at most 120 characters"},
      {R"("")", "Filter at (root): expected a trimmed, non-empty line"},
      {R"(" Kind regards")", "Filter at (root): expected a trimmed, non-empty line"},
      {R"("Kind regards ")", "Filter at (root): expected a trimmed, non-empty line"},
      {R"("Kind\nregards")", "Filter at (root): expected a single line without control characters"},
      {R"("\udc00")", "Filter at (root): expected well-formed Unicode text"},
  });
  auto line = AlwaysIncludeLine::make(NativeText::from_text("Dr Jane Lee, 555 0100"));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->debug(), "AlwaysIncludeLine { value: [REDACTED] }");
}

TEST(TemplateEnumerations, MatchTheirWireStringsExactly) {
  expect_outcomes<TemplateWording>({{R"("normal")", "ok"}, {R"("Keep")", "AnyOf at (root)"}});
  expect_outcomes<TemplateTrait>({{R"("signOffOwnLine")", "ok"}, {R"("signoffOwnLine")", "AnyOf at (root)"}});
  expect_outcomes<StarterId>(
      {{R"("assessment")", "ok"}, {R"("Email")", "AnyOf at (root)"}, {"null", "AnyOf at (root)"}});
}

std::string draft(std::string_view members) {
  return R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep")" + std::string(members) +
         "}";
}

std::string list_of(std::string_view item, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + json_string(std::string(item) + std::to_string(i));
  return out + "]";
}

TEST(TemplateDraft, MembersBoundsAndFailurePaths) {
  expect_outcomes<TemplateDraft>({
      {draft(""), "ok"},
      {draft(R"(,"starter":"email")"), "ok"},
      {draft(R"(,"starter":null)"), "AnyOf at starter"},
      {draft(R"(,"starter":"Email")"), "AnyOf at starter"},
      {R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":[]})", "MissingKey at wording"},
      {R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":[],"wording":"Keep"})", "AnyOf at wording"},
      {R"({"name":"Letter","traits":["shortParagraphs","numberedPoints","shortParagraphs"],"headings":[],)"
       R"("alwaysInclude":[],"wording":"keep"})",
       "Filter at traits: expected each trait at most once"},
      {R"({"name":"Letter","traits":{},"headings":[],"alwaysInclude":[],"wording":"keep"})", "InvalidType at traits"},
      {R"({"name":"Letter","traits":[],"headings":)" + list_of("H", 12) + R"(,"alwaysInclude":[],"wording":"keep"})",
       "ok"},
      {R"({"name":"Letter","traits":[],"headings":)" + list_of("H", 13) + R"(,"alwaysInclude":[],"wording":"keep"})",
       "Filter at headings: expected a value with a length of at most 12"},
      {R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":)" + list_of("L", 3) + R"(,"wording":"keep"})",
       "ok"},
      {R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":)" + list_of("L", 4) + R"(,"wording":"keep"})",
       "Filter at alwaysInclude: expected a value with a length of at most 3"},
      // The first bad heading ends the reading; the list's own bound is never reached.
      {R"({"name":"Letter","traits":[],"headings":["A","B"," C","","E","F","G","H","I","J","K","L","M"],)"
       R"("alwaysInclude":[],"wording":"keep"})",
       "Filter at headings/2: expected a trimmed, non-empty line"},
      {R"({"name":" Letter","traits":[],"headings":[],"alwaysInclude":[],"wording":7})",
       "Filter at name: expected a trimmed, non-empty line"},
  });
}

TEST(TemplateDraft, KeepsTraitOrderAndDropsMembersOfAStoredTemplate) {
  auto all = wire_test::decoded<TemplateDraft>(
      R"({"name":"All","traits":["numberedPoints","signOffOwnLine","actionsAsBullets","shortParagraphs",)"
      R"("greetingOwnLine"],"headings":[],"alwaysInclude":[],"wording":"keep"})");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->traits(), (std::vector<TemplateTrait>{TemplateTrait::numberedPoints, TemplateTrait::signOffOwnLine,
                                                       TemplateTrait::actionsAsBullets, TemplateTrait::shortParagraphs,
                                                       TemplateTrait::greetingOwnLine}));

  const std::string stored = R"({"templateId":")" + std::string(kUuid) +
                             R"(","automaticIn":["com.example.mail"],"name":"Letter","traits":[],"headings":[],)"
                             R"("alwaysInclude":[],"wording":"keep"})";
  auto loose = wire_test::decoded<TemplateDraft>(stored);
  ASSERT_TRUE(loose);
  EXPECT_EQ(runtime::schema::canonical_bytes(*loose), draft(""));
  EXPECT_EQ(outcome<TemplateDraft>(stored, wire_test::strict_context()), "UnexpectedKey at templateId");
}

TEST(TemplateDraft, MakeValidatesAndLeavesAnAbsentStarterOut) {
  auto name = TemplateName::make(NativeText::from_text("Referral"));
  auto heading = TemplateHeading::make(NativeText::from_text("History"));
  auto line = AlwaysIncludeLine::make(NativeText::from_text("Thank you"));
  ASSERT_TRUE(name && heading && line);
  auto made = TemplateDraft::make(*name, std::nullopt, {TemplateTrait::shortParagraphs}, {*heading}, {*line},
                                  TemplateWording::normal);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"name":"Referral","traits":["shortParagraphs"],"headings":["History"],)"
            R"("alwaysInclude":["Thank you"],"wording":"normal"})");
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(outcome(TemplateDraft::make(*name, StarterId::email,
                                        {TemplateTrait::shortParagraphs, TemplateTrait::shortParagraphs}, {}, {},
                                        TemplateWording::keep)),
            "Filter at traits: expected each trait at most once");
  EXPECT_EQ(outcome(TemplateName::make(NativeText::from_text("Two\nlines"))),
            "Filter at (root): expected a single line without control characters");
  EXPECT_EQ(outcome(TemplateId::make(NativeText::from_text(""))), kNotUuid);
}

std::string stored(std::string_view members, std::string_view apps = "[]") {
  return R"({"templateId":")" + std::string(kUuid) + R"(","name":"Letter")" + std::string(members) +
         R"(,"wording":"keep","automaticIn":)" + std::string(apps) + "}";
}

constexpr std::string_view kEmptyLists = R"(,"traits":[],"headings":[],"alwaysInclude":[])";

std::string apps_of(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + json_string("com.example.app" + std::to_string(i));
  return out + "]";
}

TEST(Template, MembersBoundsAndFailurePaths) {
  expect_outcomes<Template>({
      {stored(kEmptyLists), "ok"},
      {stored(R"(,"starter":"caseNote")" + std::string(kEmptyLists)), "ok"},
      {stored(R"(,"starter":null)" + std::string(kEmptyLists)), "AnyOf at starter"},
      {stored(R"(,"starter":"CaseNote")" + std::string(kEmptyLists)), "AnyOf at starter"},
      {stored(R"(,"traits":["numberedPoints","numberedPoints"],"headings":[],"alwaysInclude":[])"),
       "Filter at traits: expected each trait at most once"},
      {stored(R"(,"traits":[],"headings":)" + list_of("H", 13) + R"(,"alwaysInclude":[])"),
       "Filter at headings: expected a value with a length of at most 12"},
      {stored(R"(,"traits":[],"headings":[],"alwaysInclude":)" + list_of("L", 4)),
       "Filter at alwaysInclude: expected a value with a length of at most 3"},
      {stored(R"(,"traits":[],"headings":["A","B","","D"],"alwaysInclude":[])"),
       "Filter at headings/2: expected a trimmed, non-empty line"},
      {stored(kEmptyLists, apps_of(50)), "ok"},
      {stored(kEmptyLists, apps_of(51)), "Filter at automaticIn: expected a value with a length of at most 50"},
      // Repeats are the library's concern, not one template's.
      {stored(kEmptyLists, R"(["com.example.mail","com.example.mail"])"), "ok"},
      {stored(kEmptyLists, "{}"), "InvalidType at automaticIn"},
      {R"({"templateId":")" + std::string(kUuid) + R"(","name":"Letter"})", "MissingKey at traits"},
      {R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep","automaticIn":[]})",
       "MissingKey at templateId"},
  });
}

TEST(Template, AutomaticApplicationsAreBundleIdentifiers) {
  const std::string not_bundle = "Filter at automaticIn/0: expected a reverse-DNS bundle identifier";
  const auto app = [](std::string_view id) { return stored(kEmptyLists, "[" + json_string(id) + "]"); };
  expect_outcomes<Template>({
      {app("com.example-co.Mail2"), "ok"},
      {app("mail"), not_bundle},
      {app("com..mail"), not_bundle},
      {app(".com.mail"), not_bundle},
      {app("com.mail."), not_bundle},
      {app("com.my_app"), not_bundle},
      {app("com.my app"), not_bundle},
      // Too long and not a bundle identifier either: the length is checked first.
      {app(repeat("a", 256)), "Filter at automaticIn/0: expected a value with a length of at most 255"},
      {app("com." + repeat("a", 251)), "ok"},
  });
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<Template>(app("com.example.mail"), observed.context()), "ok");
  EXPECT_EQ(observed.seen->back(), "Template $.fields.automaticIn.checks[0]");
  EXPECT_NE(std::find(observed.seen->begin(), observed.seen->end(), "Template $.fields.automaticIn.rest[0].checks[1]"),
            observed.seen->end());
}

TEST(Template, MakeValidatesAndEqualityComparesEveryMember) {
  auto id = TemplateId::make(NativeText::from_text(kUuid));
  auto name = TemplateName::make(NativeText::from_text("Referral"));
  auto mail = TemplateAutomaticInElement::make(NativeText::from_text("com.example.Mail"));
  ASSERT_TRUE(id && name && mail);
  const std::optional<StarterId> no_starter;
  auto made = Template::make(*id, *name, no_starter, {}, {}, {}, TemplateWording::keep, {*mail});
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"templateId":")" + std::string(kUuid) +
                R"(","name":"Referral","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep",)"
                R"("automaticIn":["com.example.Mail"]})");
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(made->automatic_in().front().text(), "com.example.Mail");

  auto lower = TemplateAutomaticInElement::make(NativeText::from_text("com.example.mail"));
  ASSERT_TRUE(lower);
  auto other = Template::make(*id, *name, no_starter, {}, {}, {}, TemplateWording::keep, {*lower});
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *made);
  EXPECT_EQ(outcome(TemplateAutomaticInElement::make(NativeText::from_text("mail"))),
            "Filter at (root): expected a reverse-DNS bundle identifier");
}

}  // namespace template_documents
}  // namespace
}  // namespace velunor::protocol::generated

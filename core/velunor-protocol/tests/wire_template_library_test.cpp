#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/template_example.hpp"
#include "velunor/protocol/generated/template_learning.hpp"
#include "velunor/protocol/generated/template_library.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {
namespace template_library_documents {

using live_test::canonical_sample;
using live_test::json_string;
using live_test::repeat;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::outcome;

// The id of the template numbered n.
std::string id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-0000000000%02x", n);
  return text;
}

std::string template_json(int n, std::string_view name, std::string_view apps = "[]") {
  return R"({"templateId":")" + id(n) + R"(","name":)" + json_string(name) +
         R"(,"traits":[],"headings":[],"alwaysInclude":[],"wording":"keep","automaticIn":)" + std::string(apps) + "}";
}

std::string joined(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
  return out + "]";
}

std::string templates(int count) {
  std::vector<std::string> out;
  for (int n = 0; n < count; ++n) out.push_back(template_json(n, "T" + std::to_string(n)));
  return joined(out);
}

std::string library(std::string_view templates_json, std::string_view learned = "[]", std::string_view switches = "[]",
                    std::string_view revision = "4") {
  return R"({"revision":)" + std::string(revision) + R"(,"templates":)" + std::string(templates_json) +
         R"(,"learned":)" + std::string(learned) + R"(,"switches":)" + std::string(switches) + "}";
}

std::string learned_rule(int n, std::string_view app = "com.example.mail") {
  return R"({"templateId":")" + id(n) + R"(","application":)" + json_string(app) + R"(,"learnedOn":"2026-03-01"})";
}

std::string switch_count(int n, std::string_view count = "2", std::string_view asked = R"(,"asked":false)") {
  return R"({"templateId":")" + id(n) + R"(","application":"com.example.mail","count":)" + std::string(count) +
         std::string(asked) + "}";
}

TEST(TemplateLibraryFamilies, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  const std::string full = library(joined({template_json(1, "Letter", R"(["com.example.mail"])")}),
                                   joined({learned_rule(1, "com.example.notes")}), joined({switch_count(1)}));
  live_test::expect_samples({
      {"LearnedRule", learned_rule(1), &canonical_sample<LearnedRule>},
      {"SwitchCount", switch_count(1, "3", R"(,"asked":true)"), &canonical_sample<SwitchCount>},
      {"TemplateLibraryRevision", "9007199254740991", &canonical_sample<TemplateLibraryRevision>},
      {"TemplateLibrary", full, &canonical_sample<TemplateLibrary>},
      {"TemplateLibrary (empty)", library("[]"), &canonical_sample<TemplateLibrary>},
      {"SaveTemplateLibraryRequest", full, &canonical_sample<SaveTemplateLibraryRequest>},
      {"TemplatesResponse", R"({"library":)" + full + R"(,"starters":[)" + template_json(9, "Letter") + "]}",
       &canonical_sample<TemplatesResponse>},
      {"ReadTemplateExampleRequest", R"({"text":"Dear Sam,\n\nThanks."})",
       &canonical_sample<ReadTemplateExampleRequest>},
      {"TemplateExampleReading", R"({"traits":["greetingOwnLine"],"headings":["Plan"],"lines":["Thanks"]})",
       &canonical_sample<TemplateExampleReading>},
  });
}

TEST(LearnedRule, NamesATemplateAnApplicationAndADay) {
  const std::string not_bundle = "Filter at application: expected a reverse-DNS bundle identifier";
  expect_outcomes<LearnedRule>({
      {learned_rule(1, "com.example-co.Notes2"), "ok"},
      {learned_rule(1, "notes"), not_bundle},
      {learned_rule(1, "com..notes"), not_bundle},
      {learned_rule(1, ".com.notes"), not_bundle},
      {learned_rule(1, "com.notes."), not_bundle},
      {learned_rule(1, "com.my_notes"), not_bundle},
      {learned_rule(1, "com.my notes"), not_bundle},
      {learned_rule(1, repeat(".", 256)), "Filter at application: expected a value with a length of at most 255"},
      {R"({"templateId":")" + id(1) + R"(","application":"com.a.b","learnedOn":"March 1"})",
       "Filter at learnedOn: expected a YYYY-MM-DD date"},
      {R"({"templateId":")" + id(1) + R"(","application":"com.a.b"})", "MissingKey at learnedOn"},
  });
  const std::string extra = learned_rule(1).insert(1, R"("note":1,)");
  EXPECT_EQ(outcome<LearnedRule>(extra), "ok");
  EXPECT_EQ(outcome<LearnedRule>(extra, wire_test::strict_context()), "UnexpectedKey at note");

  // Equality is exact: the case of the application counts.
  auto lower = wire_test::decoded<LearnedRule>(learned_rule(1, "com.example.mail"));
  auto upper = wire_test::decoded<LearnedRule>(learned_rule(1, "com.Example.Mail"));
  ASSERT_TRUE(lower && upper);
  EXPECT_NE(*lower, *upper);
  EXPECT_EQ(upper->application().text(), "com.Example.Mail");

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<LearnedRule>(learned_rule(1), observed.context()), "ok");
  EXPECT_EQ(*observed.seen,
            (std::vector<std::string>{
                "LearnedRule $.fields.templateId.checks[0]", "LearnedRule $.fields.application.checks[0]",
                "LearnedRule $.fields.application.checks[1]", "LearnedRule $.fields.learnedOn.checks[0]"}));
}

TEST(SwitchCount, CountsFromZeroToThreeAndSaysWhetherItAsked) {
  const std::string range = "Filter at count: expected a value between 0 and 3";
  expect_outcomes<SwitchCount>({
      {switch_count(1, "0"), "ok"},
      {switch_count(1, "3"), "ok"},
      {switch_count(1, "4"), range},
      {switch_count(1, "-1"), range},
      {switch_count(1, "1.5"), "Filter at count: expected an integer"},
      {switch_count(1, R"("2")"), "InvalidType at count"},
      {switch_count(1, "2", ""), "MissingKey at asked"},
      {switch_count(1, "2", R"(,"asked":0)"), "InvalidType at asked"},
  });
  auto two = wire_test::decoded<SwitchCount>(switch_count(1, "2.0"));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->count(), 2);
  EXPECT_EQ(runtime::schema::canonical_bytes(*two), switch_count(1, "2"));

  auto template_id = TemplateId::make(NativeText::from_text(id(1)));
  ASSERT_TRUE(template_id);
  EXPECT_EQ(outcome(SwitchCount::make(*template_id, NativeText::from_text("com.example.mail"), 4, false)), range);
  auto made = SwitchCount::make(*template_id, NativeText::from_text("com.example.mail"), 1, true);
  ASSERT_TRUE(made);
  wire_test::expect_round_trip(*made);
}

TEST(TemplateLibraryRevision, AWholeNumberFromZeroToTheLargestSafeInteger) {
  expect_outcomes<TemplateLibraryRevision>({
      {"0", "ok"},
      {"9007199254740991", "ok"},
      {"1e3", "ok"},
      {"-1", "Filter at (root): expected a value greater than or equal to 0"},
      {"1.5", "Filter at (root): expected an integer"},
      {"9007199254740992", "Filter at (root): expected an integer"},
      {R"("0")", "InvalidType at (root)"},
  });
}

// The library and a save share their members and their rules.
template <class Library>
class LibraryRules : public ::testing::Test {};
using Libraries = ::testing::Types<TemplateLibrary, SaveTemplateLibraryRequest>;
TYPED_TEST_SUITE(LibraryRules, Libraries);

TYPED_TEST(LibraryRules, BoundsNamesApplicationsAndReferences) {
  const std::string names = "Filter at (root): expected template names must be unique";
  const std::string apps = "Filter at (root): expected an application may be automatic for one template only";
  const std::string references =
      "Filter at (root): expected learned rules and switch counts must reference existing templates";
  std::vector<std::string> twenty_and_bad;
  for (int n = 0; n < 20; ++n) twenty_and_bad.push_back(template_json(n, "T" + std::to_string(n)));
  twenty_and_bad.push_back(template_json(20, " T20"));
  expect_outcomes<TypeParam>({
      {library("[]"), "ok"},
      {library(templates(20)), "ok"},
      {library(templates(21)), "Filter at templates: expected a value with a length of at most 20"},
      // Elements decode before the list's length is checked.
      {library(joined(twenty_and_bad)), "Filter at templates/20/name: expected a trimmed, non-empty line"},
      {library(joined({template_json(1, "Letter"), template_json(2, "LETTER")})), names},
      {library(joined({template_json(1, "Sick note"), template_json(2, "sick  note")})), names},
      {library(joined({template_json(1, "\uff2cetter"), template_json(2, "Letter")})), names},
      {library(joined({template_json(1, "Letter"), template_json(2, "Letters")})), "ok"},
      {library(joined({template_json(1, "A", R"(["com.example.mail","com.example.mail"])")})), apps},
      {library(joined(
           {template_json(1, "A", R"(["com.example.mail"])"), template_json(2, "B", R"(["com.Example.MAIL"])")})),
       apps},
      {library(joined(
           {template_json(1, "A", R"(["com.example.mail"])"), template_json(2, "B", R"(["com.example.notes"])")})),
       "ok"},
      {library(joined({template_json(1, "A")}), joined({learned_rule(1)}), joined({switch_count(1)})), "ok"},
      {library(joined({template_json(1, "A")}), joined({learned_rule(2)})), references},
      {library(joined({template_json(1, "A")}), "[]", joined({switch_count(1), switch_count(3)})), references},
      {library("[]", "[]", "[]", "-1"), "Filter at revision: expected a value greater than or equal to 0"},
      {library("[]", "[]", "[]", "1.5"), "Filter at revision: expected an integer"},
      {library("[]", "[]", "[]", R"("0")"), "InvalidType at revision"},
      {library("[]", "[]", "[]", "9007199254740992"), "Filter at revision: expected an integer"},
      {library("[]", "[]", R"([{"templateId":1}])"), "InvalidType at switches/0/templateId"},
  });
}

TYPED_TEST(LibraryRules, MakeValidatesAndRoundTripsToAnEqualValue) {
  auto first = wire_test::decoded<Template>(template_json(1, "Letter", R"(["com.example.mail"])"));
  auto second = wire_test::decoded<Template>(template_json(2, "Notes"));
  auto rule = wire_test::decoded<LearnedRule>(learned_rule(1));
  auto count = wire_test::decoded<SwitchCount>(switch_count(2));
  ASSERT_TRUE(first && second && rule && count);
  auto made = TypeParam::make(9007199254740991, {*first, *second}, {*rule}, {*count});
  ASSERT_TRUE(made) << made.error().display();
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(made->revision(), 9007199254740991);
  EXPECT_EQ(outcome(TypeParam::make(3, {*second}, {*rule}, {})),
            "Filter at (root): expected learned rules and switch counts must reference existing templates");
  EXPECT_EQ(outcome(TypeParam::make(-1, {}, {}, {})),
            "Filter at revision: expected a value greater than or equal to 0");
}

TEST(TemplatesResponse, StartersStandOutsideTheLibraryRules) {
  const std::string user = template_json(1, "Letter", R"(["com.example.mail"])");
  const std::string starter = template_json(9, "letter", R"(["com.example.mail"])");
  const std::string response = R"({"library":)" + library(joined({user})) + R"(,"starters":)" + joined({starter}) + "}";
  expect_outcomes<TemplatesResponse>({
      {response, "ok"},
      {R"({"library":)" + library(joined({user, starter})) + R"(,"starters":[]})",
       "Filter at library: expected template names must be unique"},
      {R"({"library":)" + library("[]") + R"(,"starters":[{"name":"x"}]})", "MissingKey at starters/0/templateId"},
      {R"({"library":)" + library("[]") + "}", "MissingKey at starters"},
  });
  const std::string extra = R"({"etag":"x",)" + response.substr(1);
  EXPECT_EQ(outcome<TemplatesResponse>(extra), "ok");
  EXPECT_EQ(outcome<TemplatesResponse>(extra, wire_test::strict_context()), "UnexpectedKey at etag");
}

TEST(ReadTemplateExampleRequest, AnExampleOfOneTo8000Scalars) {
  const std::string too_long = "Filter at text: expected at most 8000 characters";
  expect_outcomes<ReadTemplateExampleRequest>({
      {R"({"text":""})", "Filter at text: expected a value with a length of at least 1"},
      {R"({"text":)" + json_string(repeat("x", 8000)) + "}", "ok"},
      {R"({"text":)" + json_string(repeat("\\ud83d\\ude00", 8000)) + "}", "ok"},
      {R"({"text":)" + json_string(repeat("x", 8001)) + "}", too_long},
      {R"({"text":)" + json_string(repeat("\\ud83d\\ude00", 8001)) + "}", too_long},
      {R"({"text":"a\ud800"})", "Filter at text: expected well-formed Unicode text"},
      {R"({"text":7})", "InvalidType at text"},
      {"{}", "MissingKey at text"},
  });
  auto request = ReadTemplateExampleRequest::make(NativeText::from_text("Dear Sam"));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->debug().find("Sam"), std::string::npos) << request->debug();
  wire_test::expect_round_trip(*request);
  EXPECT_EQ(outcome(ReadTemplateExampleRequest::make(NativeText{})),
            "Filter at text: expected a value with a length of at least 1");

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<ReadTemplateExampleRequest>(R"({"text":"x"})", observed.context()), "ok");
  EXPECT_EQ(observed.seen->back(), "ReadTemplateExampleRequest $.fields.text.checks[2]");
}

TEST(TemplateExampleReading, ThreeRequiredListsWithTheEditorsBounds) {
  expect_outcomes<TemplateExampleReading>({
      {R"({"traits":[],"headings":[],"lines":[]})", "ok"},
      {R"({"traits":[],"headings":[]})", "MissingKey at lines"},
      {R"({"traits":["bold"],"headings":[],"lines":[]})", "AnyOf at traits/0"},
      {R"({"traits":[],"headings":[)" + repeat(R"("H",)", 12) + R"("H"],"lines":[]})",
       "Filter at headings: expected a value with a length of at most 12"},
      {R"({"traits":[],"headings":[],"lines":["a","b","c","d"]})",
       "Filter at lines: expected a value with a length of at most 3"},
      {R"({"traits":[],"headings":[],"lines":["a "]})", "Filter at lines/0: expected a trimmed, non-empty line"},
  });
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<TemplateExampleReading>(R"({"traits":[],"headings":[],"lines":[]})", observed.context()), "ok");
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{"TemplateExampleReading $.fields.headings.checks[0]",
                                                      "TemplateExampleReading $.fields.lines.checks[0]"}));
}

}  // namespace template_library_documents
}  // namespace
}  // namespace velunor::protocol::generated

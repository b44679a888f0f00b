// The dictation bar's examples: the format tag, the step kinds and their
// order, the vocabulary of every step, local values and the level reading.
// Most cases compare two documents that must give the same bar, or must not.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue_documents.hpp"
#include "velunor/features/bar/bar_model.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/testing/bar/bar_fixture.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::features::bar::fixture_test {

using fixture::BarCatalogueCase;

std::string with_cases(std::string_view cases, std::string_view format = "velunor.bar-states.v1") {
  return R"({"format":")" + std::string(format) + R"(","cases":[)" + std::string(cases) + "]}";
}

std::string steps_case(std::string_view steps, std::string_view extra = "") {
  return R"({"id":"c","steps":[)" + std::string(steps) + "]" + std::string(extra) + "}";
}

// The one case's bar for these steps, or none when the document is refused.
std::optional<BarCatalogueCase> run(std::string_view steps, std::string_view extra = "") {
  auto cases = fixture::catalogue(with_cases(steps_case(steps, extra)));
  if (!cases) return std::nullopt;
  EXPECT_EQ(cases->size(), 1u);
  return cases->front();
}

BarState state_of(std::string_view steps) {
  auto entry = run(steps);
  EXPECT_TRUE(entry) << steps;
  return entry ? entry->state : BarState{};
}

TEST(BarFixture, TheFormatTagMatchesByteForByte) {
  EXPECT_TRUE(fixture::catalogue(with_cases("")));
  for (const auto* tag :
       {"velunor.bar-states.v2", "velunor.bar-states.v1 ", "Velunor.bar-states.v1", "velunor.bar-states.v", ""}) {
    EXPECT_FALSE(fixture::catalogue(with_cases("", tag))) << tag;
  }
  EXPECT_FALSE(fixture::catalogue(R"({"format":1,"cases":[]})"));
  EXPECT_FALSE(fixture::catalogue(R"({"cases":[]})"));
  EXPECT_FALSE(fixture::catalogue(R"({"format":"velunor.bar-states.v1"})"));
  EXPECT_FALSE(fixture::catalogue(R"({"format":"velunor.bar-states.v1","cases":{}})"));
}

TEST(BarFixture, NoStepsShowTheIdleArmedBar) {
  BarModel model;
  const BarLocalValues values{.hold_key = context::HoldKey(context::HoldKey::fn),
                              .replacement = ReplacementShortcut{ReplacementShortcut::unavailable{}},
                              .edge = BarEdge::bottom,
                              .shows_words = true,
                              .escape_cancels = true};
  (void)model.reduce({BarInput::Phase{session::DictationPhase{session::DictationPhase::Idle{true}}}}, values);
  EXPECT_EQ(state_of(""), model.state());
}

TEST(BarFixture, NextMovesOnToANewAttemptWhoseFramesReplaceTheOld) {
  const auto state = state_of(R"({"listen":null},{"next":true},{"listen":"hi"})");
  const auto* listening = std::get_if<BarFrame::listening>(&state.frame.value);
  ASSERT_NE(listening, nullptr);
  ASSERT_TRUE(listening->look.partial);
  EXPECT_EQ(listening->look.partial->confirmed + listening->look.partial->unconfirmed, "hi");
  // An older attempt's phase after the newer one is dropped by the bar.
  EXPECT_EQ(state_of(R"({"next":1},{"listen":"hi"},{"listen":null})"), state_of(R"({"next":1},{"listen":null})"));
  EXPECT_NE(state_of(R"({"next":1},{"listen":"hi"})"), state_of(R"({"listen":null})"));
}

TEST(BarFixture, TheFirstStepKindPresentDecidesAndNonTextValuesArePassedOver) {
  const std::vector<std::pair<std::string, std::string>> same{
      {R"({"listen":"a","writing":true})", R"({"listen":"a"})"},
      {R"({"preview":5,"writing":true})", R"({"writing":true})"},
      {R"({"writing":true,"preview":"text"})", R"({"writing":true})"},
      {R"({"completed":5,"failed":"offline"})", R"({"failed":"offline"})"},
      {R"({"failed":null,"refused":"noInput"})", R"({"refused":"noInput"})"},
      {R"({"refused":[],"target":{"cause":"untrusted"}})", R"({"target":{"cause":"untrusted"}})"},
      {R"({"intent":5,"local":{}})", R"({"local":{}})"},
      {R"({"completed":"applied","intent":"heardCopied"})", R"({"completed":"applied"})"},
  };
  for (const auto& [step, alone] : same) {
    EXPECT_EQ(state_of(R"({"start":{}},)" + step), state_of(R"({"start":{}},)" + alone)) << step;
  }
  for (const auto* step : {R"({"preview":5})", R"({"intent":true})", R"({"completed":{}})", R"({"other":1})", "5",
                           R"({"listen":5})", R"({"template":"Email"})", R"({"target":"password"})"}) {
    EXPECT_FALSE(run(step)) << step;
  }
}

TEST(BarFixture, LocalChangesApplyToTheFollowingStepsAndFeedNothing) {
  const std::string replacing = R"({"start":{}},{"listen":"hello there"})";
  EXPECT_NE(state_of(R"({"local":{"showsWords":false}},)" + replacing), state_of(replacing));
  EXPECT_EQ(state_of(replacing + R"(,{"local":{"showsWords":false}})"), state_of(replacing));
  EXPECT_EQ(state_of(R"({"local":{}},)" + replacing), state_of(replacing));
  EXPECT_EQ(state_of(R"({"local":{"showsWords":"no"}},)" + replacing), state_of(replacing));
  EXPECT_EQ(state_of(R"({"local":5},)" + replacing), state_of(replacing));
}

TEST(BarFixture, TheLevelIsReturnedBesideTheStateWhenItFits) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases{
      {"", 0},
      {R"(,"level":50)", 50},
      {R"(,"level":4294967295)", 4294967295U},
      {R"(,"level":"50")", 0},
      {R"(,"level":50.0)", 0},
      {R"(,"level":null)", 0},
      {R"(,"level":-1)", std::nullopt},
      {R"(,"level":4294967296)", std::nullopt},
  };
  for (const auto& [extra, level] : cases) {
    const auto entry = run("", extra);
    ASSERT_EQ(entry.has_value(), level.has_value()) << extra;
    if (entry) {
      EXPECT_EQ(entry->level, *level) << extra;
    }
  }
  EXPECT_FALSE(fixture::catalogue(with_cases(R"({"steps":[]})")));
  EXPECT_FALSE(fixture::catalogue(with_cases(R"({"id":"c"})")));
}

TEST(BarFixture, EveryStepValueComesFromItsVocabulary) {
  const std::vector<std::pair<std::string, bool>> cases{
      {R"({"completed":"applied"}, {"completed":"failed"}, {"completed":"unverified"}, {"completed":"stale"},
          {"completed":"rejected"})",
       true},
      {R"({"completed":"Applied"})", false},
      {R"({"completed":"cancelled"})", false},
      {R"({"failed":"outcomeUnknown"}, {"failed":"updateRequired"}, {"failed":"offline"}, {"failed":"signedOut"})",
       true},
      {R"({"failed":"tooLong"})", false},
      {R"({"refused":"microphoneBlocked"}, {"refused":"noInput"}, {"refused":"applicationOff"},
          {"refused":"outsidePractice"}, {"refused":"noSelection"}, {"refused":"unsupported"},
          {"refused":"tooLarge"}, {"refused":"changed"})",
       true},
      {R"({"refused":"unreadable"})", false},
      {R"({"target":{"cause":"password","app":"Passwords and Keys"}}, {"target":{"cause":"untrusted"}},
          {"target":{"cause":"noFocusedElement"}}, {"target":{"cause":"unidentified","app":5}},
          {"target":{"cause":"secureEventInput"}})",
       true},
      {R"({"target":{"cause":"secure"}})", false},
      {R"({"target":{"app":"Passwords and Keys"}})", false},
      {R"({"target":{"cause":5}})", false},
      {R"({"intent":"heardCopied"}, {"intent":"learningKeep"}, {"intent":"learningStop"})", true},
      {R"({"intent":"copyText"})", false},
      {R"({"summary":{"rejection":"capabilityMissing","failure":"permissionDenied","note":"couldNotApply",
          "app":"Mail","replacing":true,"pasteOnly":true}})",
       true},
      {R"({"summary":{"rejection":5,"failure":null,"note":[]}})", true},
      {R"({"summary":{"rejection":"unsupportedAction"}})", false},
      {R"({"summary":{"failure":"executionFailed"}})", false},
      {R"({"summary":{"note":"NewMessageOnly"}})", false},
      {R"({"start":{"words":4294967295}}, {"start":{"words":"12"}}, {"start":5}, {"clipboard":{}}, {"clipboard":1})",
       true},
      {R"({"start":{"words":4294967296}})", false},
      {R"({"start":{"words":-1}})", false},
      {R"({"listen":"hello"}, {"preview":"A text."})", true},
      {R"({"preview":""})", false},
  };
  for (const auto& [steps, accepted] : cases) {
    EXPECT_EQ(run(steps).has_value(), accepted) << steps;
  }
}

TEST(BarFixture, ATemplateTakesItsDefaultsAndRefusesAMalformedMember) {
  const auto read = [](std::string_view text) {
    auto value = protocol::json::scanner::parse(text);
    EXPECT_TRUE(value) << text;
    return fixture::template_(value ? *value : fixture::JsonValue{});
  };
  const auto defaults = read(R"({"name":"Email","words":42,"switchable":"yes","asking":1})");
  ASSERT_TRUE(defaults && *defaults);
  session::TemplateView expected;
  expected.name = "Email";
  expected.words = 42;
  expected.how = protocol::generated::TemplateHow::automatic;
  expected.inserted = protocol::generated::TemplateInserted::formatted;
  expected.sign_off = protocol::generated::TemplateSignOff::none;
  expected.switchable = true;
  EXPECT_EQ(**defaults, expected);

  const auto full = read(R"({"name":"Email","words":42,"how":"offered","inserted":"plain",
      "signOff":"leftOutUnreadable","missing":["Greeting","Sign-off"],"switchable":false,"copyOffered":true,
      "textChanged":true,"asking":true})");
  ASSERT_TRUE(full && *full);
  EXPECT_EQ((*full)->how, protocol::generated::TemplateHow::offered);
  EXPECT_EQ((*full)->inserted, protocol::generated::TemplateInserted::plain);
  EXPECT_EQ((*full)->sign_off, protocol::generated::TemplateSignOff::leftOutUnreadable);
  EXPECT_EQ((*full)->missing_sections, (std::vector<std::string>{"Greeting", "Sign-off"}));
  EXPECT_FALSE((*full)->switchable);
  EXPECT_TRUE((*full)->copy_offered && (*full)->text_changed && (*full)->asking);

  const auto none = read("null");
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);

  for (const auto* text :
       {R"({"words":42})", R"({"name":"Email"})", R"({"name":"Email","words":-1})",
        R"({"name":"Email","words":4294967296})", R"({"name":"Email","words":4.2e1})",
        R"({"name":"Email","words":42,"missing":"Greeting"})",
        R"({"name":"Email","words":42,"missing":["Greeting",1]})", R"({"name":"Email","words":42,"missing":null})",
        R"({"name":"Email","words":42,"how":"Named"})", R"({"name":"Email","words":42,"signOff":"added"})", "5"}) {
    EXPECT_FALSE(read(text)) << text;
  }
  // Held and shown on the resting bar while it asks, then let go again.
  const std::string asking = R"({"template":{"name":"Email","words":42,"asking":true}})";
  EXPECT_NE(state_of(asking), state_of(""));
  EXPECT_EQ(state_of(asking + R"(,{"template":null})"), state_of(""));
}

TEST(BarFixture, TheKeptDocumentGivesEveryCaseAndEqualResultsOnEveryThread) {
  const auto text = testing::catalogue_documents::read("bar.json");
  const auto serial = fixture::catalogue(text);
  ASSERT_TRUE(serial);
  EXPECT_EQ(serial->size(), 31u);
  std::vector<fixture::Read<std::vector<BarCatalogueCase>>> results(4, features::fixture::refused());
  {
    std::vector<std::jthread> threads;
    for (auto& result : results) threads.emplace_back([&result, &text] { result = fixture::catalogue(text); });
  }
  for (const auto& result : results) {
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), serial->size());
    for (std::size_t at = 0; at < serial->size(); ++at) {
      EXPECT_EQ((*result)[at].id, (*serial)[at].id);
      EXPECT_EQ((*result)[at].state, (*serial)[at].state);
      EXPECT_EQ((*result)[at].level, (*serial)[at].level);
    }
  }
}

}  // namespace velunor::features::bar::fixture_test

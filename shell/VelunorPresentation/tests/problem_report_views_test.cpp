#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/problem_report_views.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "content_panes.hpp"
#include "kit_probe.hpp"
#include "problem_report_states.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::problem_report_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
namespace Report = Testing::ProblemReport;
using VelunorCore::ProblemReportBody;
using VelunorCore::ProblemReportIntent;
using VelunorCore::ProblemReportState;

ProblemReportIntent typed(std::string text) { return {ProblemReportIntent::typed{std::move(text)}}; }

// The window's content over a store of a screen the test holds.
class ProblemReportWindow : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(ProblemReportState state) {
    held_ = std::make_unique<Testing::HeldStore<ProblemReportState, ProblemReportIntent>>(queue_, std::move(state));
    return open([this] { return ProblemReportView{held_->store, &announcer_}.body(); });
  }
  void publish(ProblemReportState state) {
    held_->publish(std::move(state));
    probe_->settle();
  }
  std::vector<ProblemReportIntent> sent() const { return held_->sent(); }
  const Views::Element& bar() const { return window_->root().children.at(1); }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::unique_ptr<Testing::HeldStore<ProblemReportState, ProblemReportIntent>> held_;
};

TEST_F(ProblemReportWindow, TheReviewShowsTheDescriptionBoxAndCheckboxOnlyAsTheConsentOffersThem) {
  struct Case {
    const char* name;
    std::optional<std::string> description;
    bool consent;
    bool box;
  };
  const std::vector<Case> cases{
      {"consent and a description: both", "It stopped mid-sentence.", true, true},
      {"consent without a description: the checkbox alone", std::nullopt, true, false},
      {"a description without consent: neither", "It stopped mid-sentence.", false, false},
      {"neither", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = show(Report::review(c.description, c.consent));
    EXPECT_EQ(probe.exists("report.row.description"), c.box);
    EXPECT_EQ(probe.exists("report.includeDescription"), c.consent);
    EXPECT_TRUE(probe.exists("report.row.diagnostics.appVersion")) << "the rows stand whatever the consent";
    if (c.box) {
      const auto box = Testing::accessibilityNode(window_->root(), "report.row.description");
      ASSERT_TRUE(box);
      EXPECT_EQ(box->label, "What you wrote, It stopped mid-sentence.");
      EXPECT_TRUE(box->children.empty()) << "one combined element";
    }
    if (c.consent) {
      const auto& checkbox = probe.find("report.includeDescription");
      EXPECT_EQ(checkbox.node.toggleStyle, Views::ToggleStyle::checkbox);
      EXPECT_TRUE(checkbox.node.isOn);
      // Unticking sends the toggle's own intent for off; the state the core
      // sends back decides what shows.
      ASSERT_TRUE(probe.toggle("report.includeDescription"));
      EXPECT_EQ(sent(), std::vector<ProblemReportIntent>{{ProblemReportIntent::includeDescription{false}}});
    }
  }
}

TEST_F(ProblemReportWindow, EachRowIsOneStaticElementOfItsLabelAndValueInListOrder) {
  show(Report::review(std::nullopt, false));
  const auto rows = Report::rows();
  std::vector<std::string> shown;
  for (const auto& id : Testing::identifiers(window_->root())) {
    if (id.starts_with("report.row.")) shown.push_back(id);
  }
  ASSERT_EQ(shown.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    EXPECT_EQ(shown[i], rows[i].id);
    const auto node = Testing::accessibilityNode(window_->root(), rows[i].id);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->children.empty());
    EXPECT_NE(node->label.find(rows[i].label), std::string::npos) << node->label;
    EXPECT_NE(node->label.find(rows[i].value), std::string::npos) << node->label;
    EXPECT_EQ(node->label.find(rows[i].key), std::string::npos) << "the key is the core's, not the user's";
  }
}

TEST_F(ProblemReportWindow, TheNotIncludedTextsStandOnOneLineJoinedByMiddleDots) {
  EXPECT_EQ(ProblemReportViews::notIncludedLine({"A", "B", "C"}), "A \u00B7 B \u00B7 C");
  EXPECT_EQ(ProblemReportViews::notIncludedLine({"A"}), "A");
  EXPECT_EQ(ProblemReportViews::notIncludedLine({}), "");

  auto state = Report::review(std::nullopt, false);
  std::get<ProblemReportBody::review>(state.body.value).notIncluded = {"Your audio", "Your clipboard", "What you said"};
  auto& probe = show(state);
  EXPECT_EQ(probe.text("report.notIncluded"), "Your audio \u00B7 Your clipboard \u00B7 What you said");
  std::get<ProblemReportBody::review>(state.body.value).notIncluded.clear();
  publish(state);
  EXPECT_TRUE(probe.exists("report.notIncluded")) << "an empty list still draws its line";
  EXPECT_EQ(probe.text("report.notIncluded"), "");
}

TEST_F(ProblemReportWindow, TheExactDataIsShownWholeUnderItsButtonInsideTheScrollingStep) {
  std::string data = "{\n  \"appVersion\": \"1.4.0\",\n";
  for (int i = 0; i < 60; ++i) data += "  \"line" + std::to_string(i) + "\": \"redacted\",\n";
  data += "}";
  auto& probe = show(Report::review(std::nullopt, false));
  EXPECT_FALSE(probe.exists("report.exactData.text"));
  ASSERT_TRUE(probe.press("report.exactData"));
  EXPECT_EQ(sent(), std::vector<ProblemReportIntent>{{ProblemReportIntent::showExactData{true}}});

  publish(Report::review(std::nullopt, false, data));
  EXPECT_EQ(probe.text("report.exactData.text"), data);
  const auto& text = *Testing::findAll(probe.find("report.exactData.text"), [](const Views::Element& e) {
                        return e.node.kind == Views::NodeKind::text;
                      }).front();
  EXPECT_FALSE(text.node.modifiers.lineLimit) << "never cut short";
  EXPECT_TRUE(text.node.modifiers.textSelection);
  EXPECT_EQ(window_->root().children.at(0).node.kind, Views::NodeKind::scroll) << "the step scrolls, not the box";
}

TEST_F(ProblemReportWindow, OnlyALaterChangeToAPresentAnnouncementIsSpoken) {
  auto first = Report::compose("");
  first.announcement = "Preparing the report";
  show(first);
  EXPECT_TRUE(announcer_.announcements().empty()) << "the text first shown is not spoken";
  int round = 0;
  for (const auto& step : Testing::announcementSteps("Preparing the report", "Report sent")) {
    SCOPED_TRACE(step.name);
    announcer_.clear();
    auto state = first;
    state.announcement = step.announcement;
    std::get<ProblemReportBody::compose>(state.body.value).versionsNote = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(announcer_.announcements(), step.spoken);
  }
}

TEST_F(ProblemReportWindow, TheEditorShowsWhatWasTypedUntilTheCoreCatchesUpOrEmptiesIt) {
  enum class Kind { type, publish };
  struct Step {
    Kind kind;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string shown;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases{
      {"typing ahead of a lagging core never shows an older text",
       {{Kind::type, "I"}, {Kind::type, "It"}, {Kind::type, "It s"}, {Kind::publish, "I"}, {Kind::publish, "It"}},
       "It s",
       {"I", "It", "It s"}},
      {"once the core's text equals the echo, the core's text shows again",
       {{Kind::type, "It"}, {Kind::publish, "It"}, {Kind::publish, "It stopped"}},
       "It stopped",
       {"It"}},
      {"a text of the core's own that differs keeps the echo",
       {{Kind::type, "It"}, {Kind::publish, "Something else"}},
       "It",
       {"It"}},
      {"an emptied description clears a pending echo",
       {{Kind::type, "It"}, {Kind::type, "It s"}, {Kind::publish, "It"}, {Kind::publish, ""}},
       "",
       {"It", "It s"}},
      {"emptying the editor sends the empty text", {{Kind::type, "It"}, {Kind::type, ""}}, "", {"It", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = show(Report::compose("start"));
    for (const auto& step : c.steps) {
      if (step.kind == Kind::type) {
        ASSERT_TRUE(probe.type("report.description", step.text));
      } else {
        publish(Report::compose(step.text));
      }
    }
    EXPECT_EQ(probe.text("report.description"), c.shown);
    std::vector<ProblemReportIntent> expected;
    for (const auto& text : c.sent) expected.push_back(typed(text));
    EXPECT_EQ(sent(), expected);
  }
}

TEST_F(ProblemReportWindow, WhilePreparingTheEditorTakesNoInputAndTheDiagnosticsSwitchIsOff) {
  auto& probe = show(Report::compose("It stopped.", std::nullopt, true));
  EXPECT_FALSE(probe.type("report.description", "It stopped. Twice."));
  EXPECT_FALSE(probe.toggle("report.diagnostics"));
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(probe.text("report.description"), "It stopped.");

  publish(Report::compose("It stopped."));
  ASSERT_TRUE(probe.type("report.description", "It stopped. Twice."));
  ASSERT_TRUE(probe.toggle("report.diagnostics"));
  EXPECT_EQ(sent(), (std::vector<ProblemReportIntent>{typed("It stopped. Twice."),
                                                      {ProblemReportIntent::includeDiagnostics{false}}}));
}

TEST_F(ProblemReportWindow, TheComposeStepShowsARefusalUnderTheEditorOnlyWhenTheCoreGivesOne) {
  auto& probe = show(Report::compose(std::string(5000, 'x')));
  EXPECT_FALSE(probe.exists("report.refusal"));
  EXPECT_EQ(probe.text("report.description").size(), 5000U) << "the editor sets no limit of its own";
  publish(Report::compose(std::string(5000, 'x'), "That's too long to send. Shorten it, then preview again."));
  EXPECT_EQ(probe.text("report.refusal"), "That's too long to send. Shorten it, then preview again.");
  EXPECT_EQ(Testing::identifiers(window_->root()),
            (std::vector<std::string>{"report.heading", "report.description", "report.refusal", "report.diagnostics",
                                      "report.versionsNote", "report.footnote", "report.cancel", "report.preview"}));
}

TEST_F(ProblemReportWindow, TheOutcomeGlyphIsACheckOnlyForASentReport) {
  struct Case {
    const char* name;
    ProblemReportState state;
    GlyphSymbol glyph;
    const char* message;
  };
  const std::vector<Case> cases{
      {"sent", Report::sent(), GlyphSymbol::check, "report.sent"},
      {"failed", Report::failed(), GlyphSymbol::warn, "report.failure"},
      {"unavailable", Report::unavailable(true), GlyphSymbol::warn, "report.unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = show(c.state);
    const auto& area = window_->root().children.at(0);
    EXPECT_NE(area.node.kind, Views::NodeKind::scroll) << "an outcome stands centred, unscrolled";
    for (const auto symbol : {GlyphSymbol::check, GlyphSymbol::warn}) {
      const auto found = Testing::findAll(area, [&](const Views::Element& e) { return Testing::isGlyph(e, symbol); });
      EXPECT_EQ(found.size(), symbol == c.glyph ? 1U : 0U);
    }
    EXPECT_TRUE(probe.exists(c.message));
    EXPECT_EQ(probe.text("report.heading"), *c.state.heading);
  }
  show(Report::failed());
  const auto failure = Testing::accessibilityNode(window_->root(), "report.failure");
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->children.empty()) << "the sentence and hint are one element";
  EXPECT_NE(failure->label.find("If it did, support gets it twice."), std::string::npos) << failure->label;
}

TEST_F(ProblemReportWindow, TheBarKeepsItsInsetsEmptyAndEscapePressesOnlyAQuietCancelOrBack) {
  show(Report::unavailable(false));
  ASSERT_EQ(bar().children.size(), 1U);
  EXPECT_EQ(bar().children.front().node.kind, Views::NodeKind::spacer);
  EXPECT_EQ(bar().node.modifiers.padding, std::optional<Views::EdgeInsets>(Tokens::Insets::points8And26And18And26));
  EXPECT_FALSE(probe_->key({"escape"}));

  struct Case {
    const char* name;
    ProblemReportState state;
    std::vector<ProblemReportIntent> escaped;
  };
  const std::vector<Case> cases{
      {"compose: cancel", Report::compose("It"), {{ProblemReportIntent::cancel{}}}},
      {"review: back", Report::review(std::nullopt, false), {{ProblemReportIntent::back{}}}},
      {"sending: the back button is disabled", Report::review(std::nullopt, false, std::nullopt, true), {}},
      {"sent: done is no cancel", Report::sent(), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = show(c.state);
    probe.key({"escape"});
    EXPECT_EQ(sent(), c.escaped);
    EXPECT_EQ(bar().children.size(), c.state.controls.size() + 1);
  }
}

TEST(ProblemReportIntents, OnlyCancelAndBackCancel) {
  using I = ProblemReportIntent;
  const std::vector<std::pair<I, bool>> cases{
      {{I::opened{}}, false},
      {{I::closed{}}, false},
      {{I::typed{"x"}}, false},
      {{I::cancel{}}, true},
      {{I::includeDiagnostics{true}}, false},
      {{I::preview{}}, false},
      {{I::includeDescription{false}}, false},
      {{I::showExactData{true}}, false},
      {{I::back{}}, true},
      {{I::send{}}, false},
      {{I::sendAgain{}}, false},
      {{I::tryAgain{}}, false},
      {{I::signIn{}}, false},
      {{I::update{}}, false},
      {{I::done{}}, false},
  };
  ASSERT_EQ(cases.size(), std::variant_size_v<decltype(I::value)>);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(VelunorCore::isCancel(cases[i].first), cases[i].second) << "case " << cases[i].first.value.index();
  }
}

}  // namespace
}  // namespace VelunorPresentation::problem_report_views_test

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/bar_listening_view.hpp"
#include "VelunorPresentation/bar_style.hpp"
#include "VelunorPresentation/bar_views.hpp"
#include "bar_fixture.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::bar_views_test {
namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::BarControl;
using VelunorCore::BarEdge;
using VelunorCore::BarFrame;
using VelunorCore::BarIntent;
using VelunorCore::BarNoticeSymbol;
using VelunorCore::BarNoticeTone;
using VelunorCore::BarPartial;
using VelunorCore::BarTemplateLead;
using Views::AccessibilityChildren;
using Views::Color;
using Views::FontWeight;

// A run as the tables spell it: its text, colour and weight.
struct Styled {
  std::string text;
  Color colour;
  std::optional<FontWeight> weight;
  friend bool operator==(const Styled&, const Styled&) = default;
};
std::ostream& operator<<(std::ostream& out, const Styled& run) {
  return out << '"' << run.text << "\" "
             << (run.colour == BarStyle::say    ? "say"
                 : run.colour == BarStyle::part ? "part"
                                                : "?")
             << (run.weight == FontWeight::bold ? " bold" : "");
}
std::vector<Styled> runs(const std::vector<Views::TextRun>& text) {
  std::vector<Styled> out;
  for (const auto& run : text) out.push_back({run.text, run.color.value_or(Color{}), run.weight});
  return out;
}

const Color say = BarStyle::say;
const Color part = BarStyle::part;

TEST(BarSay, ListeningRunsKeepTheirSpacesInThePartColouredRun) {
  struct Case {
    std::optional<BarPartial> partial;
    std::optional<std::string> fragment;
    std::vector<Styled> expected;
  };
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, {}},
      {std::nullopt, "C", {{"C", part, {}}}},
      {BarPartial{"A", "B"}, "C", {{"A", say, {}}, {" B", part, {}}, {" C", part, {}}}},
      {BarPartial{"", "B"}, std::nullopt, {{"", say, {}}, {"B", part, {}}}},
      {BarPartial{"A", ""}, std::nullopt, {{"A", say, {}}}},
      // A present but empty fragment still brings its space.
      {BarPartial{"A", ""}, "", {{"A", say, {}}, {" ", part, {}}}},
      {BarPartial{"", ""}, "C", {{"", say, {}}, {"C", part, {}}}},
  };
  for (const auto& [partial, fragment, expected] : cases) {
    EXPECT_EQ(runs(BarListeningView::say({partial, fragment, std::nullopt, "Listening"})), expected);
  }
}

TEST(BarSay, ThePreviewsWordingIsBoldAndTheFragmentFollowsWithItsSpace) {
  struct Case {
    std::optional<std::string> wording;
    std::string fragment;
    std::vector<Styled> expected;
  };
  const std::vector<Case> cases{
      {"W", "F", {{"W", say, FontWeight::bold}, {" F", part, {}}}},
      {std::nullopt, "F", {{"F", part, {}}}},
      {"", "", {{"", say, FontWeight::bold}, {" ", part, {}}}},
  };
  for (const auto& [wording, fragment, expected] : cases) {
    EXPECT_EQ(runs(BarPreviewView::say({wording, fragment, std::nullopt})), expected);
  }
}

TEST(BarSay, NoticesAndTemplatesReadAsHeadlineThenDetails) {
  const VelunorCore::BarNotice plain{
      "n", "No microphone", std::nullopt, BarNoticeSymbol::warning, BarNoticeTone::neutral, {}, {}};
  auto detailed = plain;
  detailed.detail = "Plug one in";
  EXPECT_EQ(runs(BarFailureView::say(plain)), (std::vector<Styled>{{"No microphone", say, {}}}));
  // A detail is a sentence of its own: the headline ends with its stop,
  // unless it already has one.
  const std::vector<std::pair<std::string, std::string>> stops{{"No microphone", "No microphone."},
                                                               {"No microphone.", "No microphone."},
                                                               {"No microphone?", "No microphone?"},
                                                               {"Still trying\u2026", "Still trying\u2026"},
                                                               {"", ""}};
  for (const auto& [headline, shown] : stops) {
    detailed.headline = headline;
    EXPECT_EQ(runs(BarFailureView::say(detailed)), (std::vector<Styled>{{shown, say, {}}, {" Plug one in", part, {}}}))
        << headline;
  }
  const VelunorCore::BarTemplate none{"Applied", {}, BarTemplateLead::inserted, {}};
  const VelunorCore::BarTemplate two{"Applied", {"one", "two"}, BarTemplateLead::inserted, {}};
  EXPECT_EQ(runs(BarTemplateView::say(none)), (std::vector<Styled>{{"Applied", say, {}}}));
  EXPECT_EQ(runs(BarTemplateView::say(two)),
            (std::vector<Styled>{{"Applied", say, {}}, {" one", part, {}}, {" two", part, {}}}));
}

TEST(BarKit, TheThinkingDotsPulseBetweenAThirdAndFullOpacityEachBehindTheOneBefore) {
  struct Case {
    int dot;
    std::optional<double> time;
    double opacity;
  };
  const std::vector<Case> cases{
      {0, std::nullopt, 1}, {2, std::nullopt, 1}, {0, 0.6, 1}, {0, 1.8, 1},    {0, 0, 0.3},    {0, 1.2, 0.3},
      {0, 0.3, 0.65},       {1, 0.75, 1},         {2, 0.9, 1}, {1, 0.15, 0.3}, {0, -0.3, 0.3},
  };
  for (const auto& [dot, time, opacity] : cases) {
    EXPECT_NEAR(BarThinkingDots::opacity(dot, time), opacity, 1e-9) << dot << " at " << time.value_or(-1);
  }
}

TEST(BarKit, APressedMiniButtonDoublesTheFillsOwnAlpha) {
  const auto fillOf = [](bool pressed) {
    const auto face = BarMiniButtonStyle::face(Views::text("Copy"), pressed);
    const auto& paint = std::get<Views::Foreground>(face.modifiers.background->paint.paint);
    return std::get<Color>(paint);
  };
  EXPECT_EQ(fillOf(false), BarStyle::miniFill);
  EXPECT_DOUBLE_EQ(fillOf(true).alpha, 2 * BarStyle::miniFill.alpha);
  EXPECT_EQ(fillOf(true).red, BarStyle::miniFill.red);
}

class BarLooks : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(BarFrame frame, Views::Environment environment = {}) {
    return open(
        [this, frame] {
          return BarContent{frame, 0.7F, [this](const BarIntent& i) { sent_.push_back(i); }}.body();
        },
        std::move(environment));
  }
  // The symbol images drawn, with their colours.
  std::vector<std::pair<std::string, Color>> leads() const {
    std::vector<std::pair<std::string, Color>> found;
    for (const auto* image : Testing::findAll(window_->root(), [](const Views::Element& e) {
           return e.node.kind == Views::NodeKind::image && !e.node.symbol.empty();
         })) {
      const auto foreground = image->node.modifiers.foreground.value_or(Views::Foreground{Color{}});
      found.emplace_back(image->node.symbol, std::get<Color>(foreground));
    }
    return found;
  }
  Views::Size size(const std::string& identifier) const {
    return Views::idealSize(probe_->find(identifier), Views::FixedAdvanceTextMetrics{});
  }
  std::vector<BarIntent> sent_;
};

VelunorCore::BarNotice barNotice(BarNoticeSymbol symbol, BarNoticeTone tone) {
  return {"bar.notice.mic", "No microphone", std::nullopt, symbol, tone, std::nullopt, std::nullopt};
}

TEST_F(BarLooks, EachNoticeAndTemplateIsLedByItsSymbolInItsColour) {
  using Lead = std::pair<std::string, Color>;
  struct Case {
    BarFrame frame;
    Lead lead;
  };
  const auto offer = [](BarTemplateLead lead) { return BarFrame{BarFrame::template_{{"T", {}, lead, {}}}}; };
  const std::vector<Case> cases{
      {BarFrame{BarFrame::notice{barNotice(BarNoticeSymbol::warning, BarNoticeTone::neutral)}},
       {"exclamationmark.triangle", BarStyle::lead}},
      {BarFrame{BarFrame::notice{barNotice(BarNoticeSymbol::warning, BarNoticeTone::lost)}},
       {"exclamationmark.triangle", BarStyle::lost}},
      {BarFrame{BarFrame::notice{barNotice(BarNoticeSymbol::microphoneOff, BarNoticeTone::lost)}},
       {"mic.slash", BarStyle::lost}},
      {BarFrame{BarFrame::notice{barNotice(BarNoticeSymbol::microphoneOff, BarNoticeTone::neutral)}},
       {"mic.slash", BarStyle::lead}},
      {offer(BarTemplateLead::inserted), {"checkmark", BarStyle::confirmed}},
      {offer(BarTemplateLead::copyOnly), {"checkmark", BarStyle::lead}},
      {offer(BarTemplateLead::textChanged), {"exclamationmark.triangle", BarStyle::lead}},
      {offer(BarTemplateLead::asking), {"questionmark", BarStyle::lead}},
      {BarFrame{BarFrame::refusal{{"Not here", std::nullopt, std::nullopt}}}, {"lock", BarStyle::lead}},
      {BarFrame{BarFrame::clipboard{{"Copied", "Paste with cmd V"}}}, {"doc.on.clipboard", BarStyle::lead}},
      {BarFrame{BarFrame::templateNote{{"Templates are off"}}}, {"info.circle", BarStyle::lead}},
      {BarFrame{BarFrame::dormant{""}}, {"mic", BarStyle::lead}},
      {BarFrame{BarFrame::writing{{"Writing", std::nullopt}}}, {"waveform", BarStyle::lead}},
      {BarFrame{BarFrame::previewing{{std::nullopt, "F", std::nullopt}}}, {"bolt", BarStyle::lead}},
      {BarFrame{BarFrame::listening{{std::nullopt, std::nullopt, std::nullopt, "L"}}}, {"mic", BarStyle::tally}},
  };
  for (const auto& [frame, lead] : cases) {
    show(frame);
    EXPECT_EQ(leads(), std::vector<Lead>{lead}) << lead.first;
  }
}

TEST_F(BarLooks, ANoticesActionWinsOverItsRetryAndDecidesTheGrouping) {
  const BarControl action{"Open Settings", BarIntent{BarIntent::openMicrophoneSettings{}}};
  const VelunorCore::BarRetry retry{"Try again", "fn", "Hold fn to try again"};
  struct Case {
    std::optional<BarControl> action;
    std::optional<VelunorCore::BarRetry> retry;
    bool hasAction, hasRetry;
    AccessibilityChildren grouping;
  };
  const std::vector<Case> cases{
      {action, retry, true, false, AccessibilityChildren::contain},
      {action, std::nullopt, true, false, AccessibilityChildren::contain},
      {std::nullopt, retry, false, true, AccessibilityChildren::combine},
      {std::nullopt, std::nullopt, false, false, AccessibilityChildren::combine},
  };
  for (const auto& c : cases) {
    auto shown = barNotice(BarNoticeSymbol::warning, BarNoticeTone::neutral);
    shown.action = c.action;
    shown.retry = c.retry;
    auto& probe = show(BarFrame{BarFrame::notice{shown}});
    EXPECT_EQ(probe.find("bar.notice.mic").node.modifiers.accessibilityChildren, c.grouping);
    EXPECT_EQ(probe.exists("bar.notice.mic.action"), c.hasAction);
    EXPECT_EQ(probe.exists("bar.notice.mic.retry"), c.hasRetry);
    if (c.hasRetry) {
      EXPECT_EQ(probe.find("bar.notice.mic.retry").node.modifiers.accessibilityLabel, retry.label);
    }
  }
  sent_.clear();
  auto shown = barNotice(BarNoticeSymbol::warning, BarNoticeTone::neutral);
  shown.action = action;
  EXPECT_TRUE(show(BarFrame{BarFrame::notice{shown}}).press("bar.notice.mic.action"));
  EXPECT_EQ(sent_, std::vector<BarIntent>{action.intent});
}

TEST_F(BarLooks, TemplateButtonsAreIdentifiedByTheirPositionAndSendTheirOwnIntent) {
  const std::vector<BarControl> actions{{"Undo", BarIntent{BarIntent::switchTemplate{}}},
                                        {"Copy", BarIntent{BarIntent::copyTemplateAlternative{}}},
                                        {"Keep", BarIntent{BarIntent::learningKeep{}}}};
  auto& probe = show(BarFrame{BarFrame::template_{{"Applied", {"one", "two"}, BarTemplateLead::asking, actions}}});
  EXPECT_EQ(probe.find("bar.template").node.modifiers.accessibilityChildren, AccessibilityChildren::contain);
  for (std::size_t i = 0; i < actions.size(); ++i) EXPECT_TRUE(probe.press("bar.template.action." + std::to_string(i)));
  EXPECT_EQ(sent_, (std::vector<BarIntent>{actions[0].intent, actions[1].intent, actions[2].intent}));
  EXPECT_FALSE(probe.exists("bar.template.action.3"));
  auto& plain = show(BarFrame{BarFrame::template_{{"Applied", {}, BarTemplateLead::asking, {}}}});
  EXPECT_EQ(plain.find("bar.template").node.modifiers.accessibilityChildren, AccessibilityChildren::combine);
  EXPECT_FALSE(plain.exists("bar.template.action.0"));
}

TEST_F(BarLooks, RefusalAndClipboardKeepTheirWidthAndTheApplicationComesAfterTheButton) {
  const std::string longHeadline(400, 'x');
  for (const auto& headline : {std::string("Not here"), longHeadline}) {
    show(BarFrame{BarFrame::refusal{{headline, "Notes", BarControl{"Settings", BarIntent{BarIntent::appSettings{}}}}}});
    EXPECT_EQ(size("bar.refusal").width, 520);
    show(BarFrame{BarFrame::clipboard{{headline, "Paste"}}});
    EXPECT_EQ(size("bar.clipboard").width, 520);
  }
  auto& probe = show(
      BarFrame{BarFrame::refusal{{"Not here", "Notes", BarControl{"Settings", BarIntent{BarIntent::appSettings{}}}}}});
  std::vector<std::string> order;
  Testing::eachElement(probe.find("bar.refusal"), [&](const Views::Element& e) {
    if (e.node.kind == Views::NodeKind::button) order.push_back("button");
    if (e.node.kind == Views::NodeKind::text && Testing::runsText(e) == "Notes") order.push_back("application");
  });
  EXPECT_EQ(order, (std::vector<std::string>{"button", "application"}));
}

TEST_F(BarLooks, TheDormantLookIsFortyFourHighAtItsNaturalWidthAndEveryOtherLookIsWide) {
  show(BarFrame{BarFrame::dormant{""}});
  const auto dormant = size("bar.dormant");
  EXPECT_EQ(dormant.height, 44);
  EXPECT_LT(dormant.width, 520);
  // The lead, the spacing, five still bars and the narrow padding.
  EXPECT_DOUBLE_EQ(dormant.width, 13 + 22 + 12 + (5 * 2.5 + 4 * 2.5) + 13);
  for (const auto& [frame, identifier] : std::vector<std::pair<BarFrame, std::string>>{
           {BarFrame{BarFrame::listening{{BarPartial{"a", "b"}, "c", "fn", "L"}}}, "bar.listening"},
           {BarFrame{BarFrame::writing{{"Writing", VelunorCore::BarKeyHint{"esc", "to cancel"}}}}, "bar.writing"},
           {BarFrame{BarFrame::previewing{{"W", "F", std::nullopt}}}, "bar.preview"},
           {BarFrame{BarFrame::templateNote{{"Note"}}}, "bar.templateNote"}}) {
    show(frame);
    EXPECT_EQ(size(identifier).width, 520) << identifier;
  }
}

// The opacities of the writing look's dots as the window shows them now.
std::vector<double> dotOpacities(const Views::ViewWindow& window) {
  std::vector<double> found;
  for (const auto* dot : Testing::findAll(window.root(), [](const Views::Element& e) {
         return e.node.kind == Views::NodeKind::shape && e.node.shape.kind == Views::Shape::Kind::circle;
       })) {
    found.push_back(dot->node.modifiers.opacity.value_or(1));
  }
  return found;
}

TEST_F(BarLooks, TheWritingDotsPulseByThemselvesOnTheWallClockAndStandStillUnderReduceMotion) {
  // The dots' time: the wall clock's seconds since 1 January 2001, UTC.
  const auto expected = [this] {
    const double date = static_cast<double>(clock_.wallMilliseconds() - 978'307'200'000) / 1000.0;
    return std::vector<double>{BarThinkingDots::opacity(0, date), BarThinkingDots::opacity(1, date),
                               BarThinkingDots::opacity(2, date)};
  };
  const BarFrame writing{BarFrame::writing{{"Writing", std::nullopt}}};
  show(writing);
  EXPECT_EQ(dotOpacities(*window_), expected());
  const auto renders = window_->renderCount();
  for (int frame = 1; frame <= 10; ++frame) {
    SCOPED_TRACE(frame);
    const auto before = dotOpacities(*window_);
    clock_.advance(std::chrono::milliseconds(50));
    probe_->settle();
    EXPECT_NE(dotOpacities(*window_), before);
    EXPECT_EQ(dotOpacities(*window_), expected());
  }
  EXPECT_EQ(window_->renderCount(), renders) << "only the dots were drawn again";

  Views::Environment still;
  still.reduceMotion = true;
  show(writing, still);
  EXPECT_EQ(dotOpacities(*window_), (std::vector<double>{1, 1, 1}));
  EXPECT_TRUE(Testing::findAll(window_->root(), [](const Views::Element& e) {
                return e.node.kind == Views::NodeKind::timeline;
              }).empty());
  EXPECT_EQ(clock_.pendingSleeps(), 0u) << "nothing is scheduled under reduce motion";
}

class BarRoot : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& showState(VelunorCore::BarState first) {
    state_.set(std::move(first));
    return open([this] {
      return BarView{state_.get(), 0, [this](const BarIntent& i) { sent_.push_back(i); }, &announcer_}.body();
    });
  }
  void set(VelunorCore::BarState next) {
    state_.set(std::move(next));
    probe_->settle();
  }
  Views::Observable<VelunorCore::BarState> state_{Testing::hiddenState()};
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::vector<BarIntent> sent_;
};

TEST_F(BarRoot, ARecoveryHidesAnyFrameUntilItGoes) {
  for (const auto& frame : {BarFrame{BarFrame::hidden{}}, BarFrame{BarFrame::dormant{"Ready"}},
                            BarFrame{BarFrame::template_{{"T", {}, BarTemplateLead::asking, {}}}}}) {
    showState(Testing::barState(frame, BarEdge::top, Testing::recovery()));
    EXPECT_EQ(Testing::identifiers(window_->root()), (std::vector<std::string>{"bar.recovery"}));
  }
  set(Testing::barState(BarFrame{BarFrame::dormant{"Ready"}}));
  EXPECT_EQ(Testing::identifiers(window_->root()), std::vector<std::string>{"bar.dormant"});
  // The recovery's buttons send their own intents.
  showState(Testing::barState(BarFrame{BarFrame::hidden{}}, BarEdge::top, Testing::recovery()));
  for (const auto* button : Testing::findAll(
           window_->root(), [](const Views::Element& e) { return e.node.kind == Views::NodeKind::button; })) {
    button->node.action();
  }
  EXPECT_EQ(sent_, (std::vector<BarIntent>{Testing::recovery().copy.intent, Testing::recovery().dismiss.intent}));
  // Hidden without a recovery draws nothing.
  set(Testing::hiddenState());
  EXPECT_TRUE(Testing::identifiers(window_->root()).empty());
}

TEST_F(BarRoot, TheDotsRunOnlyWhileTheWritingLookIsShown) {
  showState(Testing::barState(BarFrame{BarFrame::writing{{"Writing", std::nullopt}}}));
  EXPECT_EQ(clock_.pendingSleeps(), 1u);
  set(Testing::barState(BarFrame{BarFrame::dormant{"Ready"}}));
  EXPECT_EQ(clock_.pendingSleeps(), 0u) << "the dormant look schedules nothing";
  const auto renders = window_->renderCount();
  clock_.advance(std::chrono::seconds(1));
  probe_->settle();
  EXPECT_EQ(window_->renderCount(), renders);
}

TEST_F(BarRoot, AnAnnouncementIsPostedOnlyWhenTheFrameChanges) {
  const BarFrame listening{BarFrame::listening{{std::nullopt, std::nullopt, std::nullopt, "Listening"}}};
  const BarFrame writing{BarFrame::writing{{"Writing", std::nullopt}}};
  showState(Testing::barState(listening, BarEdge::top, std::nullopt, "Listening"));
  EXPECT_TRUE(announcer_.announcements().empty()) << "not on first appearance";
  set(Testing::barState(writing, BarEdge::top, std::nullopt, "Writing"));
  EXPECT_EQ(announcer_.announcements(), std::vector<std::string>{"Writing"});
  set(Testing::barState(writing, BarEdge::top, std::nullopt, "Still writing"));
  set(Testing::barState(writing, BarEdge::bottom, std::nullopt, "Moved"));
  EXPECT_EQ(announcer_.announcements().size(), 1U) << "the same frame posts nothing";
  set(Testing::barState(listening));
  EXPECT_EQ(announcer_.announcements().size(), 1U) << "a change without an announcement posts nothing";
}

}  // namespace
}  // namespace VelunorPresentation::bar_views_test

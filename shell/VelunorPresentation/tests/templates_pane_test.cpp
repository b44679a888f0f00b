#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_composes_modals.hpp"
#include "VelunorPresentation/templates_views.hpp"
#include "content_panes.hpp"
#include "kit_probe.hpp"
#include "templates_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::templates_pane_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Views::NodeKind;
using T = TemplatesIntent;

std::vector<const Views::Element*> ofKind(const Views::Element& root, NodeKind kind) {
  return findAll(root, [kind](const Views::Element& e) { return e.node.kind == kind; });
}

// The dimmed layer and card over the pane, when there is one.
const Views::Element* composedOverlay(const Views::Element& column) {
  if (!column.overlay) return nullptr;
  return column.overlay.get();
}

// An editor record with only what the pane itself reads.
TemplateEditor editorWith(bool preview) {
  TemplateEditor editor{};
  editor.title = "Edit template";
  editor.save = templatesControl("templates.editor.save", "Save", {T::save{}}, primaryRole());
  editor.back = templatesControl("templates.editor.back", "Back", {T::back{}}, quietRole());
  if (preview) editor.preview = TemplatePreview{};
  return editor;
}

class TemplatesPanes : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(TemplatesState state, bool composes = false) {
    held_ = std::make_unique<HeldStore<TemplatesState, TemplatesIntent>>(queue_, std::move(state));
    Views::Environment environment;
    if (composes) environment.values[templatesComposesModalsKey.name] = true;
    return open([this] { return TemplatesPane{held_->store, queue_, &announcer_}.body(); }, environment);
  }
  void publish(TemplatesState state) {
    held_->publish(std::move(state));
    probe_->settle();
  }
  std::vector<T> sent() const { return held_->sent(); }

  const Views::Element& dialog() const { return *ofKind(window_->root(), NodeKind::confirmationDialog).at(0); }
  const Views::Element& column() const { return dialog().children.at(0); }
  const Views::Element& top() const { return column().children.at(0); }
  // The page under the top bar and its divider.
  const Views::Element& shown() const { return column().children.at(2); }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::unique_ptr<HeldStore<TemplatesState, TemplatesIntent>> held_;
};

TemplatesState asking(TemplatesState state) {
  state.confirmation = deleteTemplateQuestion();
  return state;
}

TEST_F(TemplatesPanes, TheTopBarCarriesTheHeadingAndTheSubtitleEvenWhenEmpty) {
  for (const std::string subtitle : {"Shapes for what you write often", ""}) {
    SCOPED_TRACE(subtitle.empty() ? "empty" : "a subtitle");
    auto state = templatesListState();
    state.subtitle = subtitle;
    show(state);
    ASSERT_EQ(top().children.size(), 3U) << "title, subtitle, spacer; no trailing view";
    EXPECT_EQ(runsText(top().children.at(0)), "Templates");
    EXPECT_EQ(top().children.at(1).node.kind, NodeKind::text);
    EXPECT_EQ(runsText(top().children.at(1)), subtitle);
    EXPECT_EQ(column().children.at(1).node.kind, NodeKind::divider);
    EXPECT_EQ(column().node.modifiers.background->color, SetupStyle::surface);
  }
}

TEST_F(TemplatesPanes, EachBodyCaseGetsItsPage) {
  struct Case {
    const char* name;
    TemplatesBody body;
    bool scrolls;
    std::string marker;  // an identifier only that page carries
  };
  const std::vector<Case> cases{
      {"message", {TemplatesBody::message{"Velunor couldn't read your templates."}}, false, ""},
      {"reading", {TemplatesBody::reading{}}, false, ""},
      {"list", {TemplatesBody::list{templatesList(1, 1, 0)}}, true, "templates.paste"},
      {"example", {TemplatesBody::example{templateExample()}}, true, "templates.example.text"},
      {"editor", {TemplatesBody::editor{editorWith(false)}}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = show(templatesState(c.body));
    EXPECT_EQ(ofKind(shown(), NodeKind::scroll).size(), c.scrolls ? 1U : 0U);
    if (!c.marker.empty()) {
      EXPECT_TRUE(probe.exists(c.marker));
    }
    if (!c.scrolls) {
      EXPECT_EQ(shown().node.alignment, Views::Alignment::center);
      EXPECT_EQ(shown().node.spacing, 14);
      EXPECT_EQ(shown().node.modifiers.padding, (Views::EdgeInsets{30, 30, 30, 30}));
      EXPECT_EQ(shown().node.modifiers.frame->alignment, Views::Alignment::center);
      // The foot is there on a fixed page even with nothing in it.
      ASSERT_EQ(shown().children.size(), 2U);
      EXPECT_TRUE(shown().children.at(1).children.empty());
    }
  }
  const auto drawn = drawnTexts(window_->root());
  EXPECT_NE(std::ranges::find(drawn, "Edit template"), drawn.end());
}

TEST_F(TemplatesPanes, TheReadingPageIsTheSmallLabelledSpinnerAndTheFoot) {
  auto state = templatesState({TemplatesBody::reading{}});
  state.controls = {templatesControl("templates.tryAgain", "Try again", {T::tryAgain{}})};
  auto& probe = show(state);
  ASSERT_EQ(shown().children.size(), 2U);
  const auto& spinner = shown().children.at(0);
  EXPECT_EQ(spinner.node.kind, NodeKind::spinner);
  EXPECT_EQ(spinner.node.modifiers.controlSize, Views::ControlSize::small);
  EXPECT_EQ(spinner.node.modifiers.accessibilityLabel, "Reading your templates");
  EXPECT_EQ(ofKind(shown(), NodeKind::spinner).size(), 1U);
  EXPECT_TRUE(probe.press("templates.tryAgain"));
  EXPECT_EQ(sent(), std::vector<T>{{T::tryAgain{}}});
}

TEST_F(TemplatesPanes, AScrollingPageHasItsFootAndDividerOnlyWhileTheFootHasSomethingToShow) {
  struct Case {
    const char* name;
    bool refreshing;
    std::optional<std::string> notice;
    bool controls;
    bool foot;
  };
  const std::vector<Case> cases{
      {"nothing", false, std::nullopt, false, false},
      {"refreshing", true, std::nullopt, false, true},
      {"a notice", false, "Velunor couldn't save “Letters”.", false, true},
      {"a control", false, std::nullopt, true, true},
  };
  const std::vector<std::pair<const char*, TemplatesBody>> pages{
      {"list", {TemplatesBody::list{templatesList(1, 1, 0)}}},
      {"example", {TemplatesBody::example{templateExample()}}},
      {"editor", {TemplatesBody::editor{editorWith(false)}}},
  };
  for (const auto& [page, body] : pages) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(page) + ": " + c.name);
      auto state = templatesState(body);
      state.refreshing = c.refreshing;
      state.notice = c.notice;
      if (c.controls) state.controls = {templatesControl("templates.tryAgain", "Try again", {T::tryAgain{}})};
      auto& probe = show(state);
      ASSERT_EQ(shown().children.size(), c.foot ? 3U : 1U);
      EXPECT_EQ(shown().node.alignment, Views::Alignment::leading);
      EXPECT_EQ(ofKind(shown().children.at(0), NodeKind::scroll).size(), 1U);
      EXPECT_EQ(probe.exists("templates.notice"), c.notice.has_value());
      EXPECT_EQ(probe.exists("templates.tryAgain"), c.controls);
      if (!c.foot) continue;
      EXPECT_EQ(shown().children.at(1).node.kind, NodeKind::divider);
      const auto& foot = shown().children.at(2);
      EXPECT_EQ(foot.node.modifiers.padding, (Views::EdgeInsets{12, 20, 12, 20}));
      EXPECT_EQ(foot.node.modifiers.accessibilityChildren, Views::AccessibilityChildren::contain);
      EXPECT_EQ(ofKind(foot, NodeKind::spinner).size(), c.refreshing ? 1U : 0U);
    }
  }
}

TEST_F(TemplatesPanes, TheExamplePageSendsEachEditAsTheWholeText) {
  auto& probe = show(templatesState({TemplatesBody::example{templateExample()}}));
  ASSERT_TRUE(probe.focus("templates.example.text"));
  EXPECT_TRUE(probe.type("templates.example.text", "Dear Sam, thanks"));
  EXPECT_TRUE(probe.press("templates.example.read"));
  EXPECT_EQ(sent(), (std::vector<T>{{T::exampleText{"Dear Sam, thanks"}}, {T::readExample{}}}));
}

TEST_F(TemplatesPanes, AnEditorWithAPreviewScrollsToItOnArrivalAndAtFirstAppearanceOnly) {
  const auto scrolled = [this] { return ofKind(shown(), NodeKind::scroll).at(0)->node.scrollTarget; };
  show(templatesState({TemplatesBody::editor{editorWith(true)}}));
  EXPECT_EQ(scrolled(), templatesPreviewAnchor) << "a preview already there";

  show(templatesState({TemplatesBody::editor{editorWith(false)}}));
  EXPECT_FALSE(scrolled().has_value());
  struct Step {
    const char* name;
    bool preview;
    std::optional<std::string> target;
  };
  const std::vector<Step> steps{
      {"gaining a preview", true, templatesPreviewAnchor},
      {"losing it leaves the page alone", false, templatesPreviewAnchor},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    publish(templatesState({TemplatesBody::editor{editorWith(step.preview)}}));
    EXPECT_EQ(scrolled(), step.target);
  }
  // Another page is a page of its own.
  publish(templatesListState());
  EXPECT_FALSE(scrolled().has_value());
}

TEST_F(TemplatesPanes, NoticesAreAnnouncedWhenTheyChangeToAPresentText) {
  auto first = templatesListState();
  first.notice = "“Letters” saved";
  show(first);
  EXPECT_TRUE(announcer_.announcements().empty()) << "the notice first shown is not spoken";
  int round = 0;
  for (const auto& step : announcementSteps("“Letters” saved", "“Letters” deleted")) {
    SCOPED_TRACE(step.name);
    announcer_.clear();
    auto state = first;
    state.notice = step.announcement;
    state.subtitle = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(announcer_.announcements(), step.spoken);
  }
}

TEST_F(TemplatesPanes, TheConfirmationIsTheSystemDialogByDefaultAndItsDismissalCancelsOnceAfterTheWrite) {
  auto state = asking(templatesListState());
  state.confirmation->controls.push_back(
      templatesControl("templates.confirm.later", "Later", {T::back{}}, primaryRole(), false, true, "Decide later"));
  auto& probe = show(state);
  ASSERT_TRUE(dialog().node.presented);
  EXPECT_TRUE(sent().empty()) << "presenting sends nothing";
  EXPECT_EQ(dialog().node.prompt, "Delete “Letters”?");
  EXPECT_EQ(dialog().node.message, "Velunor will stop using this template.");
  const auto& actions = dialog().node.dialogActions;
  ASSERT_EQ(actions.size(), 3U);
  struct Expected {
    std::string id, label;
    Views::ButtonRole role;
    bool enabled;
  };
  const std::vector<Expected> expected{
      {"templates.confirm.delete", "Delete", Views::ButtonRole::destructive, true},
      {"templates.confirm.cancel", "Cancel", Views::ButtonRole::cancel, true},
      // The dialog shows neither busy nor the spoken label.
      {"templates.confirm.later", "Later", Views::ButtonRole::destructive, false},
  };
  for (std::size_t at = 0; at < expected.size(); ++at) {
    SCOPED_TRACE(expected[at].id);
    EXPECT_EQ(actions[at].identifier, expected[at].id);
    EXPECT_EQ(actions[at].label, expected[at].label);
    EXPECT_EQ(actions[at].role, expected[at].role);
    EXPECT_EQ(actions[at].enabled, expected[at].enabled);
  }
  EXPECT_TRUE(probe.exists("templates.confirm.later"));
  EXPECT_FALSE(probe.find("templates.confirm.later").environment.enabled);
  EXPECT_FALSE(probe.press("templates.confirm.later")) << "disabled as its control";
  EXPECT_EQ(composedOverlay(column()), nullptr) << "no composed card";
  EXPECT_TRUE(probe.press("templates.confirm.delete"));
  EXPECT_EQ(sent(), std::vector<T>{{T::confirmDelete{}}});

  ASSERT_TRUE(window_->dismiss());
  EXPECT_EQ(sent().size(), 1U) << "not inside the write";
  probe.settle();
  EXPECT_EQ(sent(), (std::vector<T>{{T::confirmDelete{}}, {T::cancelDelete{}}}));
  probe.settle();
  EXPECT_EQ(sent().size(), 2U) << "once";

  // The core dropping the question closes the dialog.
  publish(templatesListState());
  EXPECT_FALSE(dialog().node.presented);
  EXPECT_EQ(dialog().node.prompt, "");
  EXPECT_EQ(dialog().node.message, "");
  EXPECT_TRUE(dialog().node.dialogActions.empty());
}

TEST_F(TemplatesPanes, WithTheFlagTheConfirmationIsTheCardOverTheDimmedPaneAndNeverTheDialog) {
  for (const bool question : {true, false}) {
    SCOPED_TRACE(question ? "a confirmation" : "none");
    auto state = templatesListState();
    if (question) state = asking(state);
    auto& probe = show(state, true);
    EXPECT_FALSE(dialog().node.presented);
    const auto* overlay = composedOverlay(column());
    ASSERT_EQ(overlay != nullptr, question);
    if (!question) continue;
    ASSERT_EQ(overlay->node.kind, NodeKind::zstack);
    ASSERT_EQ(overlay->children.size(), 2U);
    const auto& dim = overlay->children.at(0);
    EXPECT_EQ(dim.node.kind, NodeKind::colorFill);
    EXPECT_EQ(dim.node.color, Tokens::Colours::blackOpacity0Point18);
    EXPECT_TRUE(dim.node.modifiers.accessibilityHidden);
    const auto& card = overlay->children.at(1);
    EXPECT_EQ(card.node.modifiers.shadow->radius, 16);
    EXPECT_EQ(card.node.modifiers.shadow->y, 6);
    EXPECT_EQ(card.node.modifiers.shadow->color, Tokens::Colours::blackOpacity0Point2);
    EXPECT_TRUE(card.node.modifiers.fixedHorizontal && card.node.modifiers.fixedVertical);
    EXPECT_EQ(card.background->node.shape, Views::roundedRectangle(10, Views::CornerStyle::continuous));
    EXPECT_TRUE(probe.press("templates.confirm.cancel"));
    EXPECT_TRUE(probe.press("templates.confirm.delete"));
    EXPECT_EQ(sent(), (std::vector<T>{{T::cancelDelete{}}, {T::confirmDelete{}}}));
  }
}

TEST_F(TemplatesPanes, TheCardsButtonsSpanItsColumnInTheirRolesColoursAndStayPressableWhileBusy) {
  auto state = asking(templatesListState());
  auto& controls = state.confirmation->controls;
  controls.at(0).busy = true;
  controls.push_back(templatesControl("templates.confirm.off", "Not now", {T::back{}}, quietRole(), false));
  state.confirmation->message =
      "Velunor will stop using this template in every application where it now writes for you, "
      "and the rules that pick it go with it.";
  auto& probe = show(state, true);
  const auto& card = composedOverlay(column())->children.at(1);
  EXPECT_EQ(card.node.modifiers.padding, (Views::EdgeInsets{18, 18, 18, 18}));
  const auto& stack = card.children.at(0);
  EXPECT_EQ(stack.node.modifiers.frame->width, 240) << "the message wraps in the column";
  EXPECT_EQ(stack.node.modifiers.multilineAlignment, Views::TextAlignment::center);
  EXPECT_EQ(stack.node.spacing, 8);
  ASSERT_EQ(stack.children.size(), 3U);
  EXPECT_EQ(stack.children.at(0).node.modifiers.font, Tokens::Typography::system13semibold);
  EXPECT_EQ(stack.children.at(1).node.modifiers.font, Tokens::Typography::system11Point5);
  const auto& buttons = stack.children.at(2);
  EXPECT_EQ(buttons.node.spacing, 6);
  EXPECT_EQ(buttons.node.modifiers.padding, (Views::EdgeInsets{6, 0, 0, 0}));
  EXPECT_EQ(identifiers(buttons), (std::vector<std::string>{"templates.confirm.delete", "templates.confirm.cancel",
                                                            "templates.confirm.off"}));
  struct Expected {
    Views::ButtonRole role;
    Views::Color colour;
    bool spinner;
  };
  const std::vector<Expected> expected{{Views::ButtonRole::destructive, Tokens::Colours::red, true},
                                       {Views::ButtonRole::cancel, Tokens::Colours::primary, false},
                                       {Views::ButtonRole::destructive, Tokens::Colours::red, false}};
  for (std::size_t at = 0; at < expected.size(); ++at) {
    SCOPED_TRACE(at);
    const auto& button = buttons.children.at(at);
    EXPECT_EQ(button.node.modifiers.buttonRole, expected[at].role);
    EXPECT_EQ(button.node.modifiers.buttonStyle, Views::ButtonStyleKind::bordered);
    EXPECT_EQ(button.node.modifiers.foreground, Views::Foreground{expected[at].colour});
    const auto& label = button.children.at(0);
    ASSERT_EQ(label.children.size(), expected[at].spinner ? 2U : 1U);
    EXPECT_TRUE(std::isinf(label.children.back().node.modifiers.frame->maxWidth.value_or(0))) << "full width";
  }
  EXPECT_TRUE(probe.press("templates.confirm.delete")) << "busy stays pressable";
  EXPECT_FALSE(probe.press("templates.confirm.off"));
  EXPECT_FALSE(probe.find("templates.confirm.off").environment.enabled);
  EXPECT_EQ(sent(), std::vector<T>{{T::confirmDelete{}}});

  // No controls: the title, the message and the empty column.
  state.confirmation->controls.clear();
  show(state, true);
  const auto& bare = composedOverlay(column())->children.at(1).children.at(0);
  EXPECT_EQ(drawnTexts(bare), (std::vector<std::string>{"Delete “Letters”?", state.confirmation->message}));
  ASSERT_EQ(bare.children.size(), 3U);
  EXPECT_TRUE(bare.children.at(2).children.empty());
}

}  // namespace
}  // namespace VelunorPresentation::templates_pane_test

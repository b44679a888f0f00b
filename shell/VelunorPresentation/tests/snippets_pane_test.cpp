#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/snippets_views.hpp"
#include "content_panes.hpp"
#include "kit_probe.hpp"
#include "library_panes.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::snippets_pane_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace Testing;
using Views::NodeKind;
using S = SnippetsIntent;

class SnippetsPanes : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(SnippetsState state) {
    held_ = std::make_unique<HeldStore<SnippetsState, SnippetsIntent>>(queue_, std::move(state));
    return open([this] { return SnippetsPane{held_->store, queue_, &announcer_}.body(); });
  }
  void publish(SnippetsState state) {
    held_->publish(std::move(state));
    probe_->settle();
  }
  std::vector<SnippetsIntent> sent() const { return held_->sent(); }

  const Views::Element& dialog() const { return window_->root(); }
  const Views::Element& column() const { return dialog().children.at(0); }
  const Views::Element& detail() const { return column().children.at(3); }
  // The list's scroll view, in the split or alone.
  const Views::Element& list() const {
    const auto& body = detail().node.kind == NodeKind::hstack ? detail().children.at(0) : detail();
    return body.children.at(0);
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::unique_ptr<HeldStore<SnippetsState, SnippetsIntent>> held_;
};

TEST_F(SnippetsPanes, TheDetailShowsTheEditorBeforeThePlaceholderAndTheListAloneWithNeither) {
  struct Case {
    const char* name;
    bool editor;
    bool placeholder;
    bool split;
  };
  for (const auto& c : std::vector<Case>{{"both: the editor", true, true, true},
                                         {"the placeholder", false, true, true},
                                         {"neither: the list alone", false, false, false}}) {
    SCOPED_TRACE(c.name);
    auto state = snippetRowsState();
    if (c.editor) state.editor = snippetEditor();
    if (c.placeholder) state.placeholder = "Choose a snippet to edit it.";
    auto& probe = show(state);
    EXPECT_EQ(probe.exists("snippets.editor.trigger"), c.editor);
    const auto all = drawnTexts(window_->root());
    EXPECT_EQ(std::ranges::count(all, "Choose a snippet to edit it."), c.placeholder && !c.editor ? 1 : 0);
    EXPECT_EQ(detail().node.kind == NodeKind::hstack, c.split);
    if (c.split) {
      EXPECT_EQ(detail().children.size(), 3U);
      EXPECT_EQ(detail().children.at(1).node.kind, NodeKind::divider);
      EXPECT_EQ(detail().children.at(0).node.modifiers.frame->width, 236);
    } else {
      EXPECT_TRUE(findAll(detail(), [](const Views::Element& e) { return e.node.kind == NodeKind::divider; }).empty());
    }
  }
}

TEST_F(SnippetsPanes, RowsAreSelectedByIdEachFollowedByARuleAndScrolledToOnlyWhenAddedTurnsToOne) {
  auto first = snippetRowsState();
  first.selected = "s9";
  first.added = "s1";
  auto& probe = show(first);
  EXPECT_TRUE(findAll(list(),
                      [](const Views::Element& e) {
                        return std::ranges::count(e.node.modifiers.accessibilityTraits,
                                                  Views::AccessibilityTrait::selected) > 0;
                      })
                  .empty())
      << "an unknown selection highlights nothing";
  const auto& stack = list().children.at(0);
  ASSERT_EQ(stack.children.size(), 1 + 2 * 3 + 1U) << "heading, three rows each with its rule, foot";
  EXPECT_TRUE(stack.children.at(6).node.modifiers.accessibilityHidden) << "the last row has its rule too";
  const auto& rule = stack.children.at(6).node.modifiers.frame;
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->height, 1.0) << "a rule is one point high";
  EXPECT_EQ(list().node.scrollTarget, std::nullopt);

  struct Step {
    const char* name;
    std::optional<std::string> selected;
    std::optional<std::string> added;
    std::optional<std::string> target;
  };
  const std::vector<Step> steps{
      {"a change to a row's id scrolls to it", "s2", "s3", "s3"},
      {"an unknown id scrolls nowhere", "s2", "s9", "s3"},
      {"none does nothing", "s2", std::nullopt, "s3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto state = first;
    state.selected = step.selected;
    state.added = step.added;
    publish(state);
    EXPECT_EQ(list().node.scrollTarget, step.target);
    const auto& row = probe.find("snippets.edit.s2");
    EXPECT_EQ(row.node.modifiers.accessibilityTraits,
              std::vector<Views::AccessibilityTrait>{Views::AccessibilityTrait::selected});
    const auto node = accessibilityNode(window_->root(), "snippets.edit.s2");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, "sign off");
    EXPECT_EQ(node->value, "Best wishes, Ada");
    EXPECT_EQ(node->hint, "Edit this snippet");
  }
  EXPECT_TRUE(probe.press("snippets.edit.s1"));
  EXPECT_TRUE(probe.press("snippets.delete.s3"));
  EXPECT_EQ(sent(), (std::vector<S>{{S::edit{"s1"}}, {S::delete_{"s3"}}}));
}

TEST_F(SnippetsPanes, ADeletingRowShowsASpinnerAndAnEmptyFootIsStillThere) {
  auto row = snippetRow("s2", "sign off", "Best wishes, Ada", true);
  row.edit.enabled = false;
  auto& probe = show(snippetRowsState({snippetRow("s1", "my address", "12 Harbour Lane"), row}));
  EXPECT_FALSE(probe.exists("snippets.delete.s2"));
  EXPECT_FALSE(probe.find("snippets.edit.s2").environment.enabled) << "as its edit control says";
  EXPECT_TRUE(probe.find("snippets.edit.s1").environment.enabled);
  const auto& stack = list().children.at(0);
  const auto& foot = stack.children.back();
  EXPECT_EQ(foot.node.kind, NodeKind::vstack);
  EXPECT_TRUE(foot.children.empty());
  EXPECT_EQ(foot.node.modifiers.padding, std::optional<Views::EdgeInsets>(Views::EdgeInsets{12, 12, 12, 12}));

  // Nothing without a detail: its text and the foot only.
  show(snippetsState({SnippetsBody::nothing{"No snippets yet.", std::nullopt}}));
  EXPECT_EQ(detail().children.size(), 2U);
  EXPECT_EQ(drawnTexts(detail()), std::vector<std::string>{"No snippets yet."});
}

TEST_F(SnippetsPanes, TheQuestionsButtonsTakeTheirRolesAndItsClosingSendsDismissedAfterThePress) {
  auto state = snippetRowsState();
  state.confirmation = discardQuestion();
  auto& probe = show(state);
  EXPECT_FALSE(dialog().node.presented) << "a question without asking shows no dialog";
  state.asking = true;
  publish(state);
  ASSERT_TRUE(dialog().node.presented);
  const auto& actions = dialog().node.dialogActions;
  ASSERT_EQ(actions.size(), 2U);
  EXPECT_EQ(actions[0].role, Views::ButtonRole::destructive) << "discard";
  EXPECT_EQ(actions[1].role, Views::ButtonRole::cancel) << "keep editing";
  EXPECT_TRUE(probe.press("snippets.confirm.discard"));
  EXPECT_TRUE(probe.dismiss());
  EXPECT_EQ(sent(), (std::vector<S>{{S::discard{}}, {S::confirmationDismissed{}}}));

  auto deleting = state;
  deleting.confirmation =
      SnippetsConfirmation{SnippetsConfirmationKind::delete_,
                           "Delete “sign off”?",
                           std::nullopt,
                           {snippetControl("snippets.confirm.delete", "Delete", {S::confirmDelete{}})}};
  publish(deleting);
  EXPECT_EQ(dialog().node.dialogActions.at(0).role, Views::ButtonRole::destructive);
  EXPECT_EQ(dialog().node.message, "") << "no message";
}

TEST_F(SnippetsPanes, AnnouncementsFollowChangesToAPresentTextOnly) {
  auto first = snippetRowsState();
  first.announcement = "Snippet saved";
  show(first);
  EXPECT_TRUE(announcer_.announcements().empty());
  int round = 0;
  for (const auto& step : announcementSteps("Snippet saved", "Snippet deleted")) {
    SCOPED_TRACE(step.name);
    announcer_.clear();
    auto state = first;
    state.announcement = step.announcement;
    state.subtitle = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(announcer_.announcements(), step.spoken);
  }
}

// The editor alone, over a held editor record.
class SnippetEditors : public SnippetsPanes {
 protected:
  Views::Probe& edit(SnippetEditor editor) {
    auto state = snippetRowsState();
    state.editor = std::move(editor);
    state_ = state;
    return show(state);
  }
  void change(const std::function<void(SnippetEditor&)>& alter) {
    alter(*state_.editor);
    publish(state_);
  }
  std::vector<std::string> buttonRow() {
    const auto& editor = probe_->find("snippets.editor.trigger");
    (void)editor;
    std::vector<std::string> ids;
    for (const auto& id : identifiers(window_->root())) {
      if (id.starts_with("snippets.editor.") && id != "snippets.editor.trigger" && id != "snippets.editor.text" &&
          id != "snippets.editor.notice") {
        ids.push_back(id);
      }
    }
    return ids;
  }
  SnippetsState state_;
};

TEST_F(SnippetEditors, TypingSendsEachEditAndTheFieldsKeepItWhileTheCoreLags) {
  auto& probe = edit(snippetEditor(1, "", ""));
  ASSERT_TRUE(probe.focus("snippets.editor.trigger"));
  EXPECT_TRUE(probe.type("snippets.editor.trigger", "s"));
  change([](SnippetEditor& editor) { editor.count = "0 / 2000"; });
  EXPECT_EQ(probe.text("snippets.editor.trigger"), "s") << "an old trigger does not overwrite what was typed";
  ASSERT_TRUE(probe.focus("snippets.editor.text"));
  EXPECT_TRUE(probe.key({"H"}));
  EXPECT_TRUE(probe.key({"return"})) << "Return breaks the line";
  EXPECT_TRUE(probe.type("snippets.editor.text", ""));
  EXPECT_EQ(sent(), (std::vector<S>{{S::triggerChanged{"s"}},
                                    {S::expansionChanged{"H"}},
                                    {S::expansionChanged{"H\n"}},
                                    {S::expansionChanged{""}}}));

  change([](SnippetEditor& editor) { editor.fieldsEnabled = false; });
  EXPECT_EQ(probe.text("snippets.editor.trigger"), "") << "disabling drops the typed text";
  EXPECT_FALSE(probe.type("snippets.editor.trigger", "x"));
  EXPECT_EQ(sent().size(), 4U);

  // A new editor id starts with the record's texts.
  change([](SnippetEditor& editor) { editor.fieldsEnabled = true; });
  ASSERT_TRUE(probe.focus("snippets.editor.trigger"));
  EXPECT_TRUE(probe.type("snippets.editor.trigger", "sig"));
  change([](SnippetEditor& editor) {
    editor.id = 2;
    editor.triggerText = "zoom link";
  });
  EXPECT_EQ(probe.text("snippets.editor.trigger"), "zoom link");
}

TEST_F(SnippetEditors, TheCounterTurnsRedWhenOverAndTheNoticeShowsOnlyWhenPresent) {
  auto& probe = edit(snippetEditor());
  const auto counter = [&] {
    return findAll(window_->root(),
                   [](const Views::Element& e) { return e.node.kind == NodeKind::text && runsText(e) == "16 / 2000"; });
  };
  ASSERT_EQ(counter().size(), 1U);
  EXPECT_EQ(counter().front()->node.modifiers.foreground, std::optional<Views::Foreground>(Tokens::Colours::secondary));
  EXPECT_FALSE(probe.exists("snippets.editor.notice"));
  change([](SnippetEditor& editor) {
    editor.over = true;
    editor.notice = "Snippets hold up to 2,000 characters.";
  });
  EXPECT_EQ(counter().front()->node.modifiers.foreground, std::optional<Views::Foreground>(Tokens::Colours::red));
  EXPECT_EQ(probe.text("snippets.editor.notice"), "Snippets hold up to 2,000 characters.");
  EXPECT_TRUE(probe.type("snippets.editor.text", "Best wishes, Ada!")) << "an over count still takes text";
}

TEST_F(SnippetEditors, DeleteStandsFirstAndEachButtonTakesItsLookAndKeys) {
  auto& probe = edit(snippetEditor());
  EXPECT_EQ(buttonRow(),
            (std::vector<std::string>{"snippets.editor.delete", "snippets.editor.save", "snippets.editor.cancel"}));
  const auto& remove = probe.find("snippets.editor.delete");
  EXPECT_EQ(remove.node.modifiers.buttonRole, Views::ButtonRole::destructive);
  EXPECT_EQ(probe.find("snippets.editor.save").node.modifiers.buttonStyle, Views::ButtonStyleKind::borderedProminent);
  EXPECT_EQ(probe.find("snippets.editor.save").node.modifiers.keyboardShortcut, std::nullopt) << "no button on Return";
  EXPECT_EQ(probe.find("snippets.editor.cancel").node.modifiers.buttonStyle, Views::ButtonStyleKind::bordered);
  ASSERT_TRUE(probe.focus("snippets.editor.trigger"));
  EXPECT_FALSE(probe.key({"return"}));
  EXPECT_TRUE(probe.key({"escape"}));
  EXPECT_EQ(sent(), std::vector<S>{{S::cancel{}}});

  struct Case {
    const char* name;
    ControlRole role;
    bool escape;
  };
  for (const auto& c : std::vector<Case>{{"quiet keep editing", quietRole(), true},
                                         {"secondary keep editing", secondaryRole(), true},
                                         {"primary keep editing", primaryRole(), false}}) {
    SCOPED_TRACE(c.name);
    auto editor = snippetEditor();
    editor.controls = {snippetControl("snippets.editor.keepEditing", "Keep editing", {S::keepEditing{}}, c.role)};
    auto& shown = edit(editor);
    const auto& button = shown.find("snippets.editor.keepEditing");
    EXPECT_EQ(button.node.modifiers.buttonStyle,
              c.escape ? Views::ButtonStyleKind::bordered : Views::ButtonStyleKind::borderedProminent);
    EXPECT_EQ(shown.key({"escape"}), c.escape);
  }
}

TEST_F(SnippetEditors, ABusySaveShowsASpinnerAndStaysClickableAndNoControlsLeaveAnEmptyRow) {
  auto editor = snippetEditor();
  editor.controls = {saveSnippet(true)};
  auto& probe = edit(editor);
  const auto& save = probe.find("snippets.editor.save");
  const auto label = save.children.at(0);
  ASSERT_EQ(label.children.size(), 2U);
  EXPECT_EQ(label.children.at(0).node.kind, NodeKind::spinner);
  EXPECT_EQ(runsText(label.children.at(1)), "Save");
  EXPECT_TRUE(probe.press("snippets.editor.save"));
  EXPECT_EQ(sent(), std::vector<S>{{S::save{}}});

  editor.controls.clear();
  edit(editor);
  EXPECT_TRUE(buttonRow().empty());
  const auto rows = findAll(window_->root(), [](const Views::Element& e) {
    return e.node.kind == NodeKind::hstack &&
           e.node.modifiers.padding == std::optional<Views::EdgeInsets>(Views::EdgeInsets{14, 0, 0, 0});
  });
  ASSERT_EQ(rows.size(), 1U) << "the row keeps its spacing above";
  EXPECT_EQ(rows.front()->children.size(), 1U) << "only its spacer";
}

}  // namespace
}  // namespace VelunorPresentation::snippets_pane_test

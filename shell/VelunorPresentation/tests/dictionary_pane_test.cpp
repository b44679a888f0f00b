#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/dictionary_views.hpp"
#include "content_panes.hpp"
#include "kit_probe.hpp"
#include "library_panes.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::dictionary_pane_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;
using D = DictionaryIntent;

std::size_t spinners(const Views::Element& root) {
  return findAll(root, [](const Views::Element& e) { return e.node.kind == NodeKind::spinner; }).size();
}

class DictionaryPanes : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(DictionaryState state) {
    held_ = std::make_unique<HeldStore<DictionaryState, DictionaryIntent>>(queue_, std::move(state));
    return open([this] { return DictionaryPane{held_->store, queue_, &announcer_}.body(); });
  }
  void publish(DictionaryState state) {
    held_->publish(std::move(state));
    probe_->settle();
  }
  std::vector<DictionaryIntent> sent() const { return held_->sent(); }

  const Views::Element& dialog() const { return window_->root(); }
  const Views::Element& sheet() const { return dialog().children.at(0); }
  const Views::Element& column() const { return sheet().children.at(0); }
  const Views::Element& shown() const { return column().children.at(2); }
  // The scroll area of a rows body.
  const Views::Element& scroll() const { return shown().children.at(0); }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::unique_ptr<HeldStore<DictionaryState, DictionaryIntent>> held_;
};

// A state whose foot would have everything to show.
DictionaryState withFoot(DictionaryState state) {
  state.notices = {"Velunor couldn't save “Kubernets”."};
  state.refreshing = true;
  state.controls = {wordControl("dictionary.tryAgain", "Try again", {D::tryAgain{}})};
  return state;
}

TEST_F(DictionaryPanes, TheTopBarCarriesTheSearchFieldAndTheAddButtonWhichSendTheirIntents) {
  auto& probe = show(wordsState());
  const auto top = identifiers(column().children.at(0));
  EXPECT_EQ(top, (std::vector<std::string>{"dictionary.search", "dictionary.add"}));
  EXPECT_EQ(drawnTexts(column().children.at(0)).front(), "Dictionary");
  EXPECT_EQ(probe.find("dictionary.search").node.prompt, "Search words");
  ASSERT_TRUE(probe.focus("dictionary.search"));
  for (const char* typed : {"k", "ku", "kub", ""}) EXPECT_TRUE(probe.type("dictionary.search", typed));
  EXPECT_TRUE(probe.press("dictionary.add"));
  EXPECT_EQ(sent(), (std::vector<D>{{D::searchChanged{"k"}},
                                    {D::searchChanged{"ku"}},
                                    {D::searchChanged{"kub"}},
                                    {D::searchChanged{""}},
                                    {D::add{}}}));
}

TEST_F(DictionaryPanes, EachBodyShowsWhatItsCaseAllowsOfTheFoot) {
  struct Case {
    const char* name;
    DictionaryBody body;
    std::vector<std::string> ids;
    std::size_t spinners;
    bool notice;
  };
  const std::vector<Case> cases{
      {"reading: only the spinner", {DictionaryBody::reading{}}, {}, 1, false},
      {"message: the text and the buttons, no notices or spinner",
       {DictionaryBody::message{"Velunor couldn't read your dictionary."}},
       {"dictionary.tryAgain"},
       0,
       false},
      {"nothing: the text and the whole foot",
       {DictionaryBody::nothing{"No words yet."}},
       {"dictionary.tryAgain"},
       1,
       true},
      {"rows: the words and the whole foot",
       {DictionaryBody::rows{"Your words", {wordRow("w1", "Anneliese")}}},
       {"dictionary.edit.w1", "dictionary.delete.w1", "dictionary.tryAgain"},
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(withFoot(dictionaryState(c.body)));
    EXPECT_EQ(identifiers(shown()), c.ids);
    EXPECT_EQ(spinners(shown()), c.spinners);
    const auto drawn = drawnTexts(shown());
    EXPECT_EQ(std::ranges::count(drawn, "Velunor couldn't save “Kubernets”."), c.notice ? 1 : 0);
  }
  show(dictionaryState({DictionaryBody::reading{}}));
  EXPECT_EQ(shown().node.kind, NodeKind::spinner);
  EXPECT_EQ(tree(shown()).front().label, "Reading your dictionary");
}

TEST_F(DictionaryPanes, TheFootIsOneContainerWithSmallButtonsAndIsThereEvenEmpty) {
  auto& probe = show(withFoot(wordsState()));
  const auto& stack = scroll().children.at(0);
  const auto& foot = stack.children.at(2);
  EXPECT_EQ(foot.node.modifiers.accessibilityChildren, Views::AccessibilityChildren::contain);
  EXPECT_EQ(foot.node.alignment, Views::Alignment::leading);
  EXPECT_EQ(probe.find("dictionary.tryAgain").environment.controlSize, Views::ControlSize::small);
  EXPECT_TRUE(probe.press("dictionary.tryAgain"));
  EXPECT_EQ(sent(), std::vector<D>{{D::tryAgain{}}});

  show(dictionaryState({DictionaryBody::nothing{"No words yet."}}));
  const auto& empty = shown().children.at(1);
  EXPECT_EQ(empty.node.kind, NodeKind::vstack);
  EXPECT_TRUE(empty.children.empty());
  EXPECT_EQ(empty.node.alignment, Views::Alignment::center);
}

TEST_F(DictionaryPanes, ADeletingRowShowsASpinnerForItsDeleteAndKeepsItsEditButtonAsTheCoreSays) {
  for (const bool editable : {true, false}) {
    SCOPED_TRACE(editable ? "edit enabled" : "edit disabled");
    auto row = wordRow("w2", "Kubernetes", true);
    row.edit.enabled = editable;
    auto& probe = show(wordsState({wordRow("w1", "Anneliese"), row}));
    EXPECT_FALSE(probe.exists("dictionary.delete.w2"));
    EXPECT_TRUE(probe.exists("dictionary.delete.w1"));
    EXPECT_EQ(probe.find("dictionary.edit.w2").environment.enabled, editable);
    const auto deleting = findAll(shown(), [](const Views::Element& e) {
      return e.node.kind == NodeKind::spinner &&
             e.node.modifiers.accessibilityLabel == std::optional<std::string>("Delete this word");
    });
    EXPECT_EQ(deleting.size(), 1U);
    EXPECT_EQ(probe.press("dictionary.edit.w2"), editable);
    EXPECT_TRUE(probe.press("dictionary.delete.w1"));
    std::vector<D> expected;
    if (editable) expected.push_back({D::edit{"w2"}});
    expected.push_back({D::delete_{"w1"}});
    EXPECT_EQ(sent(), expected);
  }
}

TEST_F(DictionaryPanes, WordsHaveARuleBetweenRowsOnly) {
  show(wordsState());
  const auto& list = scroll().children.at(0).children.at(1);
  ASSERT_EQ(list.children.size(), 5U);
  for (std::size_t at = 1; at < list.children.size(); at += 2) {
    EXPECT_TRUE(list.children[at].node.modifiers.accessibilityHidden);
    EXPECT_EQ(list.children[at].node.modifiers.frame->height, 1);
  }
  EXPECT_EQ(list.node.modifiers.clipShape, Views::roundedRectangle(9, Views::CornerStyle::continuous));
}

TEST_F(DictionaryPanes, TheAreaScrollsOnlyWhenAddedTurnsToARowItHas) {
  auto first = wordsState();
  first.added = "w2";
  show(first);
  struct Step {
    const char* name;
    std::optional<std::string> added;
    std::optional<std::string> target;
  };
  const std::vector<Step> steps{
      {"the value shown first does not scroll", "w2", std::nullopt},
      {"a change to a row's id scrolls to it", "w3", "w3"},
      {"an id no row has scrolls nowhere", "w9", "w3"},
      {"a change to none does nothing", std::nullopt, "w3"},
      {"the first id again scrolls back", "w1", "w1"},
  };
  int round = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    auto state = first;
    state.added = step.added;
    state.subtitle = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(scroll().node.kind, NodeKind::scroll);
    EXPECT_EQ(scroll().node.scrollTarget, step.target);
  }
}

TEST_F(DictionaryPanes, AnnouncementsFollowChangesToAPresentTextOnly) {
  auto first = wordsState();
  first.announcement = "Kubernetes added";
  show(first);
  EXPECT_TRUE(announcer_.announcements().empty()) << "the text first shown is not spoken";
  int round = 0;
  for (const auto& step : announcementSteps("Kubernetes added", "Kubernetes deleted")) {
    SCOPED_TRACE(step.name);
    announcer_.clear();
    auto state = first;
    state.announcement = step.announcement;
    state.subtitle = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(announcer_.announcements(), step.spoken);
  }
}

TEST_F(DictionaryPanes, ThePlatformClosingTheSheetBacksOutOnlyWhileTheDrawnStateHasOne) {
  auto state = wordsState();
  state.sheet = wordSheet();
  auto& probe = show(state);
  ASSERT_TRUE(probe.exists("dictionary.sheet.spelling"));
  EXPECT_FALSE(probe.press("dictionary.add")) << "the sheet takes all input";
  EXPECT_TRUE(probe.dismiss());
  EXPECT_EQ(sent(), std::vector<D>{{D::cancel{}}});

  // The core closing the sheet closes it without a word.
  publish(wordsState());
  EXPECT_FALSE(probe.exists("dictionary.sheet.spelling"));
  EXPECT_FALSE(probe.dismiss());
  EXPECT_EQ(sent().size(), 1U);
}

TEST_F(DictionaryPanes, TheSheetHostShowsNothingOnceTheStateHasNoSheet) {
  auto state = wordsState();
  held_ = std::make_unique<HeldStore<DictionaryState, DictionaryIntent>>(queue_, state);
  open([this] { return DictionarySheetHost{held_->store, queue_}.body(); });
  EXPECT_EQ(window_->root().node.kind, NodeKind::vstack);
  EXPECT_TRUE(window_->root().children.empty());
  state.sheet = wordSheet();
  publish(state);
  EXPECT_EQ(window_->root().node.modifiers.frame->width, 380);
  EXPECT_EQ(window_->root().node.modifiers.preferredColorScheme, Views::ColorScheme::light);
}

TEST_F(DictionaryPanes, TheSpellingFieldKeepsWhatWasTypedUntilTheSheetChangesOrItsFieldIsDisabled) {
  auto state = wordsState();
  state.sheet = wordSheet(1, "Kube");
  auto& probe = show(state);
  ASSERT_TRUE(probe.focus("dictionary.sheet.spelling"));
  EXPECT_TRUE(probe.type("dictionary.sheet.spelling", "Kubernetes"));
  EXPECT_EQ(sent(), std::vector<D>{{D::editorTextChanged{"Kubernetes"}}});
  struct Step {
    const char* name;
    DictionarySheet sheet;
    std::string shown;
  };
  auto lagging = wordSheet(1, "Kuber");
  lagging.notice = "Checking the spelling…";
  auto disabled = wordSheet(1, "Kuber");
  disabled.fieldEnabled = false;
  const std::vector<Step> steps{
      {"a lagging state leaves the typed text", lagging, "Kubernetes"},
      {"disabling the field drops it", disabled, "Kuber"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    state.sheet = step.sheet;
    publish(state);
    EXPECT_EQ(probe.text("dictionary.sheet.spelling"), step.shown);
  }
  // A new sheet starts afresh with its own text, whatever was typed before.
  state.sheet = wordSheet(1, "Kube");
  publish(state);
  ASSERT_TRUE(probe.focus("dictionary.sheet.spelling"));
  EXPECT_TRUE(probe.type("dictionary.sheet.spelling", "Kubectl"));
  state.sheet = wordSheet(2, "Anneliese");
  publish(state);
  EXPECT_EQ(probe.text("dictionary.sheet.spelling"), "Anneliese");
}

TEST_F(DictionaryPanes, TheSheetShowsItsNoticeOnlyWhenThereIsOne) {
  for (const bool notice : {false, true}) {
    SCOPED_TRACE(notice ? "a notice" : "no notice");
    auto state = wordsState();
    state.sheet = wordSheet();
    if (notice) state.sheet->notice = "That word is already in your dictionary.";
    auto& probe = show(state);
    EXPECT_EQ(probe.exists("dictionary.sheet.notice"), notice);
    if (notice) {
      EXPECT_EQ(probe.text("dictionary.sheet.notice"), "That word is already in your dictionary.");
    }
  }
}

TEST_F(DictionaryPanes, ReturnPressesAnEnabledPrimaryAndEscapeTheButtonThatBacksOutWhateverItsRole) {
  struct Case {
    const char* name;
    std::vector<DictionaryControl> controls;
    std::vector<D> onReturn;
    std::vector<D> onEscape;
  };
  const auto keep = wordControl("dictionary.sheet.keep", "Keep", {D::keep{}}, secondaryRole());
  const auto close = wordControl("dictionary.sheet.close", "Close", {D::close{}}, quietRole());
  const auto save = wordControl("dictionary.sheet.save", "Add", {D::save{}}, primaryRole());
  auto disabledSave = save;
  disabledSave.enabled = false;
  const std::vector<Case> cases{
      {"an enabled primary and a secondary keep", {keep, save}, {{D::save{}}}, {{D::keep{}}}},
      {"a disabled primary", {keep, disabledSave}, {}, {{D::keep{}}}},
      {"no primary, no cancel-class intent", {close}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = wordsState();
    state.sheet = wordSheet();
    state.sheet->controls = c.controls;
    auto& probe = show(state);
    ASSERT_TRUE(probe.focus("dictionary.sheet.spelling"));
    probe.key({"return"});
    EXPECT_EQ(sent(), c.onReturn);
    probe.key({"escape"});
    auto both = c.onReturn;
    both.insert(both.end(), c.onEscape.begin(), c.onEscape.end());
    EXPECT_EQ(sent(), both);
  }
}

TEST_F(DictionaryPanes, TheDeleteQuestionIsAskedByTheStoreAndItsButtonsTakeTheirRoles) {
  auto state = wordsState();
  state.confirmation = deleteQuestion();
  state.confirmation->controls[0].enabled = false;
  auto& probe = show(state);
  EXPECT_FALSE(dialog().node.presented) << "not asking: no dialog";

  state.asking = true;
  publish(state);
  ASSERT_TRUE(dialog().node.presented);
  EXPECT_EQ(dialog().node.prompt, "Delete “Kubernetes”?");
  EXPECT_EQ(dialog().node.message, "Velunor will stop spelling it this way.");
  const auto& actions = dialog().node.dialogActions;
  ASSERT_EQ(actions.size(), 2U);
  EXPECT_EQ(actions[0].role, Views::ButtonRole::destructive);
  EXPECT_EQ(actions[1].role, Views::ButtonRole::cancel) << "keep backs out";
  EXPECT_EQ(actions[0].label, "Delete");
  EXPECT_FALSE(probe.press("dictionary.confirm.delete")) << "disabled as its control";
  EXPECT_TRUE(probe.press("dictionary.confirm.keep"));
  EXPECT_EQ(sent(), std::vector<D>{{D::keep{}}});

  // The platform closes the dialog; the pane answers after that event.
  ASSERT_TRUE(window_->dismiss());
  EXPECT_EQ(sent().size(), 1U) << "not inside the closing event";
  probe.settle();
  EXPECT_EQ(sent(), (std::vector<D>{{D::keep{}}, {D::confirmationDismissed{}}}));

  // Asking without a question: an empty title and no buttons.
  auto bare = wordsState();
  bare.asking = true;
  show(bare);
  EXPECT_TRUE(dialog().node.presented);
  EXPECT_EQ(dialog().node.prompt, "");
  EXPECT_TRUE(dialog().node.dialogActions.empty());
}

}  // namespace
}  // namespace VelunorPresentation::dictionary_pane_test

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/library_kit.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_probe.hpp"
#include "library_panes.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::library_kit_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

TEST(LibraryIntents, OnlyTheIntentsThatBackOutOfAQuestionCancel) {
  using D = DictionaryIntent;
  const std::vector<std::pair<D, bool>> dictionary{
      {{D::tryAgain{}}, false},
      {{D::signIn{}}, false},
      {{D::add{}}, false},
      {{D::edit{"w1"}}, false},
      {{D::delete_{"w1"}}, false},
      {{D::save{}}, false},
      {{D::cancel{}}, true},
      {{D::close{}}, false},
      {{D::checkAgain{}}, false},
      {{D::confirmDelete{}}, false},
      {{D::keep{}}, true},
      {{D::deleteAgain{}}, false},
      {{D::manageAccount{}}, false},
      {{D::appeared{}}, false},
      {{D::counted{}}, false},
      {{D::windowClosed{}}, false},
      {{D::searchChanged{""}}, false},
      {{D::editorTextChanged{"x"}}, false},
      {{D::confirmationDismissed{}}, false},
  };
  EXPECT_EQ(dictionary.size(), std::variant_size_v<decltype(D::value)>) << "every case is in the table";
  for (const auto& [intent, cancels] : dictionary) {
    EXPECT_EQ(isCancel(intent), cancels) << "dictionary case " << intent.value.index();
  }
  using S = SnippetsIntent;
  const std::vector<std::pair<S, bool>> snippets{
      {{S::tryAgain{}}, false},
      {{S::signIn{}}, false},
      {{S::add{}}, false},
      {{S::edit{"s1"}}, false},
      {{S::delete_{"s1"}}, false},
      {{S::save{}}, false},
      {{S::cancel{}}, true},
      {{S::close{}}, false},
      {{S::checkAgain{}}, false},
      {{S::confirmDelete{}}, false},
      {{S::keep{}}, true},
      {{S::deleteAgain{}}, false},
      {{S::manageAccount{}}, false},
      {{S::discard{}}, false},
      {{S::keepEditing{}}, true},
      {{S::appeared{}}, false},
      {{S::counted{}}, false},
      {{S::windowClosed{}}, false},
      {{S::searchChanged{""}}, false},
      {{S::triggerChanged{"x"}}, false},
      {{S::expansionChanged{"x"}}, false},
      {{S::confirmationDismissed{}}, false},
  };
  EXPECT_EQ(snippets.size(), std::variant_size_v<decltype(S::value)>) << "every case is in the table";
  for (const auto& [intent, cancels] : snippets) {
    EXPECT_EQ(isCancel(intent), cancels) << "snippets case " << intent.value.index();
  }
}

TEST(LibraryControls, ARecordBecomesASetupControlFieldForFieldInOrder) {
  const std::vector<SnippetsControl> records{
      snippetControl("snippets.sort.recent", "Recent", {SnippetsIntent::checkAgain{}},
                     ControlRole{ControlRole::choice{true}}, false, true),
      snippetControl("snippets.tryAgain", "Try again", {SnippetsIntent::tryAgain{}}, quietRole())};
  const auto controls = setupControls(records);
  ASSERT_EQ(controls.size(), 2U);
  EXPECT_EQ(controls[0], (SetupControl<SnippetsIntent>{"snippets.sort.recent",
                                                       "Recent",
                                                       SetupControlRole{SetupControlRole::choice{true}},
                                                       {SnippetsIntent::checkAgain{}},
                                                       false,
                                                       true}));
  EXPECT_EQ(controls[1].role, SetupControlRole{SetupControlRole::quiet{}});
  const auto word = setupControl(wordControl("dictionary.add", "Add word", {DictionaryIntent::add{}}, primaryRole()));
  EXPECT_EQ(word.role, SetupControlRole{SetupControlRole::primary{}});
  EXPECT_EQ(word.intent, DictionaryIntent{DictionaryIntent::add{}});
}

class LibraryKit : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& openSearch(bool enabled) {
    enabled_.set(enabled);
    return open([this] {
      return SearchField{"Search words", text_.get(), enabled_.get(), "library.search",
                         [this](const std::string& text) { sent_.push_back(text); }}
          .body();
    });
  }

  Views::Observable<std::string> text_{std::string("kub")};
  Views::Observable<bool> enabled_{true};
  std::vector<std::string> sent_;
};

TEST_F(LibraryKit, TheSearchFieldIsDimmedAndDeafWhileDisabledAndForgetsWhatWasTyped) {
  auto& probe = openSearch(true);
  const auto& row = window_->root();
  EXPECT_EQ(row.node.modifiers.opacity, 1);
  EXPECT_EQ(row.node.modifiers.frame->width, 150);
  EXPECT_EQ(identifiers(row), std::vector<std::string>{"library.search"}) << "the glass is hidden";
  ASSERT_TRUE(probe.focus("library.search"));
  EXPECT_TRUE(probe.type("library.search", "kube"));
  EXPECT_EQ(sent_, std::vector<std::string>{"kube"});

  enabled_.set(false);
  probe.settle();
  EXPECT_EQ(window_->root().node.modifiers.opacity, 0.45);
  EXPECT_FALSE(probe.find("library.search").environment.enabled);
  EXPECT_EQ(probe.text("library.search"), "kub") << "the typed text is dropped";
  EXPECT_FALSE(probe.type("library.search", "kubernetes"));
  EXPECT_EQ(sent_.size(), 1U);
}

TEST_F(LibraryKit, TheAddButtonIsProminentSmallAndShowsNoSpinnerEvenWhenBusy) {
  std::vector<DictionaryIntent> sent;
  auto control =
      setupControl(wordControl("dictionary.add", "Add word", {DictionaryIntent::add{}}, quietRole(), true, true));
  auto& probe = open([&] {
    return AddButton<DictionaryIntent>{control, [&](const DictionaryIntent& intent) { sent.push_back(intent); }}.body();
  });
  const auto& button = probe.find("dictionary.add");
  EXPECT_EQ(button.node.modifiers.buttonStyle, Views::ButtonStyleKind::borderedProminent) << "whatever its role";
  EXPECT_EQ(button.node.modifiers.tint, SetupStyle::ink);
  EXPECT_EQ(button.environment.controlSize, Views::ControlSize::small);
  EXPECT_TRUE(findAll(button, [](const Views::Element& e) { return e.node.kind == NodeKind::spinner; }).empty());
  EXPECT_EQ(
      findAll(button, [](const Views::Element& e) { return e.node.kind == NodeKind::image && e.node.symbol == "plus"; })
          .size(),
      1U);
  EXPECT_TRUE(probe.press("dictionary.add"));
  EXPECT_EQ(sent, std::vector<DictionaryIntent>{{DictionaryIntent::add{}}});

  control.isEnabled = false;
  open([&] {
    return AddButton<DictionaryIntent>{control, [&](const DictionaryIntent& intent) { sent.push_back(intent); }}.body();
  });
  EXPECT_FALSE(probe_->press("dictionary.add"));
  EXPECT_EQ(sent.size(), 1U);
}

}  // namespace
}  // namespace VelunorPresentation::library_kit_test

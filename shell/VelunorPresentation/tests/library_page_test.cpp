#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/dictionary_views.hpp"
#include "VelunorPresentation/snippets_views.hpp"
#include "content_panes.hpp"
#include "library_panes.hpp"
#include "page_fixture.hpp"

namespace VelunorPresentation::library_page_test {
namespace {

using namespace Testing;

// The dictionary and snippets panes' pages in the 820 by 500 window less
// its sidebar, each written where the browser run of the view layer loads
// it and checked here by a strict parse.
class PageLibrary : public ::testing::Test, protected PageFixture {
 protected:
  void dictionary(const std::string& state, DictionaryState shown, const std::vector<std::string>& texts) {
    dictionary_ = std::make_unique<HeldStore<DictionaryState, DictionaryIntent>>(queue_, std::move(shown));
    writeChecked(
        "main-dictionary", state,
        [this] {
          return DictionaryPane{dictionary_->store, queue_, nullptr}.body().frame(619, 500);
        },
        {619, 500}, texts);
  }
  void snippets(const std::string& state, SnippetsState shown, const std::vector<std::string>& texts) {
    snippets_ = std::make_unique<HeldStore<SnippetsState, SnippetsIntent>>(queue_, std::move(shown));
    writeChecked(
        "main-snippets", state,
        [this] {
          return SnippetsPane{snippets_->store, queue_, nullptr}.body().frame(619, 500);
        },
        {619, 500}, texts);
  }

  std::unique_ptr<HeldStore<DictionaryState, DictionaryIntent>> dictionary_;
  std::unique_ptr<HeldStore<SnippetsState, SnippetsIntent>> snippets_;
};

TEST_F(PageLibrary, DictionaryReading) {
  auto state = dictionaryState({DictionaryBody::reading{}});
  state.searchEnabled = false;
  dictionary("reading", state, {"Dictionary", "Add word"});
}

TEST_F(PageLibrary, DictionaryMessage) {
  auto state = dictionaryState({DictionaryBody::message{"Velunor couldn't read your dictionary."}});
  state.controls = {wordControl("dictionary.tryAgain", "Try again", {DictionaryIntent::tryAgain{}}, primaryRole())};
  dictionary("message", state, {"Velunor couldn't read your dictionary.", "Try again"});
}

TEST_F(PageLibrary, DictionaryNothing) {
  dictionary("nothing",
             dictionaryState({DictionaryBody::nothing{"No words yet. Add one to teach Velunor its spelling."}}),
             {"No words yet. Add one to teach Velunor its spelling."});
}

TEST_F(PageLibrary, DictionaryRowsWithNoticesRefreshing) {
  auto rows = threeWords();
  rows[1].deleting = true;
  auto state = wordsState(rows);
  state.searchText = "e";
  state.notices = {"Velunor couldn't delete “Kubernetes”.", "Showing the words saved on this Mac."};
  state.controls = {wordControl("dictionary.deleteAgain", "Try again", {DictionaryIntent::deleteAgain{}})};
  state.refreshing = true;
  dictionary("rows-notices-refreshing", state,
             {"Your words", "Anneliese", "Velunor couldn't delete “Kubernetes”.", "Try again"});
  // The header's add button at the pane's trailing margin, each row's last
  // button 14 points inside the card's edge, the Edit buttons before them
  // in a column.
  using VelunorPlatform::Views::Testing::Edge;
  using Rule = VelunorPlatform::Views::Testing::FrameRule;
  expectFrames({{"dictionary.add", Edge::maxX, Rule::Against::window, Edge::maxX, -22},
                {"dictionary.delete.*", Edge::maxX, Rule::Against::window, Edge::maxX, -20 - 14},
                {"dictionary.edit.w3", Edge::maxX, Rule::Against::node, Edge::maxX, 0, "dictionary.edit.w1"},
                {"dictionary.search", Edge::maxX, Rule::Against::node, Edge::minX, -8 - 8, "dictionary.add"}});
}

TEST_F(PageLibrary, DictionaryWordSheetWithNotice) {
  auto state = wordsState();
  state.sheet = wordSheet(1, "Kubernets");
  state.sheet->notice = "Check the spelling: this word looks like “Kubernetes”.";
  dictionary(
      "word-sheet", state,
      {"Add a word", "Velunor will spell it this way.", "Check the spelling: this word looks like “Kubernetes”."});
}

TEST_F(PageLibrary, DictionaryDeleteConfirmation) {
  auto state = wordsState();
  state.confirmation = deleteQuestion();
  state.asking = true;
  dictionary("delete-confirmation", state, {"Delete “Kubernetes”?", "Velunor will stop spelling it this way.", "Keep"});
}

TEST_F(PageLibrary, SnippetsRowsOneSelected) {
  auto state = snippetRowsState();
  state.selected = "s2";
  state.placeholder = "Choose a snippet to edit it, or add a new one.";
  snippets("rows-selected", state, {"Your snippets", "sign off", "Best wishes, Ada"});
}

TEST_F(PageLibrary, SnippetsEditorOverWithNotice) {
  auto state = snippetRowsState();
  state.selected = "s2";
  state.editor = snippetEditor(1, "sign off", "Best wishes, Ada. Sent from the train, so forgive the brevity.");
  state.editor->count = "2,040 / 2,000";
  state.editor->over = true;
  state.editor->notice = "Snippets hold up to 2,000 characters.";
  snippets("editor-over", state, {"Edit snippet", "2,040 / 2,000", "Snippets hold up to 2,000 characters.", "Save"});
}

TEST_F(PageLibrary, SnippetsPlaceholder) {
  auto state = snippetRowsState();
  state.placeholder = "Choose a snippet to edit it, or add a new one.";
  snippets("placeholder", state, {"Choose a snippet to edit it, or add a new one."});
}

TEST_F(PageLibrary, SnippetsListAlone) {
  snippets("list-alone", snippetsState({SnippetsBody::nothing{"No snippets yet.", "Add one for text you type often."}}),
           {"No snippets yet.", "Add one for text you type often."});
}

TEST_F(PageLibrary, SnippetsDiscardConfirmation) {
  auto state = snippetRowsState();
  state.editor = snippetEditor();
  state.confirmation = discardQuestion();
  state.asking = true;
  snippets("discard-confirmation", state, {"Discard your changes?", "Discard", "Keep editing"});
}

}  // namespace
}  // namespace VelunorPresentation::library_page_test

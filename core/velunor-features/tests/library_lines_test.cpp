// The snapshot lines of the dictionary and snippets states: the forms they
// share, what each escapes, and the lines only the snippets pane has.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/features/testing/dictionary/dictionary_lines.hpp"
#include "velunor/features/testing/snippets/snippets_lines.hpp"

namespace velunor::features::generated::library_lines_test {

using Lines = std::vector<std::string>;

template <class Control, class Intent>
Control control(std::string id, std::string title, Intent intent, bool enabled = true, bool busy = false) {
  return Control{std::move(id),     std::move(title), ControlRole{ControlRole::primary{}},
                 std::move(intent), enabled,          busy};
}

DictionaryControl dictionary_control(std::string id, std::string title, bool enabled = true, bool busy = false) {
  return control<DictionaryControl>(std::move(id), std::move(title), DictionaryIntent{DictionaryIntent::add{}}, enabled,
                                    busy);
}

SnippetsControl snippets_control(std::string id, std::string title, bool enabled = true, bool busy = false) {
  return control<SnippetsControl>(std::move(id), std::move(title), SnippetsIntent{SnippetsIntent::add{}}, enabled,
                                  busy);
}

DictionaryState reading_dictionary() {
  DictionaryState state;
  state.heading = "Dictionary";
  state.search_placeholder = "Find a word";
  state.search_text = "";
  state.search_enabled = false;
  state.add = dictionary_control("dictionary.add", "Add a word");
  state.body = {DictionaryBody::reading{}};
  state.reading_label = "Reading your dictionary";
  return state;
}

TEST(DictionaryLines, TheReadingStateHasFourLinesAndFiveWhileRefreshing) {
  auto state = reading_dictionary();
  const Lines reading{"# Dictionary", R"(search "Find a word" = "" (disabled))", "[x] Add a word (dictionary.add)",
                      R"(spinner "Reading your dictionary")"};
  EXPECT_EQ(visible_lines(state), reading);
  state.refreshing = true;
  Lines refreshing = reading;
  refreshing.push_back(R"(spinner "Reading your dictionary")");
  EXPECT_EQ(visible_lines(state), refreshing);
  state.refreshing = false;
  state.add = dictionary_control("dictionary.add", "Add a word", false, true);
  EXPECT_EQ(visible_lines(state)[2], "[ ] Add a word (busy) (dictionary.add)");
}

DictionaryRow dictionary_row(std::string id, std::string phrase, bool deleting) {
  return DictionaryRow{id,
                       phrase,
                       dictionary_control("dictionary.edit." + id, "Edit"),
                       dictionary_control("dictionary.delete." + id, "Delete", !deleting),
                       "Edit " + phrase,
                       "Delete " + phrase,
                       deleting};
}

TEST(DictionaryLines, WriteEveryPartInScreenOrderAndEscapeOnlyTheSheetsText) {
  DictionaryState state = reading_dictionary();
  state.subtitle = "2 words";
  state.badge = "2";
  state.search_text = "a\nb";
  state.search_enabled = true;
  state.body = {
      DictionaryBody::rows{"Your words", {dictionary_row("1", "Dr Lee", false), dictionary_row("2", "Kim", true)}}};
  state.notices = {"Velunor's service didn't answer"};
  state.controls = {dictionary_control("dictionary.retry", "Try again")};
  state.sheet = DictionarySheet{7,
                                "Add a word",
                                "Velunor will spell it\nthis way.",
                                "Spelling",
                                "Ana\n\u200B",
                                false,
                                "That word is already in your dictionary",
                                {dictionary_control("dictionary.sheet.cancel", "Cancel"),
                                 dictionary_control("dictionary.sheet.save", "Add", false, true)}};
  state.confirmation =
      DictionaryConfirmation{"Delete Kim?", "", {dictionary_control("dictionary.confirm.delete", "Delete", true)}};
  state.asking = true;
  state.added = "1";
  state.announcement = "Added";
  EXPECT_EQ(
      visible_lines(state),
      (Lines{"# Dictionary", "subtitle 2 words", "badge 2", "search \"Find a word\" = \"a\nb\"",
             "[x] Add a word (dictionary.add)", "## Your words",
             R"(row Dr Lee | [x] Edit | [x] trash | "Edit Dr Lee" "Delete Dr Lee")",
             R"(row Kim | [x] Edit | (deleting) | "Edit Kim" "Delete Kim")", "notice Velunor's service didn't answer",
             "[x] Try again (dictionary.retry)", "sheet Add a word", "sheet.sentence Velunor will spell it\nthis way.",
             R"(sheet.field Spelling = "Ana\u{000A}\u{200B}" (disabled))",
             "sheet.notice That word is already in your dictionary", "sheet.[x] Cancel (dictionary.sheet.cancel)",
             "sheet.[ ] Add (busy) (dictionary.sheet.save)", "dialog Delete Kim?", "dialog.message ",
             "dialog.[x] Delete (dictionary.confirm.delete)"}));
  state.body = {DictionaryBody::message{"Velunor's service didn't answer"}};
  state.sheet.reset();
  state.confirmation.reset();
  EXPECT_EQ(visible_lines(state)[5], "message Velunor's service didn't answer");
  state.body = {DictionaryBody::nothing{"No words match"}};
  EXPECT_EQ(visible_lines(state)[5], "none No words match");
}

SnippetsState snippets_state() {
  SnippetsState state;
  state.heading = "Snippets";
  state.intro = "Say a short phrase, get a long one.";
  state.search_placeholder = "Find a snippet";
  state.search_text = "my\naddr";
  state.search_enabled = true;
  state.add = snippets_control("snippets.add", "New snippet");
  state.reading_label = "Reading your snippets";
  return state;
}

SnippetRow snippet_row(std::string id, std::string trigger, std::string preview, bool deleting) {
  return SnippetRow{id,
                    trigger,
                    preview,
                    snippets_control("snippets.edit." + id, "Edit", !deleting),
                    snippets_control("snippets.delete." + id, "Delete", !deleting),
                    "Edit " + trigger,
                    "Delete " + trigger,
                    deleting};
}

TEST(SnippetsLines, WriteTheDictionarysFormsWithTheSnippetsOwnLines) {
  SnippetsState state = snippets_state();
  state.body = {SnippetsBody::rows{
      "Your snippets",
      {snippet_row("1", "my address", "12 Harbour Road\nGalway", false),
       snippet_row("2", "my link", "https://cal", true), snippet_row("3", "sign off", "Kind regards", false)}}};
  state.selected = "1";
  state.added = "1";
  state.refreshing = true;
  state.placeholder = "Choose a snippet, or make a new one.";
  state.editor = SnippetEditor{4,
                               "Edit snippet",
                               "When you say",
                               "my\taddress",
                               "Say it as one phrase",
                               "Velunor types",
                               "12 Harbour Road\nGalway",
                               "22 / 4000",
                               true,
                               false,
                               "Velunor couldn't save that snippet",
                               {snippets_control("snippets.editor.save", "Save", false, true)},
                               true};
  state.confirmation = SnippetsConfirmation{
      SnippetsConfirmationKind::discard,
      "Discard your changes?",
      std::nullopt,
      {snippets_control("snippets.discard", "Discard"), snippets_control("snippets.keep", "Keep editing")}};
  EXPECT_EQ(visible_lines(state),
            (Lines{"# Snippets",
                   "intro Say a short phrase, get a long one.",
                   R"(search "Find a snippet" = "my\u{000A}addr")",
                   "[x] New snippet (snippets.add)",
                   "## Your snippets",
                   R"(row my address | 12 Harbour Road\u{000A}Galway | [x] Edit | [x] trash | "Edit my address" )"
                   R"("Delete my address" (selected) (added))",
                   R"(row my link | https://cal | [ ] Edit | (deleting) | "Edit my link" "Delete my link")",
                   R"(row sign off | Kind regards | [x] Edit | [x] trash | "Edit sign off" "Delete sign off")",
                   R"(spinner "Reading your snippets")",
                   "placeholder Choose a snippet, or make a new one.",
                   "editor Edit snippet (changed)",
                   R"(editor.field When you say = "my\u{0009}address" (disabled))",
                   "editor.note Say it as one phrase",
                   R"(editor.field Velunor types = "12 Harbour Road\u{000A}Galway" (disabled))",
                   "editor.count 22 / 4000 (over)",
                   "editor.notice Velunor couldn't save that snippet",
                   "editor.[ ] Save (busy) (snippets.editor.save)",
                   "dialog Discard your changes?",
                   "dialog.[x] Discard (snippets.discard)",
                   "dialog.[x] Keep editing (snippets.keep)"}));
}

TEST(SnippetsLines, TheEmptyListsDetailAndAConfirmationWithItsMessage) {
  SnippetsState state = snippets_state();
  state.search_text = "";
  state.search_enabled = false;
  state.body = {SnippetsBody::nothing{"No snippets yet", "Save text you use often."}};
  state.confirmation = SnippetsConfirmation{SnippetsConfirmationKind::delete_,
                                            "Delete “my link”?",
                                            "Saying it will no longer put in the saved text.",
                                            {snippets_control("snippets.confirm.delete", "Delete")}};
  EXPECT_EQ(
      visible_lines(state),
      (Lines{"# Snippets", "intro Say a short phrase, get a long one.", R"(search "Find a snippet" = "" (disabled))",
             "[x] New snippet (snippets.add)", "none No snippets yet", "none.detail Save text you use often.",
             "dialog Delete “my link”?", "dialog.message Saying it will no longer put in the saved text.",
             "dialog.[x] Delete (snippets.confirm.delete)"}));
  state.body = {SnippetsBody::reading{}};
  state.confirmation.reset();
  EXPECT_EQ(visible_lines(state).back(), R"(spinner "Reading your snippets")");
}

}  // namespace velunor::features::generated::library_lines_test

#pragma once

// The dictionary and snippets states as the core words them, for the
// panes' tests and pages.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/library_screens.hpp"

namespace VelunorPresentation::Testing {

using namespace VelunorCore;

inline ControlRole primaryRole() { return ControlRole{ControlRole::primary{}}; }
inline ControlRole secondaryRole() { return ControlRole{ControlRole::secondary{}}; }
inline ControlRole quietRole() { return ControlRole{ControlRole::quiet{}}; }

inline DictionaryControl wordControl(std::string id, std::string title, DictionaryIntent intent,
                                     ControlRole role = secondaryRole(), bool enabled = true, bool busy = false) {
  return DictionaryControl{std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy};
}

inline DictionaryRow wordRow(const std::string& id, std::string phrase, bool deleting = false) {
  return DictionaryRow{id,
                       std::move(phrase),
                       wordControl("dictionary.edit." + id, "Edit", {DictionaryIntent::edit{id}}),
                       wordControl("dictionary.delete." + id, "Delete", {DictionaryIntent::delete_{id}}),
                       "Edit this word",
                       "Delete this word",
                       deleting};
}

inline std::vector<DictionaryRow> threeWords() {
  return {wordRow("w1", "Anneliese"), wordRow("w2", "Kubernetes"), wordRow("w3", "Velunor")};
}

inline DictionaryState dictionaryState(DictionaryBody body) {
  DictionaryState state{};
  state.heading = "Dictionary";
  state.subtitle = "3 words";
  state.searchPlaceholder = "Search words";
  state.searchEnabled = true;
  state.add = wordControl("dictionary.add", "Add word", {DictionaryIntent::add{}}, primaryRole());
  state.body = std::move(body);
  state.readingLabel = "Reading your dictionary";
  return state;
}
inline DictionaryState wordsState(std::vector<DictionaryRow> rows = threeWords()) {
  return dictionaryState({DictionaryBody::rows{"Your words", std::move(rows)}});
}

inline DictionarySheet wordSheet(std::uint64_t id = 1, std::string text = {}) {
  return DictionarySheet{id,
                         "Add a word",
                         "Velunor will spell it this way.",
                         "Spelling",
                         std::move(text),
                         true,
                         std::nullopt,
                         {wordControl("dictionary.sheet.cancel", "Cancel", {DictionaryIntent::cancel{}}, quietRole()),
                          wordControl("dictionary.sheet.save", "Add", {DictionaryIntent::save{}}, primaryRole())}};
}

inline DictionaryConfirmation deleteQuestion() {
  return DictionaryConfirmation{
      "Delete “Kubernetes”?",
      "Velunor will stop spelling it this way.",
      {wordControl("dictionary.confirm.delete", "Delete", {DictionaryIntent::confirmDelete{}}),
       wordControl("dictionary.confirm.keep", "Keep", {DictionaryIntent::keep{}})}};
}

inline SnippetsControl snippetControl(std::string id, std::string title, SnippetsIntent intent,
                                      ControlRole role = secondaryRole(), bool enabled = true, bool busy = false) {
  return SnippetsControl{std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy};
}

inline SnippetRow snippetRow(const std::string& id, std::string trigger, std::string preview, bool deleting = false) {
  return SnippetRow{id,
                    std::move(trigger),
                    std::move(preview),
                    snippetControl("snippets.edit." + id, "Edit", {SnippetsIntent::edit{id}}),
                    snippetControl("snippets.delete." + id, "Delete", {SnippetsIntent::delete_{id}}),
                    "Edit this snippet",
                    "Delete this snippet",
                    deleting};
}

inline std::vector<SnippetRow> threeSnippets() {
  return {snippetRow("s1", "my address", "12 Harbour Lane, Bristol"), snippetRow("s2", "sign off", "Best wishes, Ada"),
          snippetRow("s3", "zoom link", "https://example.com/room/42")};
}

inline SnippetsState snippetsState(SnippetsBody body) {
  SnippetsState state{};
  state.heading = "Snippets";
  state.intro = "Say a trigger phrase and Velunor writes the whole text.";
  state.searchPlaceholder = "Search snippets";
  state.searchEnabled = true;
  state.add = snippetControl("snippets.add", "Add snippet", {SnippetsIntent::add{}}, primaryRole());
  state.body = std::move(body);
  state.readingLabel = "Reading your snippets";
  return state;
}
inline SnippetsState snippetRowsState(std::vector<SnippetRow> rows = threeSnippets()) {
  return snippetsState({SnippetsBody::rows{"Your snippets", std::move(rows)}});
}

inline SnippetsControl saveSnippet(bool busy = false) {
  return snippetControl("snippets.editor.save", "Save", {SnippetsIntent::save{}}, primaryRole(), true, busy);
}
inline SnippetsControl cancelSnippet() {
  return snippetControl("snippets.editor.cancel", "Cancel", {SnippetsIntent::cancel{}});
}
inline SnippetsControl deleteSnippet() {
  return snippetControl("snippets.editor.delete", "Delete", {SnippetsIntent::delete_{"s2"}});
}

inline SnippetEditor snippetEditor(std::uint64_t id = 1, std::string trigger = "sign off",
                                   std::string expansion = "Best wishes, Ada") {
  return SnippetEditor{id,
                       "Edit snippet",
                       "Trigger phrase",
                       std::move(trigger),
                       "Say this to insert the text.",
                       "Text",
                       std::move(expansion),
                       "16 / 2000",
                       false,
                       true,
                       std::nullopt,
                       {saveSnippet(), cancelSnippet(), deleteSnippet()},
                       false};
}

inline SnippetsConfirmation discardQuestion() {
  return SnippetsConfirmation{
      SnippetsConfirmationKind::discard,
      "Discard your changes?",
      "The snippet keeps its saved text.",
      {snippetControl("snippets.confirm.discard", "Discard", {SnippetsIntent::discard{}}),
       snippetControl("snippets.confirm.keepEditing", "Keep editing", {SnippetsIntent::keepEditing{}})}};
}

}  // namespace VelunorPresentation::Testing

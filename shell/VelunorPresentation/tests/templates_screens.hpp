#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/library_screens.hpp"
#include "library_panes.hpp"

// Templates screen records as the core sends them, for the templates
// pane's tests.
namespace VelunorPresentation::Testing {

inline TemplatesControl templatesControl(std::string id, std::string title, TemplatesIntent intent,
                                         ControlRole role = secondaryRole(), bool enabled = true, bool busy = false,
                                         std::optional<std::string> label = std::nullopt) {
  return TemplatesControl{std::move(id), std::move(title), std::move(role), std::move(intent), enabled,
                          busy,          std::move(label)};
}

inline TemplateRow templateRow(const std::string& id, std::string name) {
  return TemplateRow{id, std::move(name), "Used in Mail",
                     templatesControl("templates.edit." + id, "Edit", {TemplatesIntent::edit{id}}),
                     templatesControl("templates.delete." + id, "Delete", {TemplatesIntent::delete_{id}}, quietRole())};
}

inline StarterRow starterRow(StarterId starter, const std::string& id, std::string name) {
  return StarterRow{starter, std::move(name), "A starting point",
                    templatesControl("templates.starter." + id, "Use", {TemplatesIntent::adoptStarter{starter}})};
}

inline RuleRow ruleRow(const std::string& bundleId) {
  return RuleRow{
      "Letters in " + bundleId, "Now automatic",
      templatesControl("templates.undo." + bundleId, "Undo", {TemplatesIntent::undoRule{"t1", bundleId}}, quietRole())};
}

// A list with `mine` own templates, `starters` starters and `rules` rules.
inline TemplatesList templatesList(std::size_t mine, std::size_t starters, std::size_t rules) {
  TemplatesList list;
  list.makeHeading = "Make a template";
  list.paste =
      templatesControl("templates.paste", "Paste an example", {TemplatesIntent::newFromExample{}}, primaryRole());
  const std::vector<std::string> names{"Letters", "Notes", "Replies"};
  for (std::size_t at = 0; at < mine; ++at)
    list.mine.push_back(templateRow("t" + std::to_string(at + 1), names.at(at)));
  list.startersHeading = "Starters";
  const std::vector<std::pair<StarterId, std::string>> kinds{{StarterId::email, "email"},
                                                             {StarterId::soapNote, "soapNote"}};
  for (std::size_t at = 0; at < starters; ++at)
    list.starters.push_back(starterRow(kinds.at(at).first, kinds.at(at).second, "Starter"));
  const std::vector<std::string> apps{"com.example.mail", "com.example.notes"};
  for (std::size_t at = 0; at < rules; ++at) list.rules.push_back(ruleRow(apps.at(at)));
  return list;
}

inline TemplateExample templateExample() {
  return TemplateExample{
      "Start from an example",
      "Paste a letter you wrote; we'll read its shape.",
      "Dear Sam,",
      true,
      false,
      "Reading your example",
      std::nullopt,
      templatesControl("templates.example.read", "Read it", {TemplatesIntent::readExample{}}, primaryRole()),
      templatesControl("templates.example.back", "Back", {TemplatesIntent::back{}}, quietRole())};
}

inline EditorHeading editorHeading(std::uint8_t index, std::string text, bool pending = false) {
  const std::string at = std::to_string(index);
  std::optional<TemplatesControl> keep;
  if (pending)
    keep = templatesControl("templates.editor.keepHeading." + at, "Keep", {TemplatesIntent::keepHeading{index}});
  return EditorHeading{index, std::move(text), pending ? HeadingStatus::pending : HeadingStatus::kept, std::move(keep),
                       templatesControl("templates.editor.removeHeading." + at, "Remove",
                                        {TemplatesIntent::removeHeading{index}}, quietRole())};
}

inline EditorLine editorLine(std::uint8_t index, std::string text) {
  return EditorLine{index, std::move(text),
                    templatesControl("templates.editor.removeLine." + std::to_string(index), "Remove",
                                     {TemplatesIntent::removeLine{index}}, quietRole())};
}

inline EditorSuggestion editorSuggestion(std::uint8_t index, std::string title) {
  return EditorSuggestion{index, title,
                          templatesControl("templates.editor.suggestion." + std::to_string(index), "+ " + title,
                                           {TemplatesIntent::acceptSuggestedLine{index}})};
}

inline EditorApp editorApp(const std::string& bundleId, std::string name, bool automatic,
                           std::optional<std::string> learned = {}) {
  std::optional<TemplatesControl> restore;
  if (!automatic)
    restore = templatesControl("templates.editor.restore." + bundleId, "Make automatic",
                               {TemplatesIntent::makeAutomatic{bundleId}});
  return EditorApp{bundleId,
                   std::move(name),
                   automatic,
                   std::move(learned),
                   std::move(restore),
                   templatesControl("templates.editor.removeApp." + bundleId, "Remove",
                                    {TemplatesIntent::removeApp{bundleId}}, quietRole())};
}

// An editor with nothing in its lists, no try-by-voice and no preview.
inline TemplateEditor emptyTemplateEditor() {
  TemplateEditor editor{};
  editor.title = "Edit template";
  editor.sentence = "Velunor shapes what you dictate in these apps like this.";
  editor.fieldsEnabled = true;
  editor.noticedHeading = "What we noticed";
  editor.headingsLabel = "Headings";
  editor.linesLabel = "Lines it always has";
  editor.addLineEnabled = true;
  editor.addLineLabel = "Add a line";
  editor.addLinePlaceholder = "Kind regards";
  editor.appsLabel = "Used in";
  editor.addApp = templatesControl("templates.editor.addApp", "Add an app…", {TemplatesIntent::addApp{}});
  editor.nameLabel = "Name";
  editor.name = "Letters";
  editor.savedNote = "Saved to your account.";
  editor.save = templatesControl("templates.editor.save", "Save", {TemplatesIntent::save{}}, primaryRole());
  editor.back = templatesControl("templates.editor.back", "Back", {TemplatesIntent::back{}}, quietRole());
  return editor;
}

// The text the full editor's preview holds, and its marks.
inline const std::string previewSample = "Dear Sam,\nthanks for Tuesday.\nBest, Ada";

// An editor with something in every part.
inline TemplateEditor fullTemplateEditor() {
  TemplateEditor editor = emptyTemplateEditor();
  const auto trait = [](TemplateTrait kind, std::string label, bool on) {
    return TraitChip{kind, std::move(label), on,
                     templatesControl("templates.editor.trait." + std::to_string(static_cast<int>(kind)), "",
                                      {TemplatesIntent::toggleTrait{kind}})};
  };
  editor.traits = {trait(TemplateTrait::greetingOwnLine, "Greeting on its own line", true),
                   trait(TemplateTrait::shortParagraphs, "Short paragraphs", false),
                   trait(TemplateTrait::actionsAsBullets, "Actions as bullets", true),
                   trait(TemplateTrait::signOffOwnLine, "Sign-off on its own line", false),
                   trait(TemplateTrait::numberedPoints, "Numbered points", false)};
  editor.headings = {editorHeading(0, "Summary"), editorHeading(1, "Next steps", true)};
  editor.lines = {editorLine(0, "Kind regards, Ada"), editorLine(1, "Sent from the studio")};
  editor.suggestions = {editorSuggestion(0, "Best wishes")};
  editor.apps = {editorApp("com.example.mail", "Mail", true),
                 editorApp("com.example.notes", "Notes", false, "Learned from 3 notes you wrote")};
  editor.tryVoice = templatesControl("templates.editor.tryVoice", "Try it by voice", {TemplatesIntent::tryVoice{}});
  editor.preview = TemplatePreview{"Preview",
                                   "Type or paste something you might dictate.",
                                   previewSample,
                                   {{0, 9}, {30, 9}},
                                   "Changed by this template"};
  return editor;
}

inline TemplatesState templatesState(TemplatesBody body) {
  TemplatesState state{};
  state.heading = "Templates";
  state.subtitle = "Shapes for what you write often";
  state.body = std::move(body);
  state.readingLabel = "Reading your templates";
  return state;
}
inline TemplatesState templatesListState() { return templatesState({TemplatesBody::list{templatesList(2, 2, 1)}}); }

// The question before deleting a template: deleting first, then backing out.
inline TemplatesConfirmation deleteTemplateQuestion() {
  return TemplatesConfirmation{
      "Delete “Letters”?",
      "Velunor will stop using this template.",
      {templatesControl("templates.confirm.delete", "Delete", {TemplatesIntent::confirmDelete{}}),
       templatesControl("templates.confirm.cancel", "Cancel", {TemplatesIntent::cancelDelete{}})}};
}

}  // namespace VelunorPresentation::Testing

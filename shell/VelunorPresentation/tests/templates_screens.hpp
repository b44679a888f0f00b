#pragma once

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
  return TemplatesControl{std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy, std::move(label)};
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
  return RuleRow{"Letters in " + bundleId, "Now automatic",
                 templatesControl("templates.undo." + bundleId, "Undo", {TemplatesIntent::undoRule{"t1", bundleId}}, quietRole())};
}

// A list with `mine` own templates, `starters` starters and `rules` rules.
inline TemplatesList templatesList(std::size_t mine, std::size_t starters, std::size_t rules) {
  TemplatesList list;
  list.makeHeading = "Make a template";
  list.paste = templatesControl("templates.paste", "Paste an example", {TemplatesIntent::newFromExample{}}, primaryRole());
  const std::vector<std::string> names{"Letters", "Notes", "Replies"};
  for (std::size_t at = 0; at < mine; ++at) list.mine.push_back(templateRow("t" + std::to_string(at + 1), names.at(at)));
  list.startersHeading = "Starters";
  const std::vector<std::pair<StarterId, std::string>> kinds{{StarterId::email, "email"}, {StarterId::soapNote, "soapNote"}};
  for (std::size_t at = 0; at < starters; ++at) list.starters.push_back(starterRow(kinds.at(at).first, kinds.at(at).second, "Starter"));
  const std::vector<std::string> apps{"com.example.mail", "com.example.notes"};
  for (std::size_t at = 0; at < rules; ++at) list.rules.push_back(ruleRow(apps.at(at)));
  return list;
}

inline TemplateExample templateExample() {
  return TemplateExample{"Start from an example",
                         "Paste a letter you wrote; we'll read its shape.",
                         "Dear Sam,",
                         true,
                         false,
                         "Reading your example",
                         std::nullopt,
                         templatesControl("templates.example.read", "Read it", {TemplatesIntent::readExample{}}, primaryRole()),
                         templatesControl("templates.example.back", "Back", {TemplatesIntent::back{}}, quietRole())};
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
  return TemplatesConfirmation{"Delete “Letters”?",
                               "Velunor will stop using this template.",
                               {templatesControl("templates.confirm.delete", "Delete", {TemplatesIntent::confirmDelete{}}),
                                templatesControl("templates.confirm.cancel", "Cancel", {TemplatesIntent::cancelDelete{}})}};
}

}  // namespace VelunorPresentation::Testing

// The example and editor pages of the templates pane's display record.

#include <algorithm>
#include <limits>
#include <utility>

#include "velunor/features/templates/templates_state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::features::templates::state {

namespace {

namespace copy = protocol::copy;
using Intent = generated::TemplatesIntent;

struct TraitText {
  wire::TemplateTrait::Case kind;
  const char* wire_name;
  const char* label;
};

constexpr TraitText kTraits[] = {
    {wire::TemplateTrait::greetingOwnLine, "greetingOwnLine", "Greeting on its own line"},
    {wire::TemplateTrait::shortParagraphs, "shortParagraphs", "Short paragraphs"},
    {wire::TemplateTrait::actionsAsBullets, "actionsAsBullets", "Actions as bullets"},
    {wire::TemplateTrait::signOffOwnLine, "signOffOwnLine", "Sign-off on its own line"},
    {wire::TemplateTrait::numberedPoints, "numberedPoints", "Numbered points"},
};

generated::ControlRole primary_role() { return {generated::ControlRole::primary{}}; }
generated::ControlRole secondary_role() { return {generated::ControlRole::secondary{}}; }
generated::ControlRole quiet_role() { return {generated::ControlRole::quiet{}}; }

constexpr std::uint64_t kMaxUnits = std::numeric_limits<std::uint32_t>::max();

std::uint64_t saturated(std::uint64_t a, std::uint64_t b) { return std::min(a + b, kMaxUnits); }

// Positions past 255 all read 255: the boundary's index is one byte.
std::uint8_t row_index(std::size_t position) { return static_cast<std::uint8_t>(std::min<std::size_t>(position, 255)); }

generated::TemplatesControl with_label(generated::TemplatesControl made, std::string label) {
  made.label = std::move(label);
  return made;
}

generated::EditorApp editor_app(const TemplatesModel& model, const TemplateDraft& draft, const std::string& bundle_id) {
  generated::EditorApp out;
  out.bundle_id = bundle_id;
  out.name = model.app_name(bundle_id);
  const bool restored =
      std::ranges::any_of(draft.restored, [&](const std::string& app) { return same_app(app, bundle_id); });
  if (model.rule_for(draft.id, bundle_id) && !restored) {
    const std::string name = draft.stored ? draft.stored->name().text() : draft.name;
    out.learned = copy::templates_learned(name, out.name);
    out.restore = with_label(control("templates.editor.makeAutomatic." + bundle_id, "Make automatic again",
                                     secondary_role(), {Intent::makeAutomatic{bundle_id}}, model, false),
                             copy::templates_undo_label(name, out.name));
    out.automatic = false;
  } else {
    out.automatic = true;
  }
  out.remove = with_label(control("templates.editor.removeApp." + bundle_id, "Remove", quiet_role(),
                                  {Intent::removeApp{bundle_id}}, model, false),
                          copy::templates_remove_label(out.name));
  return out;
}

generated::TemplatePreview preview_of(const TemplatesModel& model, const TemplateDraft& draft,
                                      const std::string& text) {
  generated::TemplatePreview out;
  out.label = "Try with your voice";
  out.text = text;
  out.marks = preview_marks(text, draft.lines);
  if (!out.marks.empty()) out.legend = "Marked: lines this template always adds";
  auto parts = draft_parts(draft);
  if (!parts) {
    out.hint = notice_text(parts.error(), model, false).value_or("");
  } else if (!wire::TemplateDraft::make(std::move(parts->name), draft.starter, std::move(parts->traits),
                                        std::move(parts->headings), std::move(parts->lines), draft.wording)) {
    out.hint = "Velunor couldn't save your templates";
  } else {
    out.hint = "Hold your hotkey here and speak. Each try uses this template as it is now.";
  }
  return out;
}

}  // namespace

std::vector<generated::PreviewMark> preview_marks(std::string_view preview, const std::vector<std::string>& lines) {
  std::vector<std::string> candidates;
  for (const auto& line : lines) {
    std::string trimmed = protocol::text::trimmed(line);
    if (!trimmed.empty()) candidates.push_back(std::move(trimmed));
  }
  std::vector<generated::PreviewMark> marks;
  std::uint64_t offset = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = preview.find('\n', start);
    const std::string_view line =
        preview.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string trimmed = protocol::text::trimmed(line);
    if (!trimmed.empty() && std::ranges::find(candidates, trimmed) != candidates.end()) {
      // The trimmed text starts with a character that is not white space, so
      // its first occurrence is right after the leading white space.
      const std::size_t lead = line.find(trimmed);
      marks.push_back(
          {static_cast<std::uint32_t>(saturated(offset, protocol::text::utf16_length(line.substr(0, lead)))),
           static_cast<std::uint32_t>(std::min<std::uint64_t>(protocol::text::utf16_length(trimmed), kMaxUnits))});
    }
    offset = saturated(offset, saturated(protocol::text::utf16_length(line), 1));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return marks;
}

generated::TemplateExample example_body(const TemplatesModel& model, const TemplatesPage::Example& example) {
  generated::TemplateExample out;
  out.title = "Paste one you like";
  out.sentence = "Velunor's server and its model provider read this once to learn the layout.";
  out.text = example.text;
  out.field_enabled = !example.reading;
  out.reading = example.reading;
  out.reading_label = "Reading your example";
  if (protocol::text::scalar_count(example.text) > kMaxExampleScalars) {
    out.limit = copy::templates_example_too_long(static_cast<std::int64_t>(kMaxExampleScalars));
  }
  out.read = control("templates.example.read", "Learn this layout", primary_role(), {Intent::readExample{}}, model,
                     example.reading);
  out.back = control("templates.example.back", "Back", secondary_role(), {Intent::back{}}, model, false);
  return out;
}

generated::TemplateEditor editor_body(const TemplatesModel& model, const TemplateDraft& draft, bool phone) {
  const bool idle = !model.write_in_flight();
  generated::TemplateEditor out;
  const std::string name = protocol::text::trimmed(draft.name);
  out.title = name.empty() ? std::string("Your new template") : copy::templates_editor_title(name);
  out.sentence = "Tap anything that's wrong. The preview follows.";
  out.fields_enabled = idle;
  out.noticed_heading = "Layout Velunor noticed";
  for (const auto& trait : kTraits) {
    const wire::TemplateTrait kind{trait.kind};
    out.traits.push_back({kind, trait.label, std::ranges::find(draft.traits, kind) != draft.traits.end(),
                          control(std::string("templates.editor.trait.") + trait.wire_name, trait.label,
                                  secondary_role(), {Intent::toggleTrait{kind}}, model, false)});
  }
  out.headings_label = "Headings";
  for (std::size_t k = 0; k < draft.headings.size(); ++k) {
    const auto& heading = draft.headings[k];
    const std::uint8_t index = row_index(k);
    generated::EditorHeading row;
    row.index = index;
    row.text = heading.text;
    row.status = heading.kept ? generated::HeadingStatus::kept : generated::HeadingStatus::pending;
    if (!heading.kept) {
      row.keep = control("templates.editor.keepHeading." + std::to_string(index), "Keep", secondary_role(),
                         {Intent::keepHeading{index}}, model, false);
    }
    row.remove = with_label(control("templates.editor.removeHeading." + std::to_string(index), "Remove", quiet_role(),
                                    {Intent::removeHeading{index}}, model, false),
                            copy::templates_remove_label(heading.text));
    out.headings.push_back(std::move(row));
  }
  out.lines_label = "Always include (only what you add)";
  for (std::size_t k = 0; k < draft.lines.size(); ++k) {
    const std::uint8_t index = row_index(k);
    out.lines.push_back({index, draft.lines[k],
                         with_label(control("templates.editor.removeLine." + std::to_string(index), "Remove",
                                            quiet_role(), {Intent::removeLine{index}}, model, false),
                                    copy::templates_remove_label(draft.lines[k]))});
  }
  for (std::size_t k = 0; k < draft.suggestions.size(); ++k) {
    const std::uint8_t index = row_index(k);
    const std::string title = copy::templates_add_line(draft.suggestions[k]);
    out.suggestions.push_back({index, title,
                               control("templates.editor.acceptLine." + std::to_string(index), title, secondary_role(),
                                       {Intent::acceptSuggestedLine{index}}, model, false)});
  }
  out.add_line_enabled = idle && draft.lines.size() < kMaxLines;
  out.add_line_label = "Add a line";
  out.add_line_placeholder = "Type a line to always include";
  out.apps_label = "Use automatically in";
  for (const auto& app : draft.apps) out.apps.push_back(editor_app(model, draft, app));
  out.add_app = control("templates.editor.addApp", "Add an app", secondary_role(), {Intent::addApp{}}, model, false);
  out.name_label = "Name";
  out.name = draft.name;
  if (draft.preview) {
    out.preview = preview_of(model, draft, *draft.preview);
  } else if (!phone) {
    out.try_voice = control("templates.editor.tryVoice", "Try with your voice", secondary_role(), {Intent::tryVoice{}},
                            model, false);
  }
  out.saved_note = "Saved to your account: the layout, headings and lines you added. Nothing else.";
  const bool saving = model.saves.current && model.saves.current->kind.as<WriteKind::EditorSave>() != nullptr;
  out.save = control("templates.editor.save", "Save", primary_role(), {Intent::save{}}, model, saving);
  out.back = control("templates.editor.back", "Back", secondary_role(), {Intent::back{}}, model, false);
  return out;
}

}  // namespace velunor::features::templates::state

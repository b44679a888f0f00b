// The snapshot lines of the templates state: the head, each body's lines,
// the tail after any body, and where a control is written inline or in
// full.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/features/testing/templates/templates_lines.hpp"

namespace velunor::features::generated::templates_lines_test {

using Lines = std::vector<std::string>;
using TI = TemplatesIntent;

TemplatesControl control(std::string id, std::string title, bool enabled = true, bool busy = false,
                         std::optional<std::string> label = std::nullopt) {
  return {std::move(id), std::move(title), ControlRole{ControlRole::primary{}}, TI{TI::save{}}, enabled,
          busy,          std::move(label)};
}

TemplatesState with_body(TemplatesBody body) {
  TemplatesState state;
  state.heading = "Templates";
  state.subtitle = "Shape how your dictations are laid out";
  state.body = std::move(body);
  state.reading_label = "Reading your templates";
  return state;
}

TemplatesList one_of_each() {
  TemplatesList list;
  list.make_heading = "Make a template";
  list.paste = control("templates.paste", "Paste an example");
  list.mine.push_back({"t1", "Client letter", "Automatic in Mail", control("templates.edit", "Edit"),
                       control("templates.delete", "Delete", true, false, "Delete Client letter")});
  list.starters_heading = "Starters";
  list.starters.push_back({protocol::generated::StarterId::email, "Email", "Greeting and sign-off on their own lines",
                           control("templates.use.email", "Use")});
  list.rules.push_back({"Not in Chat", "Learned 14 February 2026",
                        control("templates.undo", "Undo", false, true, "Use Client letter in Chat again")});
  return list;
}

TemplateEditor small_editor() {
  TemplateEditor editor;
  editor.title = "Client letter";
  editor.sentence = "Velunor lays out your dictation like this.";
  editor.fields_enabled = true;
  editor.noticed_heading = "What we noticed";
  editor.traits.push_back({protocol::generated::TemplateTrait::shortParagraphs, "Short paragraphs", true,
                           control("templates.trait", "Short paragraphs")});
  editor.traits.push_back({protocol::generated::TemplateTrait::numberedPoints, "Numbered points", false,
                           control("templates.trait", "Numbered points")});
  editor.headings_label = "Headings";
  editor.headings.push_back({0, "Summary", HeadingStatus::pending, control("templates.keepHeading", "Keep"),
                             control("templates.removeHeading", "Remove")});
  editor.headings.push_back(
      {1, "Plan", HeadingStatus::kept, std::nullopt, control("templates.removeHeading", "Remove")});
  editor.lines_label = "Always include";
  editor.lines.push_back({0, "Kind regards", control("templates.removeLine", "Remove")});
  editor.suggestions.push_back({0, "Call me", control("templates.acceptLine", "Add \u201cCall me\u201d")});
  editor.add_line_enabled = false;
  editor.add_line_label = "Add a line";
  editor.add_line_placeholder = "e.g. Kind regards";
  editor.apps_label = "Use automatically in";
  editor.apps.push_back(
      {"com.example.mail", "Mail", true, std::nullopt, std::nullopt, control("templates.removeApp", "Remove")});
  editor.apps.push_back({"com.example.chat", "Chat", false, "Learned 14 February 2026",
                         control("templates.makeAutomatic", "Restore"), control("templates.removeApp", "Remove")});
  editor.add_app = control("templates.addApp", "Add an app");
  editor.name_label = "Name";
  editor.name = "Client letter";
  editor.saved_note = "Saved to your account";
  editor.save = control("templates.save", "Save", false);
  editor.back = control("templates.back", "Back");
  return editor;
}

TEST(TemplatesLines, TheReadingFormIsThreeLines) {
  EXPECT_EQ(
      visible_lines(with_body({TemplatesBody::reading{}})),
      (Lines{"# Templates", "subtitle Shape how your dictations are laid out", R"(spinner "Reading your templates")"}));
}

TEST(TemplatesLines, TheListWithItsRowsThenTheTail) {
  auto state = with_body({TemplatesBody::list{one_of_each()}});
  state.refreshing = true;
  state.notice = "Couldn't reach Velunor";
  state.controls.push_back(control("templates.tryAgain", "Try again"));
  state.confirmation = TemplatesConfirmation{
      "Delete \u201cSession notes\u201d?",
      "This can't be undone.",
      {control("templates.confirmDelete", "Delete", true, true), control("templates.cancelDelete", "Cancel", false)}};
  EXPECT_EQ(visible_lines(state),
            (Lines{
                "# Templates",
                "subtitle Shape how your dictations are laid out",
                "## Make a template",
                "[x] Paste an example (templates.paste)",
                "template Client letter | Automatic in Mail | [x] Edit | [x] Delete <Delete Client letter>",
                "## Starters",
                "starter Email | Greeting and sign-off on their own lines | [x] Use (templates.use.email)",
                "rule Not in Chat | Learned 14 February 2026 | [ ] Undo (busy) <Use Client letter in Chat again>",
                R"(spinner "Reading your templates")",
                "notice Couldn't reach Velunor",
                "[x] Try again (templates.tryAgain)",
                "dialog Delete \u201cSession notes\u201d?",
                "dialog.message This can't be undone.",
                "dialog.[x] Delete (busy) (templates.confirmDelete)",
                "dialog.[ ] Cancel (templates.cancelDelete)",
            }));
}

TEST(TemplatesLines, ALabelledBusyControlInlineAndInFull) {
  auto list = one_of_each();
  list.paste = control("templates.paste", "Paste an example", false, true, "Make a template from an example");
  list.rules.clear();
  const auto lines = visible_lines(with_body({TemplatesBody::list{list}}));
  EXPECT_EQ(lines.at(3), "[ ] Paste an example (busy) <Make a template from an example> (templates.paste)");
  EXPECT_EQ(lines.back(), "starter Email | Greeting and sign-off on their own lines | [x] Use (templates.use.email)");
}

TEST(TemplatesLines, TheExampleTextIsCountedInScalarValuesNeverWritten) {
  struct Case {
    std::string name;
    std::string text;
    bool enabled;
    std::string line;
  };
  const std::vector<Case> cases{
      {"an emoji of one scalar value", "\xF0\x9F\x91\x8B", true, "example.length 1"},
      {"a letter and a combining accent", "e\xCC\x81", true, "example.length 2"},
      {"an empty text", "", true, "example.length 0"},
      {"a line break counts, the field is busy", "a\nb", false, "example.length 3 (busy)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateExample example{"Paste an example",
                            "We read its layout, not its words.",
                            c.text,
                            c.enabled,
                            false,
                            "Reading your example",
                            std::nullopt,
                            control("templates.readExample", "Read it"),
                            control("templates.back", "Back")};
    EXPECT_EQ(visible_lines(with_body({TemplatesBody::example{example}})),
              (Lines{"# Templates", "subtitle Shape how your dictations are laid out", "## Paste an example",
                     "sentence We read its layout, not its words.", c.line, "[x] Read it (templates.readExample)",
                     "[x] Back (templates.back)"}));
  }
  TemplateExample reading{"Paste an example",
                          "s",
                          "Dear Sam",
                          false,
                          true,
                          "Reading your example",
                          "Up to 8,000 characters",
                          control("templates.readExample", "Read it", false, true),
                          control("templates.back", "Back")};
  const auto lines = visible_lines(with_body({TemplatesBody::example{reading}}));
  EXPECT_EQ(Lines(lines.begin() + 4, lines.end()),
            (Lines{"example.length 8 (busy)", "limit Up to 8,000 characters", R"(spinner "Reading your example")",
                   "[ ] Read it (busy) (templates.readExample)", "[x] Back (templates.back)"}));
}

TEST(TemplatesLines, TheEditorInScreenOrder) {
  EXPECT_EQ(visible_lines(with_body({TemplatesBody::editor{small_editor()}})),
            (Lines{
                "# Templates",
                "subtitle Shape how your dictations are laid out",
                "## Client letter",
                "sentence Velunor lays out your dictation like this.",
                "### What we noticed",
                "trait [x] Short paragraphs",
                "trait [ ] Numbered points",
                "### Headings",
                "heading Summary (pending) | [x] Keep | [x] Remove",
                "heading Plan (kept) | [x] Remove",
                "### Always include",
                "line Kind regards | [x] Remove",
                "suggestion [x] Add \u201cCall me\u201d",
                "field [ ] Add a line (e.g. Kind regards)",
                "### Use automatically in",
                "app Mail | [x] Remove",
                "app Chat (not automatic) | Learned 14 February 2026 | [x] Restore | [x] Remove",
                "[x] Add an app (templates.addApp)",
                R"(field Name = "Client letter")",
                "note Saved to your account",
                "[ ] Save (templates.save)",
                "[x] Back (templates.back)",
            }));
}

TEST(TemplatesLines, ThePreviewWithAndWithoutMarks) {
  struct Case {
    std::string name;
    std::vector<PreviewMark> marks;
    std::optional<std::string> legend;
    Lines lines;
  };
  const std::vector<Case> cases{
      {"no marks", {}, std::nullopt, {"preview.length 8", "hint Hold your hotkey here and speak."}},
      {"two marks",
       {{9, 12}, {22, 3}},
       "Marked: lines this template always adds",
       {"preview.length 8 | marks 9+12, 22+3", "hint Hold your hotkey here and speak.",
        "legend Marked: lines this template always adds"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = small_editor();
    editor.fields_enabled = false;
    editor.try_voice = control("templates.tryVoice", "Try it with your voice");
    editor.preview = TemplatePreview{"Try it", "Hold your hotkey here and speak.", "Dear Sam", c.marks, c.legend};
    const auto lines = visible_lines(with_body({TemplatesBody::editor{editor}}));
    Lines expected{R"(field Name = "Client letter" (busy))", "[x] Try it with your voice (templates.tryVoice)",
                   "### Try it"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.emplace_back("note Saved to your account");
    EXPECT_EQ(Lines(lines.begin() + 18, lines.end() - 2), expected);
  }
}

TEST(TemplatesLines, AMessageBody) {
  EXPECT_EQ(visible_lines(with_body({TemplatesBody::message{"Templates need a newer Velunor"}})).back(),
            "message Templates need a newer Velunor");
}

}  // namespace velunor::features::generated::templates_lines_test

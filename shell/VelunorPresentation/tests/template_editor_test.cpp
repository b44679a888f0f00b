#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/template_editor_views.hpp"
#include "kit_probe.hpp"
#include "templates_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::template_editor_test {
namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::TemplateEditor;
using T = VelunorCore::TemplatesIntent;

constexpr const char* addLine = "templates.editor.addLine";

// The editor alone in a window; `update` is the core publishing a new
// editor record, `leave` the pane showing another page.
class TemplateEditorTest : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(TemplateEditor editor) {
    editor_ = std::move(editor);
    return open([this] {
      if (!shown_) return Views::text("Another page");
      return TemplateEditorView{editor_, [this](const T& intent) { sent_.push_back(intent); }}.body();
    });
  }
  void update(TemplateEditor editor) {
    editor_ = std::move(editor);
    window_->render();
    probe_->settle();
  }
  void leaveAndReturn() {
    for (const bool shown : {false, true}) {
      shown_ = shown;
      window_->render();
      probe_->settle();
    }
  }

  // The column's parts by their identities, in order.
  std::vector<std::string> parts() const {
    std::vector<std::string> out;
    for (const auto& part : window_->root().children)
      out.push_back(part.identity.substr(part.identity.rfind("/#") + 2));
    return out;
  }
  const Views::Element& part(const std::string& id) const {
    for (const auto& element : window_->root().children) {
      if (element.identity.ends_with("/#" + id)) return element;
    }
    throw std::logic_error("no part " + id);
  }

  TemplateEditor editor_;
  bool shown_ = true;
  std::vector<T> sent_;
};

TEST_F(TemplateEditorTest, TheColumnHoldsOnlyThePartsTheRecordHasInTheirOrder) {
  struct Case {
    const char* name;
    TemplateEditor editor;
    std::vector<std::string> parts;
  };
  TemplateEditor suggestionsOnly = Testing::emptyTemplateEditor();
  suggestionsOnly.suggestions = {Testing::editorSuggestion(0, "Best wishes"), Testing::editorSuggestion(1, "Cheers")};
  const std::vector<Case> cases{
      {"empty: each label straight on the next part",
       Testing::emptyTemplateEditor(),
       {"title", "sentence", "traitsLabel", "traits", "headingsLabel", "linesLabel", "addLine", "appsLabel", "addApp",
        "nameLabel", "name", "savedNote", "buttons"}},
      {"suggestions without lines follow the lines label",
       suggestionsOnly,
       {"title", "sentence", "traitsLabel", "traits", "headingsLabel", "linesLabel", "suggestions", "addLine",
        "appsLabel", "addApp", "nameLabel", "name", "savedNote", "buttons"}},
      {"everything",
       Testing::fullTemplateEditor(),
       {"title", "sentence", "traitsLabel", "traits", "headingsLabel", "headings.2", "linesLabel", "lines",
        "suggestions", "addLine", "appsLabel", "apps", "addApp", "nameLabel", "name", "tryVoice",
        "templates.editor.preview", "savedNote", "buttons"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    show(c.editor);
    EXPECT_EQ(parts(), c.parts);
    // The only gaps are the parts' own margins: without try-by-voice and a
    // preview none stands between the name field and the saved note.
    EXPECT_EQ(window_->root().node.spacing, 0);
    EXPECT_EQ(part("name").node.modifiers.padding, std::nullopt);
    EXPECT_EQ(part("savedNote").node.modifiers.padding, (Views::EdgeInsets{6, 0, 0, 0}));
    EXPECT_EQ(part("addLine").node.modifiers.padding, std::nullopt);
  }
  EXPECT_EQ(part("tryVoice").node.modifiers.padding, (Views::EdgeInsets{14, 0, 0, 0}));
  EXPECT_EQ(part("templates.editor.preview").node.modifiers.padding, (Views::EdgeInsets{18, 0, 8, 0}));
  EXPECT_EQ(part("lines").node.modifiers.padding, (Views::EdgeInsets{0, 0, 8, 0}));
  // Hairlines stand only between rows.
  const auto hairlines = Testing::findAll(part("apps"), [](const Views::Element& e) {
    return e.node.kind == Views::NodeKind::shape && e.node.modifiers.frame && e.node.modifiers.frame->height == 1;
  });
  EXPECT_EQ(hairlines.size(), 1U);
}

TEST_F(TemplateEditorTest, ReturnSendsTheTextAsItStandsAndTheFieldEmptiesOnlyOnceTheCoreTookThatLine) {
  struct Case {
    const char* name;
    std::string typed;
    std::optional<std::string> retyped;  // after Return, before the answer
    int moreLines, moreSuggestions;
    std::string left;
  };
  const std::vector<Case> cases{
      {"an empty field sends the empty text", "", std::nullopt, 1, 0, ""},
      {"the line taken empties the field", "  Kind regards  ", std::nullopt, 1, 0, ""},
      {"a text changed before the answer stays", "Kind", "Kind regards", 1, 0, "Kind regards"},
      {"a suggestion accepted meanwhile leaves it", "Kind regards", std::nullopt, 1, -1, "Kind regards"},
      {"an answer with fewer suggestions and no new line leaves it", "Kind regards", std::nullopt, 0, -1,
       "Kind regards"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    TemplateEditor editor = Testing::emptyTemplateEditor();
    editor.lines = {Testing::editorLine(0, "Best")};
    editor.suggestions = {Testing::editorSuggestion(0, "Cheers")};
    auto& probe = show(editor);
    if (!c.typed.empty()) probe.type(addLine, c.typed);
    EXPECT_TRUE(sent_.empty()) << "typing sends nothing";
    EXPECT_TRUE(probe.submit(addLine));
    EXPECT_EQ(sent_, std::vector<T>{{T::addLine{c.typed}}}) << "untrimmed";
    if (c.retyped) probe.type(addLine, *c.retyped);
    for (int at = 0; at < c.moreLines; ++at)
      editor.lines.push_back(Testing::editorLine(static_cast<std::uint8_t>(at + 1), c.typed));
    if (c.moreSuggestions < 0) editor.suggestions.clear();
    update(editor);
    EXPECT_EQ(probe.text(addLine), c.left);
    // The answer is used up: a later new line leaves the field as it is.
    editor.lines.push_back(Testing::editorLine(9, "Later"));
    update(editor);
    EXPECT_EQ(probe.text(addLine), c.left);
  }
}

TEST_F(TemplateEditorTest, TheAddLineFieldIsLabelledDisabledWhenTheCoreSaysAndForgetsItsTextWhenLeft) {
  TemplateEditor editor = Testing::emptyTemplateEditor();
  auto& probe = show(editor);
  const auto node = Testing::accessibilityNode(window_->root(), addLine);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->label, "Add a line");
  EXPECT_EQ(probe.find(addLine).node.prompt, "Kind regards");
  probe.type(addLine, "Kind regards");
  leaveAndReturn();
  EXPECT_EQ(probe.text(addLine), "");

  editor.addLineEnabled = false;
  update(editor);
  EXPECT_FALSE(probe.type(addLine, "Cheers"));
  EXPECT_FALSE(probe.submit(addLine));
  EXPECT_EQ(probe.text(addLine), "");
  EXPECT_TRUE(sent_.empty());
}

TEST_F(TemplateEditorTest, HeadingFieldsAreKnownByTheirIndexAndRemadeOnlyWhenTheNumberOfHeadingsChanges) {
  TemplateEditor editor = Testing::emptyTemplateEditor();
  editor.headings = {Testing::editorHeading(3, "Summary"), Testing::editorHeading(12, "Next steps", true),
                     Testing::editorHeading(14, "Notes")};
  auto& probe = show(editor);
  for (const auto* id : {"templates.editor.heading.3", "templates.editor.heading.12", "templates.editor.heading.14"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(probe.exists(id));
    EXPECT_EQ(Testing::accessibilityNode(window_->root(), id)->label, "Headings");
  }
  // Only the pending heading has its keep button, before its remove button.
  EXPECT_TRUE(probe.exists("templates.editor.keepHeading.12"));
  EXPECT_FALSE(probe.exists("templates.editor.keepHeading.3"));
  EXPECT_TRUE(probe.press("templates.editor.keepHeading.12"));
  EXPECT_TRUE(probe.press("templates.editor.removeHeading.3"));

  // An edit the core has not taken yet shows as typed, also when another
  // heading changes.
  probe.type("templates.editor.heading.12", "Next step");
  EXPECT_EQ(sent_, (std::vector<T>{{T::keepHeading{12}}, {T::removeHeading{3}}, {T::editHeading{12, "Next step"}}}));
  editor.headings.at(2).text = "More notes";
  update(editor);
  EXPECT_EQ(probe.text("templates.editor.heading.12"), "Next step");
  EXPECT_EQ(probe.text("templates.editor.heading.14"), "More notes");
  // Removing a heading makes every row afresh, showing the core's texts.
  editor.headings.erase(editor.headings.begin());
  update(editor);
  EXPECT_EQ(probe.text("templates.editor.heading.12"), "Next steps");

  // Fields the core has closed take no edits.
  editor.fieldsEnabled = false;
  update(editor);
  sent_.clear();
  EXPECT_FALSE(probe.type("templates.editor.heading.12", "Closed"));
  EXPECT_FALSE(probe.type("templates.editor.name", "Closed"));
  EXPECT_TRUE(sent_.empty());
}

TEST_F(TemplateEditorTest, EveryButtonSendsItsControlsIntentAndEveryFieldItsWholeText) {
  auto& probe = show(Testing::fullTemplateEditor());
  for (const auto* id :
       {"templates.editor.trait.1", "templates.editor.removeLine.1", "templates.editor.suggestion.0",
        "templates.editor.restore.com.example.notes", "templates.editor.removeApp.com.example.mail",
        "templates.editor.addApp", "templates.editor.tryVoice", "templates.editor.save", "templates.editor.back"}) {
    EXPECT_TRUE(probe.press(id)) << id;
  }
  probe.type("templates.editor.name", "");
  probe.type("templates.editor.preview.field", "Dear Sam");
  EXPECT_EQ(sent_, (std::vector<T>{{T::toggleTrait{VelunorCore::TemplateTrait::greetingOwnLine}},
                                   {T::removeLine{1}},
                                   {T::acceptSuggestedLine{0}},
                                   {T::makeAutomatic{"com.example.notes"}},
                                   {T::removeApp{"com.example.mail"}},
                                   {T::addApp{}},
                                   {T::tryVoice{}},
                                   {T::save{}},
                                   {T::back{}},
                                   {T::editName{""}},
                                   {T::previewText{"Dear Sam"}}}));
  // An application the core did not choose by itself reads quieter, with
  // what was learned there under it.
  const auto names = Testing::findAll(part("apps"), [](const Views::Element& e) {
    return e.node.kind == Views::NodeKind::text && (Testing::runsText(e) == "Mail" || Testing::runsText(e) == "Notes");
  });
  ASSERT_EQ(names.size(), 2U);
  EXPECT_TRUE(names[0]->node.modifiers.foreground == Views::Foreground{Tokens::Hierarchy::primary});
  EXPECT_TRUE(names[1]->node.modifiers.foreground == Views::Foreground{Tokens::Hierarchy::secondary});
  const auto texts = Testing::drawnTexts(part("apps"));
  const auto learned = std::ranges::find(texts, "Learned from 3 notes you wrote");
  ASSERT_NE(learned, texts.end());
  EXPECT_EQ(*(learned - 1), "Notes");
}

}  // namespace
}  // namespace VelunorPresentation::template_editor_test

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/templates_composes_modals.hpp"
#include "VelunorPresentation/templates_views.hpp"
#include "content_panes.hpp"
#include "page_fixture.hpp"
#include "templates_screens.hpp"

namespace VelunorPresentation::templates_page_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

// The templates pane's pages in the 820 by 500 window less its sidebar,
// each written where the browser run of the view layer loads it and
// checked here by a strict parse.
class PageTemplates : public ::testing::Test, protected PageFixture {
 protected:
  void templates(const std::string& state, TemplatesState shown, const std::vector<std::string>& texts,
                 bool composes = false) {
    store_ = std::make_unique<HeldStore<TemplatesState, TemplatesIntent>>(queue_, std::move(shown));
    writeChecked(
        "main-templates", state,
        [this, composes] {
          Views::Node pane = TemplatesPane{store_->store, queue_, nullptr}.body().frame(619, 500);
          return Views::zstack({std::move(pane)}).environment(templatesComposesModalsKey.name, composes);
        },
        {619, 500}, texts);
  }

  std::unique_ptr<HeldStore<TemplatesState, TemplatesIntent>> store_;
};

TEST_F(PageTemplates, ListWithOwnTemplatesStartersAndRules) {
  auto state = templatesState({TemplatesBody::list{templatesList(3, 2, 2)}});
  state.notice = "“Replies” saved.";
  state.refreshing = true;
  templates("list", state,
            {"Templates", "Make a template", "Letters", "Replies", "Starters", "Letters in com.example.mail",
             "“Replies” saved."});
}

TEST_F(PageTemplates, ExampleWithALimitWhileReading) {
  auto example = templateExample();
  example.text = "Dear Sam,\n\nThanks for the notes from Tuesday. I'll send the figures by Friday.\n\nBest,\nAda";
  example.limit = "Examples hold up to 4,000 characters.";
  example.reading = true;
  example.fieldEnabled = false;
  templates("example-reading", templatesState({TemplatesBody::example{example}}),
            {"Start from an example", "Examples hold up to 4,000 characters.", "Read it", "Back"});
}

TEST_F(PageTemplates, EditorWithWrappingChipsHeadingsLinesAppsAndAMarkedPreview) {
  templates("editor", templatesState({TemplatesBody::editor{fullTemplateEditor()}}),
            {"Edit template", "What we noticed", "Greeting on its own line", "Numbered points", "Headings", "Keep",
             "Kind regards, Ada", "+ Best wishes", "Add a line", "Mail", "Learned from 3 notes you wrote",
             "Try it by voice", "Preview", "Changed by this template", "Saved to your account.", "Save"});
}

TEST_F(PageTemplates, DeleteConfirmationAsTheSystemDialog) {
  auto state = templatesState({TemplatesBody::list{templatesList(2, 1, 0)}});
  state.confirmation = deleteTemplateQuestion();
  templates("delete-dialog", state,
            {"Delete “Letters”?", "Velunor will stop using this template.", "Delete", "Cancel"});
}

TEST_F(PageTemplates, DeleteConfirmationAsTheComposedCard) {
  auto state = templatesState({TemplatesBody::list{templatesList(2, 1, 0)}});
  state.confirmation = deleteTemplateQuestion();
  state.confirmation->controls.at(0).busy = true;
  templates("delete-card", state, {"Delete “Letters”?", "Velunor will stop using this template.", "Delete", "Cancel"},
            true);
}

TEST_F(PageTemplates, Message) {
  auto state = templatesState({TemplatesBody::message{"Sign in to write templates that follow you to every Mac."}});
  state.controls = {templatesControl("templates.signIn", "Sign in", {TemplatesIntent::signIn{}}, primaryRole())};
  templates("message", state, {"Sign in to write templates that follow you to every Mac.", "Sign in"});
}

TEST_F(PageTemplates, Reading) {
  auto state = templatesState({TemplatesBody::reading{}});
  state.subtitle = "";
  templates("reading", state, {"Templates"});
}

}  // namespace
}  // namespace VelunorPresentation::templates_page_test

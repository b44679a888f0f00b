// The templates pane's example and editor pages: reading an example into a
// draft, editing it, choosing its applications, saving it and the voice try.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "templates_samples.hpp"

namespace velunor::features::templates::editor_test {

using namespace testing::templates_samples;
namespace panes = testing::library_panes;
using N = TemplatesNotice;

// The model on the editor of a new template read from an example.
TemplatesModel new_draft(const TemplatesResponse& library, std::vector<std::string> headings = {"Summary", "Plan"},
                         std::vector<std::string> lines = {"Kind regards"}) {
  auto model = holding(library);
  send(model, {TI::newFromExample{}});
  send(model, {TI::exampleText{"Dear Sam,\n\nThanks.\n\nKind regards"}});
  send(model, {TI::readExample{}});
  model.reduce({TemplatesInput::ExampleRead{
      ExampleReading{template_id(50), reading(std::move(headings), std::move(lines))}, model.example_request}});
  EXPECT_NE(model.draft(), nullptr);
  return model;
}

TemplatesInput chosen(const TemplatesModel& model, std::string bundle_id) {
  return {TemplatesInput::AppChosen{std::move(bundle_id), model.choice_for}};
}

void choose(TemplatesModel& model, std::string bundle_id) {
  ASSERT_TRUE(model.offered({TI::addApp{}}));
  send(model, {TI::addApp{}});
  model.reduce(chosen(model, std::move(bundle_id)));
}

TEST(TemplateEditor, ANamelessNewTemplateOffersSaveAndAsksForAName) {
  auto model = new_draft(response(1, numbered(1)));
  EXPECT_TRUE(model.offered({TI::save{}}));
  EXPECT_FALSE(save_sent(send(model, {TI::save{}})));
  EXPECT_EQ(model.problem, TemplatesNotice{N::NameMissing{}});
  send(model, {TI::editName{"Visit note"}});
  EXPECT_EQ(model.problem, std::nullopt) << "an edit clears a validation notice";
  const auto sent = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(sent);
  EXPECT_EQ(names_of(sent->library.templates()), (std::vector<std::string>{"Template 1", "Visit note"}));
}

TEST(TemplateEditor, OnlyKeptHeadingsAreSavedAndTwelveCanBeKept) {
  std::vector<std::string> headings;
  for (int i = 1; i <= 12; ++i) headings.push_back("Heading " + std::to_string(i));
  auto model = new_draft(response(1, numbered(1)), headings);
  send(model, {TI::editName{"Visit note"}});
  send(model, {TI::keepHeading{1}});
  send(model, {TI::editHeading{1, "  Plan  "}});
  auto sent = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(sent);
  const auto& saved = sent->library.templates().back();
  ASSERT_EQ(saved.headings().size(), 1U);
  EXPECT_EQ(saved.headings()[0].text(), "Plan");

  // A draft that already keeps twelve headings cannot keep a thirteenth.
  model = new_draft(response(1, numbered(1)), headings);
  for (std::uint8_t i = 0; i < 12; ++i) send(model, {TI::keepHeading{i}});
  model.page.as<TemplatesPage::Editor>()->draft.headings.push_back({"Heading 13", false});
  EXPECT_FALSE(model.offered({TI::keepHeading{12}}));
  EXPECT_TRUE(model.offered({TI::removeHeading{12}}));
}

TEST(TemplateEditor, AtMostThreeLinesEachOfAtMost120Characters) {
  auto model = new_draft(response(1, numbered(1)), {}, {"Suggested"});
  send(model, {TI::addLine{std::string(121, 'a')}});
  EXPECT_EQ(model.problem, TemplatesNotice{N::LineTooLong{}});
  EXPECT_TRUE(model.draft()->lines.empty());
  send(model, {TI::addLine{"  " + std::string(120, 'a') + " "}});
  EXPECT_EQ(model.problem, std::nullopt);
  send(model, {TI::addLine{"Two"}});
  send(model, {TI::addLine{"Three"}});
  EXPECT_EQ(model.draft()->lines, (std::vector<std::string>{std::string(120, 'a'), "Two", "Three"}));
  EXPECT_FALSE(model.offered({TI::addLine{"Four"}}));
  EXPECT_FALSE(model.offered({TI::acceptSuggestedLine{0}}));
  send(model, {TI::removeLine{1}});
  ASSERT_TRUE(model.offered({TI::acceptSuggestedLine{0}}));
  send(model, {TI::acceptSuggestedLine{0}});
  EXPECT_EQ(model.draft()->lines.back(), "Suggested");
  EXPECT_TRUE(model.draft()->suggestions.empty());
}

TEST(TemplateEditor, ChoosingAnAppSwitchedOffByARuleRestoresItAndTheSaveDropsTheRule) {
  auto model = holding(response(1, {{1, "Letter", {"com.mail"}}}, {rule_json(1, "com.mail")}));
  open_editor(model, 1);
  EXPECT_FALSE(model.changed());
  choose(model, "com.mail");
  EXPECT_EQ(model.draft()->apps, std::vector<std::string>{"com.mail"});
  EXPECT_EQ(model.draft()->restored, std::vector<std::string>{"com.mail"});
  EXPECT_TRUE(model.changed());
  const auto sent = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(sent);
  EXPECT_TRUE(sent->library.learned().empty());
}

TEST(TemplateEditor, AnAppAutomaticElsewhereMovesHereWithItsRulesAndCounts) {
  auto model = holding(response(1, {{1, "Letter"}, {2, "Memo", {"com.Notes", "com.mail"}}},
                                {rule_json(2, "com.notes", "2024-01-01")},
                                {switch_json(2, "com.notes"), switch_json(2, "com.mail")}));
  open_editor(model, 1);
  choose(model, "com.notes");
  EXPECT_EQ(model.problem, std::nullopt) << "a template that learned not to apply there is not moved from";
  send(model, {TI::removeApp{"com.notes"}});
  choose(model, "com.mail");
  EXPECT_EQ(model.problem, (TemplatesNotice{N::AppMoved{"com.mail", "Memo"}}));
  const auto sent = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(sent);
  const auto& templates = sent->library.templates();
  ASSERT_EQ(templates.size(), 2U);
  ASSERT_EQ(templates[0].automatic_in().size(), 1U);
  EXPECT_EQ(templates[0].automatic_in()[0].text(), "com.mail");
  ASSERT_EQ(templates[1].automatic_in().size(), 1U);
  EXPECT_EQ(templates[1].automatic_in()[0].text(), "com.Notes");
  EXPECT_EQ(sent->library.learned().size(), 1U);
  ASSERT_EQ(sent->library.switches().size(), 1U);
  EXPECT_EQ(sent->library.switches()[0].application().text(), "com.notes");
}

TEST(TemplateEditor, ChoicesThatAddNothing) {
  auto model = holding(response(1, {{1, "Letter", {"com.Mail"}}}));
  open_editor(model, 1);
  choose(model, "COM.MAIL");
  EXPECT_EQ(model.draft()->apps, std::vector<std::string>{"com.Mail"}) << "the same application";
  EXPECT_TRUE(model.draft()->restored.empty());
  // Not an application identifier: its name is looked up for the notice.
  send(model, {TI::addApp{}});
  const auto effects = model.reduce(chosen(model, " not an app "));
  EXPECT_EQ(model.problem, (TemplatesNotice{N::AppUnsupported{"not an app"}}));
  EXPECT_EQ(effects_of<TemplatesEffect::ResolveNames>(effects),
            std::vector<TemplatesEffect::ResolveNames>{{{"not an app"}}});
  // An answer for another editor, or after leaving, is dropped.
  send(model, {TI::addApp{}});
  const auto editor = model.choice_for;
  send(model, {TI::back{}});
  model.reduce({TemplatesInput::AppChosen{"com.notes", editor}});
  EXPECT_FALSE(model.choosing);
  open_editor(model, 1);
  EXPECT_EQ(model.draft()->apps, std::vector<std::string>{"com.Mail"});
}

TEST(TemplateEditor, SavesTheLibraryRefuses) {
  struct Case {
    const char* name;
    std::vector<Stored> library;
    std::string typed;
    TemplatesNotice notice;
  };
  auto twenty = numbered(20);
  const std::vector<Case> cases = {
      {"the same name after normalising",
       {{1, "Template 1"}, {2, "Visit  Note"}},
       " visit note",
       N{N::NameTaken{"visit note"}}},
      {"a twenty-first template", twenty, "Visit note", N{N::Full{20}}},
      {"a name past 40 characters", numbered(1), std::string(41, 'n'), N{N::NameTooLong{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = holding(response(1, c.library));
    // The example page is not offered with twenty templates: open the new
    // draft as a reading would.
    model.page = {TemplatesPage::Example{true, 7, "Dear Sam"}};
    model.reduce({TemplatesInput::ExampleRead{ExampleReading{template_id(50), reading({}, {})}, 7}});
    send(model, {TI::editName{c.typed}});
    EXPECT_FALSE(save_sent(send(model, {TI::save{}})));
    EXPECT_EQ(model.problem, c.notice);
  }
}

TEST(TemplateEditor, ASaveAfterTheTemplateWasDeletedElsewhereClosesTheEditor) {
  auto model = holding(response(1, {{1, "Letter"}, {2, "Memo"}}));
  open_editor(model, 1);
  send(model, {TI::editName{"Letter to Sam"}});
  send(model, {TI::appeared{}});
  answer_read(model, response(2, {{2, "Memo"}}));
  ASSERT_NE(model.draft(), nullptr) << "the editor stays until the user saves";
  EXPECT_FALSE(save_sent(send(model, {TI::save{}})));
  EXPECT_TRUE(model.page.is<TemplatesPage::List>());
  EXPECT_EQ(model.problem, (TemplatesNotice{N::DeletedElsewhere{"Letter"}}));
}

TEST(TemplateEditor, TheVoiceTryFollowsTheDraftOnceItHasAName) {
  auto model = new_draft(response(1, numbered(1)));
  EXPECT_TRUE(effects_of<TemplatesEffect::TryVoice>(send(model, {TI::previewText{"ignored"}})).empty());
  EXPECT_EQ(model.draft()->preview, std::nullopt) << "no preview before a try";
  EXPECT_TRUE(effects_of<TemplatesEffect::TryVoice>(send(model, {TI::tryVoice{}})).empty()) << "no name yet";
  EXPECT_EQ(model.draft()->preview, "");
  EXPECT_FALSE(model.offered({TI::tryVoice{}}));

  const auto named = effects_of<TemplatesEffect::TryVoice>(send(model, {TI::editName{"Visit note"}}));
  ASSERT_EQ(named.size(), 1U);
  ASSERT_TRUE(named[0].draft);
  EXPECT_EQ(named[0].draft->name().text(), "Visit note");
  EXPECT_EQ(named[0].draft->wording(), wire::TemplateWording{wire::TemplateWording::keep});
  // What does not change the template hands nothing new.
  EXPECT_TRUE(effects_of<TemplatesEffect::TryVoice>(send(model, {TI::previewText{"Dear Sam"}})).empty());
  EXPECT_EQ(model.draft()->preview, "Dear Sam");
  const auto kept = effects_of<TemplatesEffect::TryVoice>(send(model, {TI::keepHeading{0}}));
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept[0].draft->headings().size(), 1U);

  EXPECT_EQ(effects_of<TemplatesEffect::TryVoice>(send(model, {TI::back{}})),
            std::vector<TemplatesEffect::TryVoice>{{std::nullopt}});
  EXPECT_TRUE(effects_of<TemplatesEffect::TryVoice>(send(model, {TI::appeared{}})).empty()) << "told once";
}

TEST(TemplateEditor, TheProfessionDecidesTheWordingOfANewTemplate) {
  struct Case {
    const char* name;
    std::optional<ProfessionSlot> slot;
    wire::TemplateWording wording;
  };
  const std::vector<Case> cases = {
      {"not known yet", std::nullopt, wire::TemplateWording::keep},
      {"vet", ProfessionSlot::of(wire::Profession::vet), wire::TemplateWording::keep},
      {"social worker", ProfessionSlot::of(wire::Profession::socialWorker), wire::TemplateWording::keep},
      {"other", ProfessionSlot::of(wire::Profession::other), wire::TemplateWording::normal},
      {"none", ProfessionSlot::of(std::nullopt), wire::TemplateWording::normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = holding(response(1, numbered(1)));
    const auto effects = send(model, {TI::newFromExample{}});
    EXPECT_EQ(effects_of<TemplatesEffect::Call>(effects),
              (std::vector<TemplatesEffect::Call>{{{TemplatesCall::ReadProfession{model.profession_request}}}}));
    if (c.slot) {
      model.reduce({TemplatesInput::ProfessionRead{model.profession_request - 1, ProfessionSlot::of(std::nullopt)}});
      model.reduce({TemplatesInput::ProfessionRead{model.profession_request, *c.slot}});
    }
    send(model, {TI::exampleText{"Dear Sam"}});
    send(model, {TI::readExample{}});
    model.reduce(
        {TemplatesInput::ExampleRead{ExampleReading{template_id(50), reading({}, {})}, model.example_request}});
    ASSERT_NE(model.draft(), nullptr);
    EXPECT_EQ(model.draft()->wording, c.wording);
  }
}

TEST(TemplateExample, FailedReadingsKeepThePage) {
  struct Case {
    const char* name;
    ClientError error;
    std::optional<TemplatesNotice> problem;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"transport", panes::kUnreachable, N{N::Status{ServiceStatus::unreachable}}, false},
      {"refused", panes::validation_failed("text", "format"), N{N::LayoutUnreadable{}}, false},
      {"rate limited", panes::api(R"({"_tag":"RateLimited","retryAfterMs":1000})"), N{N::TooManyRequests{}}, false},
      {"no new id", ClientError::local(client::error::LocalFailure::invalidState), N{N::LayoutUnreadable{}}, false},
      {"signed out", panes::kSignedOut, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = holding(response(1, numbered(1)));
    send(model, {TI::newFromExample{}});
    EXPECT_FALSE(model.offered({TI::readExample{}})) << "nothing typed";
    send(model, {TI::exampleText{"Dear Sam"}});
    send(model, {TI::readExample{}});
    send(model, {TI::exampleText{"typed while reading"}});
    model.reduce({TemplatesInput::ExampleRead{std::unexpected(c.error), model.example_request}});
    EXPECT_EQ(model.problem, c.problem);
    EXPECT_EQ(model.shown.library.has_value(), !c.dropped);
    if (!c.dropped) {
      const auto* example = model.page.as<TemplatesPage::Example>();
      ASSERT_NE(example, nullptr);
      EXPECT_FALSE(example->reading);
      EXPECT_EQ(example->text, "Dear Sam");
      EXPECT_TRUE(model.offered({TI::readExample{}}));
    }
  }
}

TEST(TemplateExample, AnExampleOfMoreThan8000CharactersCannotBeRead) {
  auto model = holding(response(1, numbered(1)));
  send(model, {TI::newFromExample{}});
  send(model, {TI::exampleText{std::string(8000, 'a')}});
  EXPECT_TRUE(model.offered({TI::readExample{}}));
  send(model, {TI::exampleText{std::string(8001, 'a')}});
  EXPECT_FALSE(model.offered({TI::readExample{}}));
}

}  // namespace velunor::features::templates::editor_test

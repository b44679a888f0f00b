// The templates pane's display record: the list, its notices and
// confirmation, and the example and editor pages with the preview marks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "templates_samples.hpp"
#include "velunor/features/templates/templates_state.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::templates::state_test {

using namespace testing::templates_samples;
namespace panes = testing::library_panes;
namespace copy = protocol::copy;
using N = TemplatesNotice;
using Body = generated::TemplatesBody;

// Dates by a fixed table of instants; any other instant has no text.
class TableFormatter final : public ports::Formatter {
 public:
  explicit TableFormatter(std::map<std::int64_t, std::string> dates = {}) : dates_(std::move(dates)) {}
  std::string debug_form() const override { return "TableFormatter"; }
  std::string integer(std::int64_t value) override { return std::to_string(value); }
  std::string date(std::int64_t epoch_milliseconds, ports::DateStyle style) override {
    asked.emplace_back(epoch_milliseconds, style);
    const auto found = dates_.find(epoch_milliseconds);
    return found == dates_.end() ? std::string() : found->second;
  }
  std::int32_t year(std::int64_t) override { return 2024; }
  std::string elapsed(std::uint64_t seconds) override { return std::to_string(seconds); }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, ports::Collation) override {
    std::vector<std::uint32_t> out(texts.size());
    for (std::uint32_t i = 0; i < out.size(); ++i) out[i] = i;
    return out;
  }
  std::vector<std::pair<std::int64_t, ports::DateStyle>> asked;

 private:
  std::map<std::int64_t, std::string> dates_;
};

constexpr std::int64_t kMarchFifthNoon = 1709640000000;

generated::TemplatesState of(const TemplatesModel& model, bool phone = false) {
  TableFormatter formatter({{kMarchFifthNoon, "5 March 2024"}});
  return state::of_on(model, formatter, phone);
}

const generated::TemplatesList& list_of(const generated::TemplatesState& state) {
  return std::get<Body::list>(state.body.value).value;
}
const generated::TemplateEditor& editor_of(const generated::TemplatesState& state) {
  return std::get<Body::editor>(state.body.value).value;
}

std::vector<std::string> ids(const std::vector<generated::TemplatesControl>& controls) {
  std::vector<std::string> out;
  for (const auto& control : controls) out.push_back(control.id);
  return out;
}

TEST(TemplatesState, WithoutALibraryTheBodyTellsTheStatus) {
  struct Case {
    const char* name;
    std::optional<ClientError> error;
    bool account_page;
    Body body;
    std::vector<std::string> controls;
  };
  const std::vector<Case> cases = {
      {"first read", std::nullopt, false, Body{Body::reading{}}, {}},
      {"unreachable",
       panes::kUnreachable,
       false,
       Body{Body::message{"Velunor's service didn't answer"}},
       {"templates.tryAgain"}},
      {"signed out",
       panes::kSignedOut,
       false,
       Body{Body::message{"Sign in again to keep dictating"}},
       {"templates.signIn"}},
      {"deletion, no link",
       panes::api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"),
       false,
       Body{Body::message{"Your account is being deleted."}},
       {}},
      {"deletion, link",
       panes::api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"),
       true,
       Body{Body::message{"Your account is being deleted."}},
       {"templates.manageAccount"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemplatesModel model(true, c.account_page);
    send(model, {TI::appeared{}});
    if (c.error) answer_read(model, std::unexpected(*c.error));
    const auto state = of(model);
    EXPECT_EQ(state.body, c.body);
    EXPECT_EQ(ids(state.controls), c.controls);
    for (const auto& control : state.controls) EXPECT_TRUE(control.enabled);
    EXPECT_EQ(state.notice, std::nullopt);
    EXPECT_FALSE(state.refreshing);
    EXPECT_EQ(state.heading, "Templates");
    EXPECT_EQ(state.reading_label, "Reading your templates");
  }
  EXPECT_EQ(of(TemplatesModel(false, false)).body, (Body{Body::message{"This build of Velunor can't dictate"}}));
}

TEST(TemplatesState, RefreshingIsShownOnlyOverTheList) {
  auto model = holding(response(1, numbered(1)));
  send(model, {TI::appeared{}});
  auto state = of(model);
  EXPECT_TRUE(state.refreshing);
  EXPECT_TRUE(state.controls.empty());
  open_editor(model, 1);
  EXPECT_FALSE(of(model).refreshing);
}

TEST(TemplatesState, TheFullNoticeOnTheListAndExamplePagesOnly) {
  for (const int held : {19, 20}) {
    SCOPED_TRACE(held);
    auto model = holding(response(1, numbered(held)));
    const std::optional<std::string> full = held == 20 ? std::optional(copy::templates_full(20)) : std::nullopt;
    EXPECT_EQ(of(model).notice, full);
    model.page = {TemplatesPage::Example{false, 0, "Dear Sam"}};
    EXPECT_EQ(of(model).notice, full);
    model.page = {TemplatesPage::List{}};
    open_editor(model, 1);
    ASSERT_NE(model.draft(), nullptr);
    EXPECT_EQ(of(model).notice, std::nullopt);
  }
  // A problem without text hides the list notice rather than falling back to it.
  auto model = holding(response(1, numbered(20)));
  model.notice = N{N::Busy{}};
  EXPECT_EQ(of(model).notice, "The service is busy right now.");
  model.problem = N{N::Status{ServiceStatus::checking}};
  EXPECT_EQ(of(model).notice, copy::templates_full(20));
}

TEST(TemplatesState, RowsNameTheAppsATemplateIsStillAutomaticIn) {
  auto model =
      holding(response(1, {{1, "Letter", {"com.mail", "com.notes"}}, {2, "Memo", {"com.a", "com.b"}}},
                       {rule_json(1, "com.notes"), rule_json(2, "com.a"), rule_json(2, "com.b", "2024-01-01")}));
  model.reduce({TemplatesInput::NamesFound{{{"com.mail", "Mail"}}}});
  const auto state = of(model);
  const auto& list = list_of(state);
  ASSERT_EQ(list.mine.size(), 2U);
  EXPECT_EQ(list.mine[0].detail, copy::templates_automatic_say("Mail", "Letter"));
  EXPECT_EQ(list.mine[1].detail, copy::templates_say("Memo"));
  EXPECT_EQ(list_of(of(model, true)).mine[0].detail, copy::templates_say("Letter")) << "on the phone";
  EXPECT_EQ(list.mine[0].edit.label, copy::templates_edit_label("Letter"));
  EXPECT_EQ(list.mine[0].delete_.id, "templates.delete." + id(1));

  // An application whose name is not known shows its id.
  ASSERT_EQ(list.rules.size(), 3U);
  EXPECT_EQ(list.rules[0].title, copy::templates_learned("Letter", "com.notes"));
  EXPECT_EQ(list.rules[0].detail, copy::templates_learned_on("5 March 2024"));
  EXPECT_EQ(list.rules[0].undo.id, "templates.undo." + id(1) + ".com.notes");
  EXPECT_EQ(list.rules[2].detail, copy::templates_learned_on("2024-01-01")) << "the formatter gave no text";
}

TEST(TemplatesState, TheLearnedDateIsNoonUtcOfThatDay) {
  TableFormatter formatter({{kMarchFifthNoon, "5 March 2024"}});
  EXPECT_EQ(state::learned_date("2024-03-05", formatter), "5 March 2024");
  EXPECT_EQ(
      formatter.asked,
      (std::vector<std::pair<std::int64_t, ports::DateStyle>>{{kMarchFifthNoon, ports::DateStyle::dayMonthYear}}));
  formatter.asked.clear();
  EXPECT_EQ(state::learned_date("2024-03-06", formatter), "2024-03-06") << "the formatter gave no text";
  EXPECT_EQ(formatter.asked[0].first, kMarchFifthNoon + 86'400'000);
  // Out-of-range months and days carry over (the 13th month is January of
  // the next year); a day before 1970 is negative.
  formatter.asked.clear();
  for (const char* text : {"2024-02-34", "2024-13-05", "1969-12-31"}) state::learned_date(text, formatter);
  EXPECT_EQ(formatter.asked[0].first, kMarchFifthNoon);
  EXPECT_EQ(formatter.asked[1].first, kMarchFifthNoon + 306LL * 86'400'000);
  EXPECT_EQ(formatter.asked[2].first, -43'200'000);
  formatter.asked.clear();
  for (const char* text : {"2024-03-5", "+024-03-05", "2024-0a-05", "２０２４-03-05"}) {
    EXPECT_EQ(state::learned_date(text, formatter), text);
  }
  EXPECT_TRUE(formatter.asked.empty());
}

TEST(TemplatesState, StartersConfirmationAndBusyControlsOfTheWriteInFlight) {
  const std::vector<Stored> starters = {
      {90, "Email", {}, "email"}, {91, "No starter"}, {92, "Letter", {}, "clientLetter"}};
  auto model = holding(response(1, {{1, "Letter"}, {2, "Memo"}}, {}, {}, starters));
  auto list = list_of(of(model));
  ASSERT_EQ(list.starters.size(), 2U);
  EXPECT_EQ(list.starters[0].use_control.id, "templates.use.email");
  EXPECT_TRUE(list.starters[0].use_control.enabled);
  EXPECT_EQ(list.starters[1].use_control.id, "templates.use.clientLetter");
  EXPECT_FALSE(list.starters[1].use_control.enabled) << "held by name";

  send(model, {TI::delete_{id(2)}});
  auto state = of(model);
  ASSERT_TRUE(state.confirmation);
  EXPECT_EQ(state.confirmation->title, copy::templates_delete_question("Memo"));
  EXPECT_EQ(ids(state.confirmation->controls),
            (std::vector<std::string>{"templates.confirmDelete", "templates.cancelDelete"}));
  send(model, {TI::confirmDelete{}});
  state = of(model);
  EXPECT_EQ(state.confirmation, std::nullopt);
  list = list_of(state);
  EXPECT_TRUE(list.mine[1].delete_.busy);
  EXPECT_FALSE(list.mine[0].delete_.busy);
  for (const auto& row : list.mine) {
    EXPECT_FALSE(row.edit.enabled);
    EXPECT_FALSE(row.delete_.enabled);
  }
  EXPECT_FALSE(list.paste.enabled);

  model.pending_delete = id(7);
  EXPECT_EQ(of(model).confirmation, std::nullopt) << "no card over a template that is not shown";
}

TEST(TemplatesState, InlineForms) {
  using C = generated::TemplatesControl;
  const generated::ControlRole role{generated::ControlRole::quiet{}};
  EXPECT_EQ(state::inline_(C{"a", "Delete", role, {TI::save{}}, false, false, std::nullopt}), "[ ] Delete");
  EXPECT_EQ(state::inline_(C{"a", "Delete", role, {TI::save{}}, true, true, "Delete Memo"}),
            "[x] Delete (busy) <Delete Memo>");
}

TEST(TemplatesState, TheEditorTitleTrimsTheName) {
  auto model = holding(response(1, numbered(1)));
  open_editor(model, 1);
  for (const auto& [typed, title] :
       std::vector<std::pair<std::string, std::string>>{{"", "Your new template"},
                                                        {"   ", "Your new template"},
                                                        {"  Memo ", copy::templates_editor_title("Memo")}}) {
    send(model, {TI::editName{typed}});
    const auto editor = editor_of(of(model));
    EXPECT_EQ(editor.title, title);
    EXPECT_EQ(editor.name, typed);
  }
}

TEST(TemplatesState, TheEditorWhileItsSaveIsInFlight) {
  auto model = holding(response(1, {{1, "Letter", {}, std::nullopt, {"Plan"}, {"One", "Two", "Three"}}}));
  open_editor(model, 1);
  auto editor = editor_of(of(model));
  EXPECT_FALSE(editor.add_line_enabled) << "three lines";
  EXPECT_EQ(editor.headings[0].status, generated::HeadingStatus::kept);
  EXPECT_EQ(editor.headings[0].keep, std::nullopt);
  EXPECT_FALSE(editor.save.enabled) << "nothing changed";
  send(model, {TI::removeLine{2}});
  editor = editor_of(of(model));
  EXPECT_TRUE(editor.add_line_enabled);
  EXPECT_TRUE(editor.save.enabled);
  ASSERT_TRUE(save_sent(send(model, {TI::save{}})));
  editor = editor_of(of(model));
  EXPECT_FALSE(editor.fields_enabled);
  EXPECT_FALSE(editor.add_line_enabled);
  EXPECT_TRUE(editor.save.busy);
  EXPECT_FALSE(editor.save.enabled);
  EXPECT_FALSE(editor.back.enabled);
  EXPECT_FALSE(editor.traits[0].toggle.enabled);
  EXPECT_EQ(editor.traits[3].toggle.id, "templates.editor.trait.signOffOwnLine");
}

TEST(TemplatesState, AppsWithALearnedRuleOfferToBeMadeAutomaticAgain) {
  auto model = holding(response(1, {{1, "Letter", {"com.mail", "com.notes"}}}, {rule_json(1, "com.mail")}));
  model.reduce({TemplatesInput::NamesFound{{{"com.mail", "Mail"}}}});
  open_editor(model, 1);
  auto apps = editor_of(of(model)).apps;
  ASSERT_EQ(apps.size(), 2U);
  EXPECT_FALSE(apps[0].automatic);
  EXPECT_EQ(apps[0].name, "Mail");
  EXPECT_EQ(apps[0].learned, copy::templates_learned("Letter", "Mail"));
  ASSERT_TRUE(apps[0].restore);
  EXPECT_EQ(apps[0].restore->id, "templates.editor.makeAutomatic.com.mail");
  EXPECT_TRUE(apps[0].restore->enabled);
  EXPECT_EQ(apps[0].remove.label, copy::templates_remove_label("Mail"));
  EXPECT_TRUE(apps[1].automatic);
  EXPECT_EQ(apps[1].name, "com.notes");
  EXPECT_EQ(apps[1].restore, std::nullopt);

  model.page.as<TemplatesPage::Editor>()->draft.restored = {"COM.MAIL"};
  apps = editor_of(of(model)).apps;
  EXPECT_TRUE(apps[0].automatic);
  EXPECT_EQ(apps[0].learned, std::nullopt);
  EXPECT_EQ(apps[0].restore, std::nullopt);
}

TEST(TemplatesState, PendingHeadingsAndSuggestions) {
  auto model = holding(response(1, numbered(1)));
  send(model, {TI::newFromExample{}});
  send(model, {TI::exampleText{"Dear Sam"}});
  send(model, {TI::readExample{}});
  model.reduce({TemplatesInput::ExampleRead{ExampleReading{template_id(50), reading({"Plan"}, {"Kind regards"})},
                                            model.example_request}});
  const auto editor = editor_of(of(model));
  ASSERT_EQ(editor.headings.size(), 1U);
  EXPECT_EQ(editor.headings[0].status, generated::HeadingStatus::pending);
  ASSERT_TRUE(editor.headings[0].keep);
  EXPECT_EQ(editor.headings[0].keep->id, "templates.editor.keepHeading.0");
  EXPECT_EQ(editor.headings[0].remove.label, copy::templates_remove_label("Plan"));
  ASSERT_EQ(editor.suggestions.size(), 1U);
  EXPECT_EQ(editor.suggestions[0].title, copy::templates_add_line("Kind regards"));
  EXPECT_EQ(editor.suggestions[0].accept.title, editor.suggestions[0].title);
  EXPECT_EQ(editor.title, "Your new template");
  EXPECT_TRUE(editor.save.enabled) << "a new template counts as changed";
}

TEST(TemplatesState, PreviewMarksCountUtf16UnitsOfTheLinesTheTemplateAdds) {
  struct Case {
    const char* name;
    std::string preview;
    std::vector<generated::PreviewMark> marks;
  };
  const std::vector<Case> cases = {
      {"padded line", "Dear Sam\n  Kind regards \nBye", {{11, 12}}},
      {"among other words", "Kind regards, Sam", {}},
      {"outside the basic plane", "\xF0\x9F\x98\x80\nKind regards", {{3, 12}}},
      {"each equal line", "Kind regards\nKind regards", {{0, 12}, {13, 12}}},
      {"empty lines", "\n\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state::preview_marks(c.preview, {"  Kind regards ", "   "}), c.marks);
  }
}

TEST(TemplatesState, TheVoiceTryAndItsPreview) {
  auto model = holding(response(1, {{1, "Letter", {}, std::nullopt, {}, {"Kind regards"}}}));
  open_editor(model, 1);
  auto editor = editor_of(of(model));
  ASSERT_TRUE(editor.try_voice);
  EXPECT_TRUE(editor.try_voice->enabled);
  EXPECT_EQ(editor.preview, std::nullopt);
  EXPECT_EQ(editor_of(of(model, true)).try_voice, std::nullopt) << "not on the phone";

  send(model, {TI::tryVoice{}});
  send(model, {TI::previewText{"Dear Sam"}});
  for (const bool phone : {false, true}) {
    editor = editor_of(of(model, phone));
    EXPECT_EQ(editor.try_voice, std::nullopt);
    ASSERT_TRUE(editor.preview);
    EXPECT_EQ(editor.preview->text, "Dear Sam");
    EXPECT_EQ(editor.preview->hint, "Hold your hotkey here and speak. Each try uses this template as it is now.");
    EXPECT_EQ(editor.preview->legend, std::nullopt) << "nothing marked";
  }
  send(model, {TI::previewText{"Dear Sam\nKind regards"}});
  send(model, {TI::editName{" "}});
  editor = editor_of(of(model));
  EXPECT_EQ(editor.preview->marks, (std::vector<generated::PreviewMark>{{9, 12}}));
  EXPECT_EQ(editor.preview->legend, "Marked: lines this template always adds");
  EXPECT_EQ(editor.preview->hint, "Give this template a name");
}

TEST(TemplatesState, TheExamplePage) {
  auto model = holding(response(1, numbered(1)));
  send(model, {TI::newFromExample{}});
  for (const std::size_t length : {8000U, 8001U}) {
    send(model, {TI::exampleText{std::string(length, 'a')}});
    const auto example = std::get<Body::example>(of(model).body.value).value;
    EXPECT_EQ(example.limit, length > 8000 ? std::optional(copy::templates_example_too_long(8000)) : std::nullopt);
    EXPECT_EQ(example.read.enabled, length <= 8000);
  }
  send(model, {TI::exampleText{"Dear Sam"}});
  send(model, {TI::readExample{}});
  const auto example = std::get<Body::example>(of(model).body.value).value;
  EXPECT_FALSE(example.field_enabled);
  EXPECT_TRUE(example.reading);
  EXPECT_TRUE(example.read.busy);
  EXPECT_FALSE(example.read.enabled);
  EXPECT_TRUE(example.back.enabled);
}

}  // namespace velunor::features::templates::state_test

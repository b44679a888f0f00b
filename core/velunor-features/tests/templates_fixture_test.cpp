// The templates pane's examples: the document and its refusals, the emulated
// source under the client's retry policy (with the save that reads again
// after a revision conflict), the driving of the real model with the chooser
// and the application names answered, and the kept document.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue_documents.hpp"
#include "templates_samples.hpp"
#include "velunor/features/templates/templates_state.hpp"
#include "velunor/features/testing/fixture/catalogue_context.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/features/testing/templates/templates_fixture.hpp"
#include "velunor/features/testing/templates/templates_lines.hpp"

namespace velunor::features::templates::fixture_test {

using namespace testing::templates_samples;
using client::error::ClientError;
using protocol::generated::Platform;
using Token = TemplatesFixture::Token;

const ClientError kUnreachable = ClientError::transport(client::error::TransportFailure::unavailable);
const ClientError kViolation = ClientError::protocol_violation();
constexpr const char* kMail = "com.example.mail";
constexpr const char* kNotes = "com.example.notes";

struct Parts {
  std::string app_names = R"({"com.example.mail":"Mail","com.example.notes":"Notes"})";
  std::string locale = R"("en-GB")";
  std::string new_id = "\"" + id(50) + "\"";
  std::string responses = R"({"one":)" +
                          response_json(1, {{1, "Letter", {kMail, "com.example.unknown"}}}, {rule_json(1, kNotes)}, {},
                                        {{90, "Email", {}, "email"}}) +
                          R"(,"two":)" + response_json(2, {{1, "Letter"}, {2, "Memo"}}) + "}";
  std::string readings =
      R"({"layout":{"traits":["shortParagraphs"],"headings":["Summary","Plan"],"lines":["Kind regards"]}})";
  std::string failures = R"({"conflict":{"_tag":"Conflict","reason":"revisionMismatch"},)"
                         R"("duplicate":{"_tag":"Conflict","reason":"duplicatePhrase"}})";
  std::string cases;

  std::string text() const {
    return R"({"appNames":)" + app_names + R"(,"locale":)" + locale + R"(,"newTemplateId":)" + new_id +
           R"(,"responses":)" + responses + R"(,"readings":)" + readings + R"(,"failures":)" + failures +
           R"(,"cases":[)" + cases + "]}";
  }
};

std::string one_case(std::string_view steps) { return R"({"id":"case","steps":)" + std::string(steps) + "}"; }

std::string with_cases(std::string cases) {
  Parts parts;
  parts.cases = std::move(cases);
  return parts.text();
}

TemplatesFixture parsed(const std::string& text) {
  auto fixture = TemplatesFixture::parse(text);
  EXPECT_TRUE(fixture) << text;
  return std::move(fixture).value();
}

TEST(TemplatesFixture, RefusesADocumentThatBreaksARule) {
  auto varied = [](auto change) {
    Parts parts;
    parts.cases = one_case("[]");
    change(parts);
    return parts.text();
  };
  auto stepping = [](std::string_view step) { return with_cases(one_case("[" + std::string(step) + "]")); };
  const std::vector<std::tuple<std::string, std::string, bool>> cases{
      {"the document as written", with_cases(one_case("[]")), true},
      {"no cases and no application names", varied([](Parts& p) {
         p.cases.clear();
         p.app_names = "{}";
       }),
       true},
      {"an application name that is not a text", varied([](Parts& p) { p.app_names = R"({"com.example.mail":1})"; }),
       false},
      {"application names that are not an object", varied([](Parts& p) { p.app_names = R"([])"; }), false},
      {"a locale that is not a text", varied([](Parts& p) { p.locale = "null"; }), false},
      {"a new template id in capitals",
       varied([](Parts& p) { p.new_id = R"("00000000-0000-4000-8000-00000000003A")"; }), false},
      {"a new template id that is no id", varied([](Parts& p) { p.new_id = R"("template-1")"; }), false},
      {"a response that does not decode", varied([](Parts& p) { p.responses = R"({"x":{"library":1}})"; }), false},
      {"a reading that does not decode", varied([](Parts& p) { p.readings = R"({"x":{"traits":["bold"]}})"; }), false},
      {"a failure that does not decode", varied([](Parts& p) { p.failures = R"({"x":{"_tag":"Nobody"}})"; }), false},
      {"readings that are not an object", varied([](Parts& p) { p.readings = "[]"; }), false},
      {"a case without an id", with_cases(R"({"steps":[]})"), false},
      {"a verb outside the table", stepping(R"({"do":"paste"})"), false},
      {"a verb in another letter case", stepping(R"({"do":"Appear"})"), false},
      {"an edit without its template", stepping(R"({"do":"edit"})"), false},
      {"an edit naming its template by number", stepping(R"({"do":"edit","template":1})"), false},
      {"an undo without its app", stepping(R"({"do":"undo","template":"t"})"), false},
      {"an edited heading without its text", stepping(R"({"do":"editHeading","index":0})"), false},
      {"a rename without a text", stepping(R"({"do":"rename"})"), false},
      {"an addApp whose app is not a text", stepping(R"({"do":"addApp","app":1})"), false},
      {"a starter of the list", stepping(R"({"do":"adopt","starter":"soapNote"})"), true},
      {"a starter outside the list", stepping(R"({"do":"adopt","starter":"memo"})"), false},
      {"a starter in capitals", stepping(R"({"do":"adopt","starter":"Email"})"), false},
      {"a trait of the list", stepping(R"({"do":"toggleTrait","trait":"numberedPoints"})"), true},
      {"a trait outside the list", stepping(R"({"do":"toggleTrait","trait":"bold"})"), false},
      {"index 255", stepping(R"({"do":"keepHeading","index":255})"), true},
      {"index 256", stepping(R"({"do":"keepHeading","index":256})"), false},
      {"index -1", stepping(R"({"do":"removeLine","index":-1})"), false},
      {"an index written as a fraction", stepping(R"({"do":"acceptLine","index":1.0})"), false},
      {"answers that are one text", stepping(R"({"do":"appear","answers":"hold"})"), false},
      {"answers holding a number", stepping(R"({"do":"appear","answers":[1]})"), false},
      {"every kind of token",
       stepping(R"({"do":"appear","answers":["hold","transport:unavailable",)"
                R"("response:one","reading:layout","failure:conflict"]})"),
       true},
      {"a response token naming no response", stepping(R"({"do":"appear","answers":["response:nobody"]})"), false},
      {"a reading token naming a response", stepping(R"({"do":"appear","answers":["reading:one"]})"), false},
      {"a failure token naming no failure", stepping(R"({"do":"appear","answers":["failure:layout"]})"), false},
      {"a token outside the vocabulary", stepping(R"({"do":"appear","answers":["list:one"]})"), false},
  };
  for (const auto& [name, text, accepted] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TemplatesFixture::parse(text).has_value(), accepted);
  }
}

TEST(TemplatesFixture, ReadsEachVerbsValuesIntoItsIntent) {
  const auto fixture = parsed(with_cases(one_case(
      R"([{"do":"adopt","starter":"email"},{"do":"undo","template":"t","app":"com.example.mail"},)"
      R"({"do":"editHeading","index":3,"text":"Plan"},{"do":"acceptLine","index":255},)"
      R"({"do":"toggleTrait","trait":"signOffOwnLine"},{"do":"addApp","app":"com.example.notes"},{"do":"addApp"},)"
      R"({"do":"removeApp","app":"com.example.mail"},{"do":"rename","text":"Memo"},)"
      R"({"do":"appear","answers":["hold","response:one"]}])")));
  const auto& steps = fixture.cases.at(0).steps;
  ASSERT_EQ(steps.size(), 10u);
  EXPECT_EQ(steps[0].intent, TI{TI::adoptStarter{wire::StarterId::email}});
  EXPECT_EQ(steps[1].intent, (TI{TI::undoRule{"t", kMail}}));
  EXPECT_EQ(steps[2].intent, (TI{TI::editHeading{3, "Plan"}}));
  EXPECT_EQ(steps[3].intent, TI{TI::acceptSuggestedLine{255}});
  EXPECT_EQ(steps[4].intent, TI{TI::toggleTrait{wire::TemplateTrait::signOffOwnLine}});
  EXPECT_EQ(steps[5].intent, TI{TI::addApp{}});
  EXPECT_EQ(steps[5].chosen_app, kNotes);
  EXPECT_EQ(steps[6].chosen_app, std::nullopt);
  EXPECT_EQ(steps[7].intent, TI{TI::removeApp{kMail}});
  EXPECT_EQ(steps[7].chosen_app, std::nullopt) << "only an addApp answers the chooser";
  EXPECT_EQ(steps[8].intent, TI{TI::editName{"Memo"}});
  EXPECT_EQ(steps[9].answers, (std::vector<Token>{{Token::Hold{}}, {Token::Response{u"one"}}}));
  EXPECT_EQ(fixture.new_template_id, template_id(50));
  EXPECT_EQ(fixture.app_names, (std::vector<std::pair<std::string, std::string>>{{kMail, "Mail"}, {kNotes, "Notes"}}));
}

// The queue of a case, filled with tokens of the test document.
fixture::TokenQueue<Token>& queued(fixture::TokenQueue<Token>& queue, const TemplatesFixture& fixture,
                                   const std::vector<std::u16string>& tokens) {
  std::vector<Token> read;
  for (const auto& text : tokens) read.push_back(fixture.token(text).value());
  queue.append(read);
  return queue;
}

std::vector<Token> tokens_of(const TemplatesFixture& fixture, const std::vector<std::u16string>& texts) {
  std::vector<Token> read;
  for (const auto& text : texts) read.push_back(fixture.token(text).value());
  return read;
}

const TemplatesResponse& response_named(const TemplatesFixture& fixture, std::u16string_view name) {
  return fixture.responses[*fixture::find<TemplatesResponse>(fixture.responses, name)].value;
}

TEST(TemplatesEmulated, ALibraryReadTakesOneTokenPerAttemptUnderTheRetryPolicy) {
  const auto fixture = parsed(with_cases(""));
  const auto& one = response_named(fixture, u"one");
  struct Case {
    std::string name;
    std::vector<std::u16string> tokens;
    std::optional<Answer<TemplatesResponse>> result;
    std::vector<std::u16string> left;
  };
  const std::vector<Case> cases{
      {"no tokens: three attempts, then the policy's final error", {}, std::unexpected(kUnreachable), {}},
      {"unreachable, then the response on the second attempt", {u"transport:unavailable", u"response:one"}, one, {}},
      {"three attempts at most",
       {u"transport:unavailable", u"transport:unavailable", u"transport:unavailable", u"response:one"},
       std::unexpected(kUnreachable),
       {u"response:one"}},
      {"held: pending, the rest kept", {u"hold", u"response:one"}, std::nullopt, {u"response:one"}},
      {"a reading is a protocol violation, not retried",
       {u"reading:layout", u"response:one"},
       std::unexpected(kViolation),
       {u"response:one"}},
      {"a refusal that is not retried",
       {u"failure:duplicate", u"response:one"},
       std::unexpected(ClientError::api(fixture.failures[1].value)),
       {u"response:one"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TokenQueue<Token> queue;
    const TemplatesFixture::Emulated source(fixture, queued(queue, fixture, c.tokens));
    EXPECT_EQ(fixture::polled(source.library()), c.result);
    EXPECT_EQ(queue.left(), tokens_of(fixture, c.left));
  }
}

TEST(TemplatesEmulated, ASaveAnsweredByARevisionConflictReadsTheLibraryAgain) {
  const auto fixture = parsed(with_cases(""));
  using Outcome = std::expected<TemplatesResponse, SaveFailure>;
  const auto& two = response_named(fixture, u"two");
  struct Case {
    std::string name;
    std::vector<std::u16string> tokens;
    std::optional<Outcome> outcome;
    std::vector<std::u16string> left;
  };
  const std::vector<Case> cases{
      {"saved", {u"response:two", u"response:one"}, two, {u"response:one"}},
      {"a reading body", {u"reading:layout"}, std::unexpected(SaveFailure::Failed{kViolation}), {}},
      {"a conflict and the library read again",
       {u"failure:conflict", u"response:two", u"response:one"},
       std::unexpected(SaveFailure::Outdated{two}),
       {u"response:one"}},
      {"a conflict with no token left for the second read",
       {u"failure:conflict"},
       std::unexpected(SaveFailure::Failed{kUnreachable}),
       {}},
      {"a conflict whose second read is held",
       {u"failure:conflict", u"hold", u"response:two"},
       std::nullopt,
       {u"response:two"}},
      {"a held save", {u"hold", u"response:two"}, std::nullopt, {u"response:two"}},
      {"another conflict reads nothing again",
       {u"failure:duplicate", u"response:two"},
       std::unexpected(SaveFailure::Failed{ClientError::api(fixture.failures[1].value)}),
       {u"response:two"}},
  };
  const auto library = two.library();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TokenQueue<Token> queue;
    const TemplatesFixture::Emulated source(fixture, queued(queue, fixture, c.tokens));
    EXPECT_EQ(fixture::polled(source.save(library)), c.outcome);
    EXPECT_EQ(queue.left(), tokens_of(fixture, c.left));
  }
}

TEST(TemplatesScripted, AnswersEachRequestAsTheLivePaneFillsIt) {
  const auto fixture = parsed(with_cases(""));
  TemplatesFixture::Scripted scripted(fixture);
  scripted.step({TI{TI::readExample{}}, tokens_of(fixture, {u"reading:layout", u"response:one", u"response:one"}), {}});
  {
    SCOPED_TRACE("the example's reading comes with the document's new id");
    auto input = scripted.call({TemplatesCall::ReadExample{"Dear Sam", 4}});
    ASSERT_TRUE(input);
    const auto& read = std::get<TemplatesInput::ExampleRead>(input->value);
    EXPECT_EQ(read.request, 4u);
    ASSERT_TRUE(read.result);
    EXPECT_EQ(read.result->id, template_id(50));
    EXPECT_EQ(read.result->reading, fixture.readings[0].value);
  }
  {
    SCOPED_TRACE("a library body given to an example read");
    auto input = scripted.call({TemplatesCall::ReadExample{"Dear Sam", 5}});
    ASSERT_TRUE(input);
    EXPECT_EQ(std::get<TemplatesInput::ExampleRead>(input->value).result, std::unexpected(kViolation));
  }
  {
    SCOPED_TRACE("the profession is known at once, takes no token and is none");
    auto input = scripted.call({TemplatesCall::ReadProfession{6}});
    ASSERT_TRUE(input);
    const auto& read = std::get<TemplatesInput::ProfessionRead>(input->value);
    EXPECT_EQ(read.request, 6u);
    EXPECT_EQ(read.profession, ProfessionSlot::of(std::nullopt));
    EXPECT_EQ(scripted.left(), tokens_of(fixture, {u"response:one"}));
  }
  {
    SCOPED_TRACE("the library read carries its generation back");
    auto input = scripted.call({TemplatesCall::ReadLibrary{9}});
    ASSERT_TRUE(input);
    const auto& read = std::get<TemplatesInput::LibraryRead>(input->value);
    EXPECT_EQ(read.generation, 9u);
    EXPECT_EQ(read.result, response_named(fixture, u"one"));
  }
  {
    SCOPED_TRACE("a held save is no input at all");
    scripted.step({TI{TI::save{}}, tokens_of(fixture, {u"hold"}), {}});
    EXPECT_EQ(scripted.call({TemplatesCall::Save{response_named(fixture, u"one").library(), 3}}), std::nullopt);
  }
}

// Every request the case makes, in order, answered by the case's own
// `Scripted`.
class Recording final : public TemplatesFixture::Runner {
 public:
  explicit Recording(const TemplatesFixture& fixture) : scripted_(fixture) {}
  void step(const TemplatesFixture::Step& step) override { scripted_.step(step); }
  std::optional<TemplatesInput> call(TemplatesCall call) override {
    calls.push_back(call);
    return scripted_.call(std::move(call));
  }
  std::vector<Token> left() const { return scripted_.left(); }

  std::vector<TemplatesCall> calls;

 private:
  TemplatesFixture::Scripted scripted_;
};

TEST(TemplatesFixture, ARunnerOfItsOwnSeesEveryRequestInOrder) {
  // The first step's third token is left for the adoption's save.
  const auto fixture = parsed(with_cases(
      one_case(R"([{"do":"appear","answers":["transport:unavailable","response:one","response:two"]},)"
               R"({"do":"adopt","starter":"email"},{"do":"newFromExample"},{"do":"exampleText","text":"Dear Sam"},)"
               R"({"do":"readExample","answers":["hold"]}])")));
  Recording runner(fixture);
  const auto model = fixture.drive_with(fixture.cases.at(0), false, runner);
  ASSERT_EQ(runner.calls.size(), 5u);
  EXPECT_EQ(runner.calls[0], (TemplatesCall{TemplatesCall::ReadProfession{1}}));
  EXPECT_EQ(runner.calls[1], (TemplatesCall{TemplatesCall::ReadLibrary{1}}));
  ASSERT_TRUE(std::holds_alternative<TemplatesCall::Save>(runner.calls[2].value));
  EXPECT_EQ(std::get<TemplatesCall::Save>(runner.calls[2].value).library.templates().size(), 2u)
      << "the starter joins the user's template";
  EXPECT_EQ(runner.calls[3], (TemplatesCall{TemplatesCall::ReadProfession{2}}));
  EXPECT_EQ(runner.calls[4], (TemplatesCall{TemplatesCall::ReadExample{"Dear Sam", model.example_request}}));
  EXPECT_TRUE(runner.left().empty());
  ASSERT_TRUE(model.shown.library);
  EXPECT_EQ(names_of(model.shown.library->templates), (std::vector<std::string>{"Letter", "Memo"}))
      << "the save took the token the read left";
}

TEST(TemplatesFixture, AHeldReadKeepsTheReadingFormAndLeavesLaterTokens) {
  const auto fixture = parsed(
      with_cases(one_case(R"([{"do":"appear","answers":["hold"]},{"do":"tryAgain","answers":["response:one"]}])")));
  Recording runner(fixture);
  const auto model = fixture.drive_with(fixture.cases.at(0), false, runner);
  EXPECT_EQ(runner.left(), tokens_of(fixture, {u"response:one"}));
  testing::PlainFormatter formatter;
  const auto lines = generated::visible_lines(state::of_on(model, formatter, false));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], R"(spinner "Reading your templates")");
}

// The names of the apps the open editor lists.
std::vector<std::string> editor_apps(const TemplatesModel& model) {
  testing::PlainFormatter formatter;
  const auto state = state::of_on(model, formatter, false);
  std::vector<std::string> names;
  for (const auto& app : std::get<generated::TemplatesBody::editor>(state.body.value).value.apps) {
    names.push_back(app.name);
  }
  return names;
}

TEST(TemplatesFixture, TheChooserAndTheNamesAreAnsweredFromTheStepAndTheDocument) {
  const std::string open =
      R"([{"do":"appear","answers":["response:one"]},{"do":"edit","template":")" + id(1) + R"("},)";
  struct Case {
    std::string name;
    std::string app_names;
    std::string add;
    std::vector<std::string> apps;
    std::map<std::string, std::string> known;
  };
  const std::vector<Case> cases{
      // The learned rule's app is named too; the unknown id is left out.
      {"no app chosen",
       Parts{}.app_names,
       R"({"do":"addApp"})",
       {"Mail", "com.example.unknown"},
       {{kMail, "Mail"}, {kNotes, "Notes"}}},
      {"the step's app chosen",
       Parts{}.app_names,
       R"({"do":"addApp","app":"com.example.notes"})",
       {"Mail", "com.example.unknown", "Notes"},
       {{kMail, "Mail"}, {kNotes, "Notes"}}},
      {"no names at all",
       "{}",
       R"({"do":"addApp","app":"com.example.notes"})",
       {kMail, "com.example.unknown", kNotes},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parts parts;
    parts.app_names = c.app_names;
    parts.cases = one_case(open + c.add + "]");
    const auto fixture = parsed(parts.text());
    const auto model = fixture.drive(fixture.cases.at(0), false);
    EXPECT_EQ(editor_apps(model), c.apps);
    EXPECT_EQ(model.app_names, c.known) << "only the names the document knows";
  }
}

TEST(TemplatesFixture, TheKeptDocumentReachesEachFormAlikeOnEveryRunAndThread) {
  const auto text = testing::catalogue_documents::read("templates.json");
  const auto fixture = parsed(text);
  testing::PlainFormatter formatter;
  const auto desktop = fixture.catalogue(formatter, fixture::catalogue_context(Platform::macos, std::nullopt));
  const std::map<std::string, std::string> shows{
      {"reading", R"(spinner "Reading your templates")"},
      {"unreachable", "message Velunor's service didn't answer"},
      {"list",
       "rule Learned: Client letter template not automatic in Chat | From your choices on 2026-02-14 | "
       "[x] Undo <Make Client letter template automatic in Chat again>"},
      {"refreshing", R"(spinner "Reading your templates")"},
      {"delete-question", "dialog.[x] Delete (templates.confirmDelete)"},
      {"deleting",
       "template Session notes | Automatic in Notes, com.example.unlisted \u00b7 say \u201cSession "
       "notes\u201d | [ ] Edit <Edit Session notes template> | [ ] Delete (busy) <Delete Session notes "
       "template>"},
      {"adopting", "starter Email | say \u201cEmail\u201d | [ ] Use (busy) <Use Email template> (templates.use.email)"},
      {"adopted",
       "template Email | say \u201cEmail\u201d | [x] Edit <Edit Email template> | [x] Delete <Delete Email "
       "template>"},
      {"example", "example.length 42"},
      {"example-reading", R"(spinner "Reading your example")"},
      {"from-example", "suggestion [x] Add this exact line: Call me on 01 234 5678"},
      {"shaped", "heading Background (kept) | [x] Remove <Remove Background>"},
      {"apps", "notice Notes was automatic in Session notes template. Saving moves it here."},
      {"renamed", R"(field Name = "Letters to clients")"},
      {"saved",
       "template Letters to clients | Automatic in Mail \u00b7 say \u201cLetters to clients\u201d | [x] Edit "
       "<Edit Letters to clients template> | [x] Delete <Delete Letters to clients template>"},
      {"changed-elsewhere",
       "notice Your templates changed elsewhere. Your changes are still here: save again to keep them."},
      {"preview", "preview.length 42 | marks 30+12"},
      {"preview-unmarked", "preview.length 29"},
  };
  testing::catalogue_documents::expect_forms(desktop, fixture.cases, shows);
  for (const auto& [id_, line] : shows) {
    EXPECT_NE(std::ranges::find(fixture.cases, id_, &TemplatesFixture::Case::id), fixture.cases.end()) << id_;
  }
  {
    SCOPED_TRACE("the phone's form, with and without the account page");
    const auto phone = fixture.catalogue(formatter, fixture::catalogue_context(Platform::ios, std::nullopt));
    const auto linked =
        fixture.catalogue(formatter, fixture::catalogue_context(Platform::ios, "https://velunor.example/account"));
    ASSERT_EQ(phone.size(), desktop.size());
    const auto at = std::ranges::find(phone, std::string("renamed"), [](const auto& entry) { return entry.first; });
    const auto lines = generated::visible_lines(at->second);
    EXPECT_EQ(std::ranges::count(lines, std::string("[x] Try with your voice (templates.editor.tryVoice)")), 0)
        << "no voice try on the phone";
    const auto pending = [](const auto& entries) {
      const auto found =
          std::ranges::find(entries, std::string("deletion-pending"), [](const auto& e) { return e.first; });
      return generated::visible_lines(found->second);
    };
    const std::string manage = "[x] Manage account (templates.manageAccount)";
    EXPECT_EQ(std::ranges::count(pending(phone), manage), 0);
    EXPECT_EQ(std::ranges::count(pending(linked), manage), 1);
  }
  EXPECT_EQ(desktop, parsed(text).catalogue(formatter, fixture::catalogue_context(Platform::macos, std::nullopt)));
  const auto results = testing::catalogue_documents::on_threads(2, [&text] {
    testing::PlainFormatter own;
    auto again = TemplatesFixture::parse(text);
    return again ? again->catalogue(own, fixture::catalogue_context(Platform::macos, std::nullopt))
                 : std::vector<std::pair<std::string, generated::TemplatesState>>{};
  });
  for (const auto& result : results) EXPECT_EQ(result, desktop);
}

}  // namespace velunor::features::templates::fixture_test

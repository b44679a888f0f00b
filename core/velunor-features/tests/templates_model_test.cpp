// The templates pane's list and its writes: reads and their failures,
// deletion, starters, learned rules and how save answers are taken.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "templates_samples.hpp"

namespace velunor::features::templates::model_test {

using namespace testing::templates_samples;
namespace panes = testing::library_panes;
using N = TemplatesNotice;

const ClientError kRateLimited = panes::api(R"({"_tag":"RateLimited","retryAfterMs":1000})");
const ClientError kUnavailable = panes::api(R"({"_tag":"ServiceUnavailable","reason":"draining"})");

TEST(TemplatesList, AReadOvertakenByAnotherIsIgnoredAndTheNewerOneStaysInFlight) {
  auto model = holding(response(1, numbered(1)));
  const std::uint64_t first = model.read_generation;
  send(model, {TI::appeared{}});
  answer_read(model, std::unexpected(panes::kUnreachable));
  const std::uint64_t second = model.read_generation;
  ASSERT_TRUE(model.offered({TI::tryAgain{}}));
  const auto effects = send(model, {TI::tryAgain{}});
  EXPECT_EQ(effects_of<TemplatesEffect::Call>(effects),
            (std::vector<TemplatesEffect::Call>{{{TemplatesCall::ReadLibrary{second + 1}}}}));
  for (const std::uint64_t stale : {first, second}) {
    model.reduce({TemplatesInput::LibraryRead{response(9, numbered(3)), stale}});
    EXPECT_TRUE(model.reading);
    EXPECT_EQ(model.shown.status, ServiceStatus::checking);
    EXPECT_EQ(model.template_count(), 1U);
  }
  answer_read(model, response(2, numbered(2)));
  EXPECT_FALSE(model.reading);
  EXPECT_EQ(model.shown.status, ServiceStatus::ready);
  EXPECT_EQ(model.template_count(), 2U);
}

TEST(TemplatesList, ReadFailuresKeepOrDropTheLibrary) {
  struct Case {
    const char* name;
    ClientError error;
    bool kept;
    ServiceStatus status;
    std::optional<TemplatesNotice> notice;
    std::vector<TI> recovery;
  };
  const std::vector<Case> cases = {
      {"unreachable",
       panes::kUnreachable,
       true,
       ServiceStatus::unreachable,
       N{N::Status{ServiceStatus::unreachable}},
       {{TI::tryAgain{}}}},
      {"rate limited",
       kRateLimited,
       true,
       ServiceStatus::of(kRateLimited),
       N{N::TooManyRequests{}},
       {{TI::tryAgain{}}}},
      {"busy", kUnavailable, true, ServiceStatus::of(kUnavailable), N{N::Busy{}}, {{TI::tryAgain{}}}},
      {"signed out", panes::kSignedOut, false, ServiceStatus::signInRequired, std::nullopt, {{TI::signIn{}}}},
      {"cancelled", panes::kCancelled, true, ServiceStatus::checking, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = holding(response(1, numbered(1)));
    send(model, {TI::appeared{}});
    answer_read(model, std::unexpected(c.error));
    EXPECT_FALSE(model.reading);
    EXPECT_EQ(model.shown.library.has_value(), c.kept);
    EXPECT_EQ(model.shown.status, c.status);
    EXPECT_EQ(model.notice, c.notice);
    EXPECT_EQ(model.status_intents(), c.recovery);
    for (const auto& intent : c.recovery) EXPECT_TRUE(model.offered(intent));
  }
}

TEST(TemplatesList, AnOlderRevisionIsDroppedButMarksTheLibraryReady) {
  auto model = holding(response(5, numbered(2)));
  send(model, {TI::appeared{}});
  answer_read(model, std::unexpected(panes::kUnreachable));
  send(model, {TI::tryAgain{}});
  answer_read(model, response(4, numbered(1)));
  EXPECT_EQ(model.shown.status, ServiceStatus::ready);
  EXPECT_EQ(model.notice, std::nullopt);
  EXPECT_EQ(model.shown.library->revision, 5);
  EXPECT_EQ(model.template_count(), 2U);
}

TEST(TemplatesList, APendingDeletionFollowsTheLibrary) {
  auto model = holding(response(1, numbered(2)));
  send(model, {TI::delete_{id(2)}});
  EXPECT_EQ(model.pending_delete, id(2));
  EXPECT_TRUE(model.offered({TI::confirmDelete{}}));
  EXPECT_FALSE(model.offered({TI::edit{id(1)}})) << "the list waits for the answer";

  // Still held: the question stays.
  send(model, {TI::appeared{}});
  answer_read(model, response(2, numbered(2)));
  EXPECT_EQ(model.pending_delete, id(2));
  // Gone: the question goes.
  send(model, {TI::appeared{}});
  answer_read(model, response(3, numbered(1)));
  EXPECT_EQ(model.pending_delete, std::nullopt);

  // A question left over a template that is no longer shown can only be
  // cancelled.
  model.pending_delete = id(7);
  EXPECT_FALSE(model.offered({TI::confirmDelete{}}));
  EXPECT_TRUE(model.offered({TI::cancelDelete{}}));
  EXPECT_TRUE(send(model, {TI::confirmDelete{}}).empty());
  send(model, {TI::cancelDelete{}});
  EXPECT_EQ(model.pending_delete, std::nullopt);
}

TEST(TemplatesList, ConfirmingADeletionSendsTheLibraryWithoutTheTemplateAndWhatWasLearnedForIt) {
  auto model = holding(response(3, {{1, "Letter", {"com.mail"}}, {2, "Memo", {"com.notes"}}},
                                {rule_json(1, "com.mail"), rule_json(2, "com.notes")},
                                {switch_json(1, "com.mail"), switch_json(2, "com.notes")}));
  send(model, {TI::delete_{id(1)}});
  const auto sent = save_sent(send(model, {TI::confirmDelete{}}));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->library.revision(), 3);
  EXPECT_EQ(names_of(sent->library.templates()), std::vector<std::string>{"Memo"});
  ASSERT_EQ(sent->library.learned().size(), 1U);
  EXPECT_EQ(sent->library.learned()[0].template_id().text(), id(2));
  ASSERT_EQ(sent->library.switches().size(), 1U);
  EXPECT_EQ(sent->library.switches()[0].template_id().text(), id(2));
  EXPECT_EQ(model.pending_delete, std::nullopt);
}

TEST(TemplatesList, StartersAndExamplesNeedRoomForOneMore) {
  const std::vector<Stored> starters = {{90, "Email", {}, "email"}};
  for (const int held : {19, 20}) {
    SCOPED_TRACE(held);
    auto model = holding(response(1, numbered(held), {}, {}, starters));
    EXPECT_EQ(model.offered({TI::adoptStarter{wire::StarterId::email}}), held < 20);
    EXPECT_EQ(model.offered({TI::newFromExample{}}), held < 20);
  }
}

TEST(TemplatesList, AStarterHeldByNameUnderAnotherIdCannotBeAdopted) {
  const std::vector<Stored> starters = {{90, "Meeting notes", {}, "meetingNotes"}, {91, "Email", {}, "email"}};
  auto model = holding(response(1, {{1, "MEETING   Notes"}}, {}, {}, starters));
  EXPECT_FALSE(model.offered({TI::adoptStarter{wire::StarterId::meetingNotes}}));
  ASSERT_TRUE(model.offered({TI::adoptStarter{wire::StarterId::email}}));
  const auto sent = save_sent(send(model, {TI::adoptStarter{wire::StarterId::email}}));
  ASSERT_TRUE(sent);
  EXPECT_EQ(names_of(sent->library.templates()), (std::vector<std::string>{"MEETING   Notes", "Email"}));
  EXPECT_EQ(sent->library.templates()[1].template_id().text(), id(91));
  EXPECT_EQ(sent->library.templates()[1].starter(), wire::StarterId{wire::StarterId::email});
}

TEST(TemplatesList, UndoingARuleFindsItWhateverTheLetterCaseOfItsApplication) {
  auto model =
      holding(response(2, {{1, "Letter", {"com.Mail"}}}, {rule_json(1, "com.Mail"), rule_json(1, "com.notes")}));
  const TI undo{TI::undoRule{id(1), "COM.MAIL"}};
  ASSERT_TRUE(model.offered(undo));
  const auto sent = save_sent(send(model, undo));
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->library.learned().size(), 1U);
  EXPECT_EQ(sent->library.learned()[0].application().text(), "com.notes");
  EXPECT_FALSE(model.offered({TI::undoRule{id(1), "com.notes"}})) << "one write at a time";
}

TEST(TemplatesList, SigningOutDuringAnEditorSaveMakesItsAnswerStale) {
  auto model = holding(response(1, numbered(1)));
  open_editor(model, 1);
  send(model, {TI::editName{"Letter"}});
  const auto sent = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(sent);
  model.reduce({TemplatesInput::SignOut{}});
  EXPECT_FALSE(model.saves.current);
  model.reduce({TemplatesInput::SaveAnswered{response(2, {{1, "Letter"}}), sent->write}});
  EXPECT_EQ(model.shown.library, std::nullopt);
  EXPECT_TRUE(model.page.is<TemplatesPage::List>());
  EXPECT_EQ(model.shown.status, ServiceStatus::checking);
}

TEST(TemplatesList, WithoutASourceNothingIsRead) {
  TemplatesModel model(false, false);
  EXPECT_EQ(model.shown.status, ServiceStatus::unsupportedBuild);
  EXPECT_TRUE(send(model, {TI::appeared{}}).empty());
  EXPECT_EQ(model.shown.status, ServiceStatus::unsupportedBuild);
}

// Writes.

TEST(TemplatesSaves, OfTwoWritesOnlyTheSecondAnswerCounts) {
  Saves saves;
  const auto first = saves.start({WriteKind::Delete{id(1)}});
  const auto second = saves.start({WriteKind::Delete{id(2)}});
  EXPECT_EQ(saves.answer(first, response(2, numbered(2))), std::nullopt);
  ASSERT_TRUE(saves.current);
  EXPECT_EQ(saves.answer(second, response(3, numbered(1))),
            (SaveOutcome{SaveOutcome::Saved{response(3, numbered(1)), false}}));
  EXPECT_FALSE(saves.current);
  EXPECT_EQ(saves.answer(second, response(3, numbered(1))), std::nullopt) << "answered once";
}

TEST(TemplatesSaves, AnswersAreTakenByTheirKind) {
  struct Case {
    const char* name;
    ClientError error;
    std::optional<SaveOutcome> outcome;
  };
  const auto failed = [](TemplatesNotice notice, bool reread) {
    return SaveOutcome{SaveOutcome::Failed{notice, reread}};
  };
  const std::vector<Case> cases = {
      {"transport", panes::kUnreachable, failed({N::SaveFailed{}}, true)},
      {"indeterminate", ClientError::indeterminate(client::operations::ControlOperation::saveTemplates),
       failed({N::SaveFailed{}}, true)},
      {"another conflict", panes::conflict("duplicatePhrase"), failed({N::SaveFailed{}}, false)},
      {"full", panes::limit_exceeded("templates", 20), failed({N::Full{20}}, false)},
      {"rate limited", kRateLimited, failed({N::TooManyRequests{}}, false)},
      {"busy", kUnavailable, failed({N::Busy{}}, false)},
      {"signed out", panes::kSignedOut, SaveOutcome{SaveOutcome::Drop{ServiceStatus::signInRequired}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Saves saves;
    const auto id = saves.start({WriteKind::Delete{"x"}});
    EXPECT_EQ(saves.answer(id + 1, std::unexpected(SaveFailure::Failed{c.error})), std::nullopt) << "another write";
    EXPECT_EQ(saves.answer(id, std::unexpected(SaveFailure::Failed{c.error})), c.outcome);
    EXPECT_FALSE(saves.current);
    const auto* refused = std::get_if<SaveOutcome::Failed>(&c.outcome->value);
    EXPECT_EQ(saves.settling.has_value(), refused != nullptr && refused->reread) << "settles later";
  }
}

TEST(TemplatesSaves, ALostSaveSettlesOnTheNextRead) {
  struct Case {
    const char* name;
    bool edited;
    bool closes;
  };
  for (const Case& c : {Case{"unchanged", false, true}, Case{"edited meanwhile", true, false}}) {
    SCOPED_TRACE(c.name);
    auto model = holding(response(1, {{1, "Letter"}}));
    open_editor(model, 1);
    send(model, {TI::editName{"Letter to Sam"}});
    const auto sent = save_sent(send(model, {TI::save{}}));
    ASSERT_TRUE(sent);
    const auto rereads = model.reduce(
        {TemplatesInput::SaveAnswered{std::unexpected(SaveFailure::Failed{panes::kUnreachable}), sent->write}});
    EXPECT_EQ(model.problem, TemplatesNotice{N::SaveFailed{}});
    ASSERT_EQ(effects_of<TemplatesEffect::Call>(rereads).size(), 1U);
    if (c.edited) send(model, {TI::toggleTrait{wire::TemplateTrait::numberedPoints}});
    answer_read(model, response(2, {{1, "Letter to Sam"}}));
    EXPECT_EQ(model.problem, std::nullopt);
    EXPECT_EQ(model.page.is<TemplatesPage::List>(), c.closes);
    EXPECT_FALSE(model.saves.settling);
  }
}

TEST(TemplatesSaves, AConflictShowsTheServersLibraryAndKeepsTheDraft) {
  auto model = holding(response(1, {{1, "Letter"}}));
  open_editor(model, 1);
  send(model, {TI::editName{"Letter to Sam"}});
  const auto sent = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(sent);
  model.reduce({TemplatesInput::SaveAnswered{
      std::unexpected(SaveFailure::Outdated{response(4, {{1, "Letter"}, {2, "Memo"}})}), sent->write}});
  EXPECT_EQ(model.problem, TemplatesNotice{N::ChangedElsewhere{}});
  EXPECT_EQ(model.shown.library->revision, 4);
  ASSERT_NE(model.draft(), nullptr);
  EXPECT_EQ(model.draft()->name, "Letter to Sam");
  // Saving again goes on top of the new revision.
  const auto again = save_sent(send(model, {TI::save{}}));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->library.revision(), 4);
}

TEST(TemplatesDebug, ExamplesLinesAndPreviewsAreRedacted) {
  auto model = holding(response(1, {{1, "Letter", {}, std::nullopt, {"Plan"}, {"Call me on 0123"}}}));
  send(model, {TI::newFromExample{}});
  send(model, {TI::exampleText{"Dear Sam, my secret"}});
  std::ostringstream shown;
  shown << model << "\n"
        << TemplatesEffect{TemplatesEffect::Call{{TemplatesCall::ReadExample{"Dear Sam, my secret", 1}}}} << "\n"
        << TemplatesInput{TemplatesInput::Intent{{TI::exampleText{"Dear Sam, my secret"}}}};
  send(model, {TI::back{}});
  open_editor(model, 1);
  send(model, {TI::tryVoice{}});
  send(model, {TI::previewText{"my secret preview"}});
  shown << "\n" << model << "\n" << TemplatesInput{TemplatesInput::Intent{{TI::previewText{"my secret preview"}}}};
  const std::string text = shown.str();
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
  EXPECT_EQ(text.find("0123"), std::string::npos) << text;
  EXPECT_NE(text.find("[REDACTED]"), std::string::npos);
  EXPECT_NE(text.find("Letter"), std::string::npos) << "names print as they are";
  EXPECT_NE(text.find("Plan"), std::string::npos) << "headings print as they are";
}

}  // namespace velunor::features::templates::model_test

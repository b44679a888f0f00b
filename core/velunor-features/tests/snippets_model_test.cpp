#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "velunor/features/snippets/snippets_model.hpp"

namespace velunor::features::snippets::model_test {

using namespace testing::library_panes;
using I = generated::SnippetsIntent;
using In = SnippetsInput;
using E = SnippetsEffect;
using Effects = std::vector<SnippetsEffect>;
using Phase = SnippetPhase;
using client::snippets::SnippetInput;
using client::snippets::TextRefusal;

Effects send(SnippetsModel& model, I intent) { return model.reduce({In::Intent{std::move(intent)}}); }

E list_call(std::optional<std::string> query, std::uint64_t generation) {
  return {E::Call{{SnippetsCall::List{std::move(query), generation, 100}}}};
}

// A pane that appeared and read `snippets` without a query.
SnippetsModel reading(std::vector<Snippet> snippets, std::int64_t total, bool sheet = false) {
  SnippetsModel model(true, true, 100, sheet);
  send(model, {I::appeared{}});
  model.reduce({In::Listed{std::nullopt, snippet_listing(std::move(snippets), total), model.read_generation}});
  return model;
}

client::snippets::CheckedSnippet checked(std::string_view trigger, std::string_view expansion) {
  return SnippetInput::check(trigger, expansion).value();
}

// A new snippet typed and saved; the create's call.
SnippetsCall::Create typed_new(SnippetsModel& model, std::string trigger, std::string expansion) {
  send(model, {I::add{}});
  send(model, {I::triggerChanged{std::move(trigger)}});
  send(model, {I::expansionChanged{std::move(expansion)}});
  const Effects saving = send(model, {I::save{}});
  EXPECT_EQ(saving.size(), 1U);
  return std::get<SnippetsCall::Create>(std::get<E::Call>(saving.at(0).value).call.value);
}

TEST(SnippetsModel, LeavingAChangedFormAsksFirst) {
  SnippetsModel model = reading({snippet(1, "sign off", "Kind regards")}, 1);
  send(model, {I::edit{id(1)}});
  const std::uint64_t editing = model.form_id;
  EXPECT_EQ(send(model, {I::add{}}), Effects{}) << "an unchanged form is left at once";
  EXPECT_GT(model.form_id, editing);
  EXPECT_EQ(model.form->snippet, std::nullopt);

  send(model, {I::triggerChanged{"addr"}});
  const std::uint64_t typed = model.form_id;
  send(model, {I::add{}});
  EXPECT_EQ(model.pending_target, (FormTarget{FormTarget::Kind::New, std::nullopt}));
  EXPECT_EQ(model.form->trigger, "addr") << "nothing opened yet";
  send(model, {I::keepEditing{}});
  EXPECT_EQ(model.pending_target, std::nullopt);

  send(model, {I::edit{id(1)}});
  ASSERT_TRUE(model.pending_target.has_value());
  EXPECT_EQ(model.pending_target->kind, FormTarget::Kind::Edit);
  send(model, {I::add{}});
  send(model, {I::discard{}});
  EXPECT_EQ(model.pending_target, std::nullopt);
  ASSERT_TRUE(model.form.has_value());
  EXPECT_EQ(model.form->trigger, "");
  EXPECT_GT(model.form_id, typed);

  // A delete question replaces the discard question.
  send(model, {I::triggerChanged{"addr"}});
  send(model, {I::cancel{}});
  ASSERT_TRUE(model.pending_target.has_value());
  send(model, {I::delete_{id(1)}});
  EXPECT_EQ(model.pending_target, std::nullopt);
  EXPECT_EQ(model.deletion->kind, SnippetDeletion::Kind::Asking);
}

TEST(SnippetsModel, SavesSendOnlyWhatChanged) {
  const Snippet stored = snippet(1, "sign off", "Kind regards");
  SnippetsModel model = reading({stored}, 1);

  // A blank trigger is refused first, whatever the expansion.
  send(model, {I::add{}});
  send(model, {I::triggerChanged{"   "}});
  EXPECT_EQ(send(model, {I::save{}}), Effects{});
  EXPECT_EQ(model.form->phase,
            (Phase{Phase::Editing{client::snippets::SnippetRefusal::trigger(TextRefusal::empty())}}));

  // Unchanged once checked: nothing is sent and the form shows it as saved.
  send(model, {I::edit{id(1)}});
  send(model, {I::discard{}});
  send(model, {I::expansionChanged{"Kind regards\r\n"}});
  const std::uint64_t form = model.form_id;
  EXPECT_EQ(send(model, {I::save{}}), Effects{});
  EXPECT_EQ(model.form->expansion, "Kind regards");
  EXPECT_FALSE(model.form->changed());
  EXPECT_EQ(model.form_id, form);

  // The expansion alone changed: no trigger is sent.
  send(model, {I::expansionChanged{"Best"}});
  const auto [trigger, expansion] = checked("sign off", "Best");
  EXPECT_EQ(send(model, {I::save{}}),
            (Effects{{E::Call{{SnippetsCall::Update{stored, trigger, expansion, std::nullopt, "Best", form}}}}}));
  EXPECT_TRUE(model.form->phase.is<Phase::Saving>());
  EXPECT_FALSE(model.offered({I::cancel{}}));
}

TEST(SnippetsModel, CreateRefusalsBecomeFormPhases) {
  struct Row {
    const char* name;
    ClientError error;
    Phase phase;
  };
  const std::vector<Row> rows = {
      {"a dictionary entry", conflict("triggerInDictionary"), {Phase::InDictionary{"addr"}}},
      {"a template's name", conflict("triggerIsTemplateName"), {Phase::TemplateName{"addr"}}},
      {"full", limit_exceeded("snippets", 25), {Phase::Full{25}}},
      {"expansion refused",
       validation_failed("expansion", "tooLong"),
       {Phase::Editing{client::snippets::SnippetRefusal::expansion(TextRefusal::too_long(4000))}}},
      {"not found on create", not_found("snippet"), {Phase::Failed{ServiceStatus::failed}}},
      {"no answer", kUnreachable, {Phase::Failed{ServiceStatus::unreachable}}},
  };
  for (const auto& row : rows) {
    SnippetsModel model = reading({}, 0);
    auto create = typed_new(model, "addr", "1 Main St");
    EXPECT_EQ(model.reduce({In::Created{create.trigger, create.expansion, std::unexpected(row.error), create.form}}),
              Effects{})
        << row.name;
    EXPECT_EQ(model.form->phase, row.phase) << row.name;
  }
}

TEST(SnippetsModel, ADuplicateTriggerOnCreateIsSettledByALookup) {
  SnippetsModel model = reading({snippet(1, "sign off", "Kind regards")}, 1);
  auto create = typed_new(model, "addr", "1 Main St");
  const Effects looking = model.reduce(
      {In::Created{create.trigger, create.expansion, std::unexpected(conflict("duplicateTrigger")), create.form}});
  EXPECT_EQ(looking, (Effects{{E::Call{{SnippetsCall::Lookup{create.trigger, create.expansion, std::nullopt,
                                                             create.form, LookupReason::DuplicateOnCreate}}}}}));
  EXPECT_TRUE(model.form->phase.is<Phase::Saving>());

  // Exactly these texts on the server: the create took effect, once.
  const SnippetMatch same{SnippetMatch::Kind::Same, snippet(2, "addr", "1 Main St")};
  EXPECT_EQ(model.reduce(
                {In::LookedUp{same, create.trigger, create.expansion, create.form, LookupReason::DuplicateOnCreate}}),
            (Effects{list_call(std::nullopt, 2)}));
  EXPECT_EQ(model.added, id(2));
  EXPECT_EQ(model.shown.list->snippets.size(), 2U);
  EXPECT_EQ(model.count, 2);
  model.reduce({In::LookedUp{same, create.trigger, create.expansion, create.form, LookupReason::DuplicateOnCreate}});
  EXPECT_EQ(model.shown.list->snippets.size(), 2U);
  // Not on the sheet layout: the form stays on the saved snippet, same id.
  EXPECT_EQ(model.form_id, create.form);
  EXPECT_EQ(model.form->snippet, snippet(2, "addr", "1 Main St"));

  // Another text under the trigger: a duplicate named by the stored trigger.
  SnippetsModel other = reading({}, 0);
  auto again = typed_new(other, "addr", "1 Main St");
  other.reduce(
      {In::Created{again.trigger, again.expansion, std::unexpected(conflict("duplicateTrigger")), again.form}});
  other.reduce({In::LookedUp{SnippetMatch{SnippetMatch::Kind::Differs, snippet(5, "Addr", "2 High St")}, again.trigger,
                             again.expansion, again.form, LookupReason::DuplicateOnCreate}});
  EXPECT_EQ(other.form->phase, (Phase{Phase::Duplicate{"Addr"}}));
  EXPECT_EQ(other.added, std::nullopt);
}

TEST(SnippetsModel, AnUpdateOfASnippetGoneShowsItRemovedAndReads) {
  const Snippet stored = snippet(1, "sign off", "Kind regards");
  SnippetsModel model = reading({stored}, 1);
  send(model, {I::edit{id(1)}});
  send(model, {I::triggerChanged{"bye"}});
  const auto [trigger, expansion] = checked("bye", "Kind regards");
  EXPECT_EQ(
      send(model, {I::save{}}),
      (Effects{{E::Call{{SnippetsCall::Update{stored, trigger, expansion, "bye", std::nullopt, model.form_id}}}}}));
  EXPECT_EQ(
      model.reduce({In::Updated{stored, trigger, expansion, std::unexpected(not_found("snippet")), model.form_id}}),
      (Effects{list_call(std::nullopt, 2)}));
  EXPECT_EQ(model.form->phase, (Phase{Phase::Removed{}}));
  const auto controls = model.editor_controls();
  ASSERT_EQ(controls.size(), 1U);
  EXPECT_EQ(controls[0].id, "snippets.close");
  EXPECT_FALSE(model.offered({I::save{}}));
}

TEST(SnippetsModel, ASuccessfulSaveClosesTheSheetOnlyOnThePhoneLayout) {
  for (const bool sheet : {false, true}) {
    SnippetsModel model = reading({}, 0, sheet);
    auto create = typed_new(model, "addr", "1 Main St");
    model.reduce({In::Created{create.trigger, create.expansion, snippet(3, "addr", "1 Main St"), create.form}});
    EXPECT_EQ(model.added, id(3)) << sheet;
    if (sheet) {
      EXPECT_EQ(model.form, std::nullopt);
    } else {
      ASSERT_TRUE(model.form.has_value());
      EXPECT_EQ(model.form_id, create.form);
      EXPECT_EQ(model.form->snippet, snippet(3, "addr", "1 Main St"));
      EXPECT_FALSE(model.form->changed());
    }
  }
}

TEST(SnippetsModel, DeletingTheSnippetInTheFormClosesIt) {
  struct Row {
    const char* name;
    Answer<void> answer;
    bool form_open;
    std::size_t left;
  };
  const std::vector<Row> rows = {
      {"deleted", {}, false, 0},
      {"already gone", std::unexpected(not_found("snippet")), false, 0},
      {"no answer", std::unexpected(kUnreachable), true, 1},
  };
  for (const auto& row : rows) {
    const Snippet stored = snippet(1, "sign off", "Kind regards");
    SnippetsModel model = reading({stored}, 1);
    send(model, {I::edit{id(1)}});
    send(model, {I::delete_{id(1)}});
    EXPECT_EQ(send(model, {I::confirmDelete{}}), (Effects{{E::Call{{SnippetsCall::Delete{stored}}}}})) << row.name;
    model.reduce({In::Deleted{stored, row.answer}});
    EXPECT_EQ(model.form.has_value(), row.form_open) << row.name;
    EXPECT_EQ(model.shown.list->snippets.size(), row.left) << row.name;
    EXPECT_EQ(model.count, static_cast<std::int64_t>(row.left)) << row.name;
    EXPECT_EQ(model.offered({I::deleteAgain{}}), row.form_open) << row.name;
  }

  SnippetsModel model = reading({snippet(1, "sign off", "Kind regards")}, 1);
  send(model, {I::delete_{id(1)}});
  send(model, {I::confirmDelete{}});
  model.reduce({In::Deleted{snippet(1, "sign off", "Kind regards"), std::unexpected(kSignedOut)}});
  EXPECT_EQ(model.shown, (SnippetsShown{ServiceStatus::signInRequired, std::nullopt}));
  EXPECT_EQ(model.deletion, std::nullopt);
  EXPECT_EQ(model.count, std::nullopt);
  EXPECT_TRUE(model.offered({I::signIn{}}));
}

TEST(SnippetsModel, TheOfferedFlagAndSearchFollowTheirInputs) {
  SnippetsModel model(true, false, 100, false);
  model.reduce({In::Offered{true}});
  EXPECT_TRUE(model.offered_to_account);
  EXPECT_EQ(send(model, {I::searchChanged{"a"}}), (Effects{{E::DelaySearch{1}}}));
  EXPECT_EQ(send(model, {I::searchChanged{"ab"}}), (Effects{{E::CancelSearchDelay{}}, {E::DelaySearch{2}}}));
  EXPECT_EQ(model.reduce({In::SearchSettled{2}}), (Effects{list_call("ab", 1)}));
  EXPECT_EQ(send(model, {I::counted{}}), Effects{}) << "a read is in flight";
  EXPECT_EQ(send(model, {I::windowClosed{}}), (Effects{{E::CancelRead{}}}));
  EXPECT_EQ(model.query, std::nullopt);
  EXPECT_TRUE(model.offered_to_account) << "the account's offer outlives the window";
}

TEST(SnippetsModel, DebugFormsRedactWhatTheUserTyped) {
  SnippetsModel model = reading({snippet(1, "Secret", "Hidden")}, 1);
  send(model, {I::edit{id(1)}});
  send(model, {I::expansionChanged{"Hidden2"}});
  const auto [trigger, expansion] = checked("Secret", "Hidden2");
  std::ostringstream out;
  out << model << SnippetsInput{In::Intent{{I::triggerChanged{"Secret"}}}}
      << SnippetsEffect{E::Call{
             {SnippetsCall::Update{snippet(1, "Secret", "Hidden"), trigger, expansion, std::nullopt, "Hidden2", 1}}}};
  EXPECT_EQ(out.str().find("Secret"), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find("Hidden"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(id(1)), std::string::npos);
}

}  // namespace velunor::features::snippets::model_test

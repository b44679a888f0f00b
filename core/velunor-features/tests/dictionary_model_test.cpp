#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "velunor/features/dictionary/dictionary_model.hpp"

namespace velunor::features::dictionary::model_test {

using namespace testing::library_panes;
using I = generated::DictionaryIntent;
using In = DictionaryInput;
using E = DictionaryEffect;
using Effects = std::vector<DictionaryEffect>;
using Phase = DictionaryEditorPhase;

Effects send(DictionaryModel& model, I intent) { return model.reduce({In::Intent{std::move(intent)}}); }

E list_call(std::optional<std::string> query, std::uint64_t generation) {
  return {E::Call{{DictionaryCall::List{std::move(query), generation, 100}}}};
}

// A pane that appeared and read `entries` without a query.
DictionaryModel reading(std::vector<Entry> entries, std::int64_t total) {
  DictionaryModel model(true, true, 100);
  send(model, {I::appeared{}});
  model.reduce({In::Listed{std::nullopt, listing(std::move(entries), total), model.read_generation}});
  return model;
}

Phrase phrase(std::string_view text) { return Phrase::make(protocol::runtime::NativeText::from_text(text)).value(); }

// The add sheet with `text` typed and saved; answers the create with `result`.
Effects add_answered(DictionaryModel& model, std::string_view text, Answer<Entry> result) {
  send(model, {I::add{}});
  send(model, {I::editorTextChanged{std::string(text)}});
  const Effects saving = send(model, {I::save{}});
  EXPECT_EQ(saving.size(), 1U);
  return model.reduce({In::Created{phrase(text), std::move(result), model.editor->id}});
}

E lookup_call(std::string_view text, std::optional<EntryId> excluded, std::uint64_t sheet, LookupReason reason) {
  return {E::Call{{DictionaryCall::Lookup{phrase(text), std::move(excluded), sheet, reason}}}};
}

TEST(DictionaryModel, SearchTextsArmOneDelayAndApplyOnlyValidQueries) {
  DictionaryModel model = reading({entry(1, "Dr Lee")}, 1);

  // Blank text applies no query: it equals the absent query, so nothing is armed.
  EXPECT_EQ(send(model, {I::searchChanged{"   "}}), Effects{});
  EXPECT_EQ(model.query, std::nullopt);
  EXPECT_EQ(model.search_text, "   ");

  // "a" then "ab" within the delay: the first delay is cancelled, one read
  // with "ab" follows the second.
  EXPECT_EQ(send(model, {I::searchChanged{"a"}}), (Effects{{E::DelaySearch{1}}}));
  EXPECT_EQ(send(model, {I::searchChanged{"ab"}}), (Effects{{E::CancelSearchDelay{}}, {E::DelaySearch{2}}}));
  EXPECT_EQ(model.reduce({In::SearchSettled{1}}), Effects{});
  EXPECT_EQ(model.reduce({In::SearchSettled{2}}), (Effects{list_call("ab", 2)}));

  // 65 UTF-16 code units are not a query: the list and the applied query stay.
  EXPECT_EQ(send(model, {I::searchChanged{std::string(65, 'x')}}), Effects{});
  EXPECT_TRUE(model.search_too_long);
  EXPECT_EQ(model.query, "ab");
  EXPECT_TRUE(model.shown.list.has_value());

  // A leading space is part of the query, and leaving a too-long search
  // re-arms even for the same query.
  EXPECT_EQ(send(model, {I::searchChanged{" ab"}}), (Effects{{E::DelaySearch{3}}}));
  EXPECT_EQ(model.query, " ab");
  EXPECT_FALSE(model.search_too_long);
}

TEST(DictionaryModel, OnlyTheUnfilteredListingTellsTheCount) {
  DictionaryModel model = reading({entry(1, "Dr Lee"), entry(2, "Velunor")}, 2);
  EXPECT_EQ(model.count, 2);

  send(model, {I::searchChanged{"lee"}});
  model.reduce({In::SearchSettled{model.search_generation}});
  model.reduce({In::Listed{"lee", listing({entry(1, "Dr Lee")}, 1), model.read_generation}});
  EXPECT_EQ(model.count, 2);
  EXPECT_EQ(model.shown.list->total, 1);
  EXPECT_EQ(model.shown.list->query, "lee");

  // An answer of an earlier generation changes nothing.
  model.reduce({In::Listed{std::nullopt, listing({}, 0), model.read_generation - 1}});
  EXPECT_EQ(model.shown.list->entries.size(), 1U);
}

TEST(DictionaryModel, SoftReadFailuresKeepTheListAndHardOnesDropEverything) {
  DictionaryModel model = reading({entry(1, "Dr Lee")}, 1);
  send(model, {I::tryAgain{}});  // not offered while ready
  EXPECT_EQ(model.in_flight, std::nullopt);

  send(model, {I::appeared{}});
  model.reduce({In::Listed{std::nullopt, std::unexpected(kUnreachable), model.read_generation}});
  EXPECT_EQ(model.shown.status, ServiceStatus::unreachable);
  ASSERT_TRUE(model.shown.list.has_value());
  EXPECT_EQ(model.count, 1);
  EXPECT_TRUE(model.offered({I::tryAgain{}}));
  EXPECT_EQ(send(model, {I::tryAgain{}}), (Effects{list_call(std::nullopt, 3)}));

  send(model, {I::add{}});
  model.reduce({In::Listed{std::nullopt, std::unexpected(kSignedOut), model.read_generation}});
  EXPECT_EQ(model.shown, (DictionaryShown{ServiceStatus::signInRequired, std::nullopt}));
  EXPECT_EQ(model.count, std::nullopt);
  EXPECT_EQ(model.editor, std::nullopt);
  EXPECT_TRUE(model.offered({I::signIn{}}));
  EXPECT_FALSE(model.offered({I::tryAgain{}}));
  EXPECT_EQ(send(model, {I::signIn{}}), (Effects{{E::Navigate{ports::ShellDestination::setup}}}));
}

TEST(DictionaryModel, SaveIsTakenOnlyForAChangedTextThePhraseRulesAccept) {
  DictionaryModel model = reading({entry(1, "Dr Lee")}, 1);
  send(model, {I::add{}});
  send(model, {I::editorTextChanged{"  "}});
  EXPECT_FALSE(model.offered({I::save{}}));
  EXPECT_EQ(send(model, {I::save{}}), Effects{});

  send(model, {I::edit{id(1)}});
  EXPECT_EQ(model.editor->text, "Dr Lee");
  send(model, {I::editorTextChanged{" Dr Lee "}});
  EXPECT_EQ(send(model, {I::save{}}), Effects{}) << "unchanged once trimmed";

  // 65 scalar values: refused here, nothing sent; typing clears the refusal.
  send(model, {I::editorTextChanged{std::string(65, 'w')}});
  EXPECT_EQ(send(model, {I::save{}}), Effects{});
  EXPECT_EQ(model.editor->phase, (Phase{Phase::Editing{TextRefusal::too_long(64)}}));
  send(model, {I::editorTextChanged{"Dr Leeds"}});
  EXPECT_EQ(model.editor->phase, (Phase{Phase::Editing{}}));
  const Effects renaming = send(model, {I::save{}});
  ASSERT_EQ(renaming.size(), 1U);
  EXPECT_EQ(
      renaming[0],
      (E{E::Call{{DictionaryCall::Rename{entry(1, "Dr Lee"), "Dr Leeds", phrase("Dr Leeds"), model.editor->id}}}}));
  EXPECT_FALSE(model.offered({I::add{}})) << "nothing else while saving";
}

TEST(DictionaryModel, ADuplicateAddNamesTheStoredSpellingWhenTheLookupFindsIt) {
  struct Row {
    const char* name;
    Answer<DictionaryMatch> answer;
    std::optional<std::string> named;
  };
  const std::vector<Row> rows = {
      {"spelled otherwise", DictionaryMatch{DictionaryMatch::Kind::Differs, entry(1, "dr lee")}, "dr lee"},
      {"nothing found", DictionaryMatch{}, std::nullopt},
      {"lookup failed", std::unexpected(kUnreachable), std::nullopt},
      {"found as typed, but the add was not in doubt", DictionaryMatch{DictionaryMatch::Kind::Same, entry(1, "Dr Lee")},
       "Dr Lee"},
  };
  for (const auto& row : rows) {
    DictionaryModel model = reading({}, 0);
    const Effects looking = add_answered(model, "Dr Lee", std::unexpected(conflict("duplicatePhrase")));
    const std::uint64_t sheet = model.editor->id;
    EXPECT_EQ(looking, (Effects{lookup_call("Dr Lee", std::nullopt, sheet, LookupReason::DuplicateOnCreate)}))
        << row.name;
    EXPECT_TRUE(model.editor->phase.is<Phase::Saving>()) << row.name;
    model.reduce({In::LookedUp{row.answer, sheet, LookupReason::DuplicateOnCreate}});
    ASSERT_TRUE(model.editor.has_value()) << row.name;
    EXPECT_EQ(model.editor->phase, (Phase{Phase::Duplicate{row.named}})) << row.name;
  }
}

TEST(DictionaryModel, AnAddOfUnknownOutcomeIsSettledByALookup) {
  const auto lost =
      std::unexpected(ClientError::indeterminate(client::operations::ControlOperation::createDictionaryEntry));

  // Found exactly as typed: taken as added, once, and the list is read again.
  DictionaryModel model = reading({entry(1, "Velunor")}, 1);
  const Effects looking = add_answered(model, "Dr Lee", lost);
  const std::uint64_t sheet = model.editor->id;
  EXPECT_TRUE(model.editor->unresolved);
  EXPECT_EQ(looking, (Effects{lookup_call("Dr Lee", std::nullopt, sheet, LookupReason::UnknownOutcome)}));
  const DictionaryMatch same{DictionaryMatch::Kind::Same, entry(2, "Dr Lee")};
  EXPECT_EQ(model.reduce({In::LookedUp{same, sheet, LookupReason::UnknownOutcome}}),
            (Effects{list_call(std::nullopt, 2)}));
  EXPECT_EQ(model.editor, std::nullopt);
  EXPECT_EQ(model.added, id(2));
  EXPECT_EQ(model.shown.list->entries.size(), 2U);
  EXPECT_EQ(model.count, 2);
  EXPECT_EQ(model.reduce({In::LookedUp{same, sheet, LookupReason::UnknownOutcome}}), Effects{});
  EXPECT_EQ(model.shown.list->entries.size(), 2U);

  // Nothing found: the write failed, and the user may save again.
  DictionaryModel absent = reading({}, 0);
  add_answered(absent, "Dr Lee", lost);
  absent.reduce({In::LookedUp{DictionaryMatch{}, absent.editor->id, LookupReason::UnknownOutcome}});
  EXPECT_EQ(absent.editor->phase, (Phase{Phase::Failed{ServiceStatus::unreachable}}));
  EXPECT_TRUE(absent.offered({I::save{}}));

  // Saving again meets the add that did happen after all: the exact phrase
  // found counts as added.
  EXPECT_EQ(send(absent, {I::save{}}).size(), 1U);
  const std::uint64_t again = absent.editor->id;
  EXPECT_EQ(absent.reduce({In::Created{phrase("Dr Lee"), std::unexpected(conflict("duplicatePhrase")), again}}),
            (Effects{lookup_call("Dr Lee", std::nullopt, again, LookupReason::DuplicateOnCreate)}));
  absent.reduce({In::LookedUp{DictionaryMatch{DictionaryMatch::Kind::Same, entry(3, "Dr Lee")}, again,
                              LookupReason::DuplicateOnCreate}});
  EXPECT_EQ(absent.editor, std::nullopt);
  EXPECT_EQ(absent.added, id(3));

  // A lookup that fails softly leaves the sheet unresolved; checkAgain looks
  // again.
  DictionaryModel doubtful = reading({}, 0);
  add_answered(doubtful, "Dr Lee", lost);
  const std::uint64_t sheet_then = doubtful.editor->id;
  doubtful.reduce({In::LookedUp{std::unexpected(kUnreachable), sheet_then, LookupReason::UnknownOutcome}});
  EXPECT_EQ(doubtful.editor->phase, (Phase{Phase::Unresolved{}}));
  EXPECT_FALSE(doubtful.offered({I::save{}}));
  EXPECT_EQ(send(doubtful, {I::checkAgain{}}),
            (Effects{lookup_call("Dr Lee", std::nullopt, sheet_then, LookupReason::UnknownOutcome)}));
}

TEST(DictionaryModel, RenameRefusalsBecomeSheetPhases) {
  struct Row {
    const char* name;
    ClientError error;
    Phase phase;
    bool reread;
  };
  const std::vector<Row> rows = {
      {"entry gone", not_found("dictionaryEntry"), {Phase::Removed{}}, true},
      {"a snippet's trigger", conflict("phraseIsSnippetTrigger"), {Phase::SnippetTrigger{"Dr Leeds"}}, false},
      {"dictionary full", limit_exceeded("dictionaryEntries", 500), {Phase::Full{500}}, false},
      {"phrase refused", validation_failed("phrase", "tooLong"), {Phase::Editing{TextRefusal::too_long(64)}}, false},
      {"another resource's limit", limit_exceeded("snippets", 5), {Phase::Failed{ServiceStatus::failed}}, false},
      {"no answer", kUnreachable, {Phase::Failed{ServiceStatus::unreachable}}, false},
  };
  for (const auto& row : rows) {
    DictionaryModel model = reading({entry(1, "Dr Lee")}, 1);
    send(model, {I::edit{id(1)}});
    send(model, {I::editorTextChanged{"Dr Leeds"}});
    send(model, {I::save{}});
    const Effects after = model.reduce(
        {In::Renamed{entry(1, "Dr Lee"), phrase("Dr Leeds"), std::unexpected(row.error), model.editor->id}});
    EXPECT_EQ(model.editor->phase, row.phase) << row.name;
    EXPECT_EQ(after, row.reread ? Effects{list_call(std::nullopt, 2)} : Effects{}) << row.name;
  }

  // Only Close is left on a removed entry.
  DictionaryModel model = reading({entry(1, "Dr Lee")}, 1);
  send(model, {I::edit{id(1)}});
  send(model, {I::editorTextChanged{"Dr Leeds"}});
  send(model, {I::save{}});
  model.reduce({In::Renamed{entry(1, "Dr Lee"), phrase("Dr Leeds"), std::unexpected(not_found("dictionaryEntry")),
                            model.editor->id}});
  const auto controls = model.editor_controls();
  ASSERT_EQ(controls.size(), 1U);
  EXPECT_EQ(controls[0].id, "dictionary.sheet.close");

  // A duplicate rename looks up without the entry being re-spelled.
  DictionaryModel renaming = reading({entry(1, "Dr Lee")}, 1);
  send(renaming, {I::edit{id(1)}});
  send(renaming, {I::editorTextChanged{"dr lee"}});
  send(renaming, {I::save{}});
  EXPECT_EQ(renaming.reduce({In::Renamed{entry(1, "Dr Lee"), phrase("dr lee"),
                                         std::unexpected(conflict("duplicatePhrase")), renaming.editor->id}}),
            (Effects{lookup_call("dr lee", entry(1, "Dr Lee").entry_id(), renaming.editor->id,
                                 LookupReason::DuplicateOnRename)}));
}

TEST(DictionaryModel, DeletionsAdjustTheListAndTheirFailuresKeepTheRow) {
  struct Row {
    const char* name;
    Answer<void> answer;
    std::size_t rows_left;
    std::optional<DictionaryDeletion::Kind> deletion;
    bool dropped;
  };
  const std::vector<Row> rows = {
      {"deleted", {}, 1, std::nullopt, false},
      // Already gone is what the user asked for: a retry would meet the same
      // answer for ever.
      {"already gone", std::unexpected(not_found("dictionaryEntry")), 1, std::nullopt, false},
      {"no answer", std::unexpected(kUnreachable), 2, DictionaryDeletion::Kind::Failed, false},
      {"signed out", std::unexpected(kSignedOut), 0, std::nullopt, true},
  };
  for (const auto& row : rows) {
    DictionaryModel model = reading({entry(1, "Dr Lee"), entry(2, "Velunor")}, 2);
    send(model, {I::delete_{id(1)}});
    ASSERT_TRUE(model.offered({I::confirmDelete{}})) << row.name;
    EXPECT_EQ(send(model, {I::confirmDelete{}}), (Effects{{E::Call{{DictionaryCall::Delete{entry(1, "Dr Lee")}}}}}));
    EXPECT_FALSE(model.offered({I::edit{id(2)}})) << row.name;
    model.reduce({In::Deleted{entry(1, "Dr Lee"), row.answer}});
    EXPECT_EQ(model.deletion ? std::optional(model.deletion->kind) : std::nullopt, row.deletion) << row.name;
    if (row.dropped) {
      EXPECT_EQ(model.shown, (DictionaryShown{ServiceStatus::signInRequired, std::nullopt})) << row.name;
      continue;
    }
    EXPECT_EQ(model.shown.list->entries.size(), row.rows_left) << row.name;
    EXPECT_EQ(model.shown.list->total, static_cast<std::int64_t>(row.rows_left)) << row.name;
    EXPECT_EQ(model.count, static_cast<std::int64_t>(row.rows_left)) << row.name;
  }

  // A failed deletion offers deleteAgain, which sends the same delete.
  DictionaryModel model = reading({entry(1, "Dr Lee")}, 1);
  send(model, {I::delete_{id(1)}});
  send(model, {I::confirmDelete{}});
  model.reduce({In::Deleted{entry(1, "Dr Lee"), std::unexpected(kUnreachable)}});
  EXPECT_EQ(model.deletion->status, ServiceStatus::unreachable);
  EXPECT_EQ(send(model, {I::deleteAgain{}}), (Effects{{E::Call{{DictionaryCall::Delete{entry(1, "Dr Lee")}}}}}));

  // Counts never go below zero, even when the server's total was stale.
  DictionaryModel stale = reading({entry(1, "Dr Lee")}, 0);
  send(stale, {I::delete_{id(1)}});
  send(stale, {I::confirmDelete{}});
  stale.reduce({In::Deleted{entry(1, "Dr Lee"), {}}});
  EXPECT_EQ(stale.shown.list->total, 0);
  EXPECT_EQ(stale.count, 0);
}

TEST(DictionaryModel, ReadsInFlightHoldBackCountsAndFollowWrites) {
  DictionaryModel model(true, false, 100);
  send(model, {I::appeared{}});
  EXPECT_EQ(send(model, {I::counted{}}), Effects{}) << "a read in flight tells the count";
  EXPECT_EQ(send(model, {I::appeared{}}), Effects{}) << "the same read is in flight";
  model.reduce({In::Listed{std::nullopt, listing({}, 0), 1}});

  // A write answered while a read is in flight reads again right after it.
  send(model, {I::appeared{}});
  send(model, {I::add{}});
  send(model, {I::editorTextChanged{"Dr Lee"}});
  send(model, {I::save{}});
  EXPECT_EQ(model.reduce({In::Created{phrase("Dr Lee"), entry(1, "Dr Lee"), model.editor->id}}), Effects{});
  EXPECT_TRUE(model.reread);
  EXPECT_EQ(model.reduce({In::Listed{std::nullopt, listing({}, 0), 2}}), (Effects{list_call(std::nullopt, 3)}));

  // A count once nothing is read.
  model.reduce({In::Listed{std::nullopt, listing({entry(1, "Dr Lee")}, 1), 3}});
  EXPECT_EQ(send(model, {I::counted{}}), (Effects{{E::Call{{DictionaryCall::Count{0}}}}}));
  EXPECT_EQ(send(model, {I::windowClosed{}}), (Effects{{E::CancelCount{}}}));
  EXPECT_EQ(model.reduce({In::CountRead{7, 0}}), Effects{});
  EXPECT_EQ(model.count, std::nullopt);
}

TEST(DictionaryModel, WithoutASourceNothingIsCalled) {
  DictionaryModel model(false, true, 100);
  EXPECT_EQ(model.shown.status, ServiceStatus::unsupportedBuild);
  EXPECT_EQ(send(model, {I::appeared{}}), Effects{});
  EXPECT_EQ(send(model, {I::counted{}}), Effects{});
  EXPECT_EQ(send(model, {I::searchChanged{"lee"}}), Effects{});
  EXPECT_EQ(model.query, std::nullopt);
}

TEST(DictionaryModel, DebugFormsRedactWhatTheUserTyped) {
  DictionaryModel model = reading({entry(1, "Secret Name")}, 1);
  send(model, {I::searchChanged{"Secret"}});
  send(model, {I::edit{id(1)}});
  std::ostringstream out;
  out << model << DictionaryInput{In::Intent{{I::editorTextChanged{"Secret"}}}}
      << DictionaryEffect{E::Call{{DictionaryCall::Rename{entry(1, "Secret Name"), "Secret", phrase("Secret"), 1}}}}
      << DictionaryInput{In::Created{phrase("Secret"), entry(1, "Secret Name"), 1}};
  EXPECT_EQ(out.str().find("Secret"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("[REDACTED]"), std::string::npos);
  EXPECT_NE(out.str().find(id(1)), std::string::npos);
}

}  // namespace velunor::features::dictionary::model_test

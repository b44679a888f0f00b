#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "velunor/features/dictionary/dictionary_state.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::dictionary::state_test {

using namespace testing::library_panes;
using Body = generated::DictionaryBody;
using Phase = DictionaryEditorPhase;

DictionaryModel showing(std::vector<Entry> entries, std::optional<std::string> query = std::nullopt,
                        ServiceStatus status = ServiceStatus::ready) {
  DictionaryModel model(true, true, 100);
  const auto total = static_cast<std::int64_t>(entries.size());
  model.shown = {status, DictionaryList{std::move(entries), total, std::move(query)}};
  return model;
}

std::vector<std::string> row_ids(const generated::DictionaryState& state) {
  std::vector<std::string> out;
  if (const auto* rows = std::get_if<Body::rows>(&state.body.value)) {
    for (const auto& row : rows->entries) out.push_back(row.id);
  }
  return out;
}

std::vector<std::string> control_ids(const std::vector<generated::DictionaryControl>& controls) {
  std::vector<std::string> out;
  for (const auto& control : controls) out.push_back(control.id);
  return out;
}

TEST(DictionaryState, TheCountGivesTheSubtitleAndABadgeFromOne) {
  testing::PlainFormatter formatter;
  DictionaryModel model = showing({entry(1, "Dr Lee")});
  model.count = 1;
  auto state = state::on(model, formatter, false);
  EXPECT_EQ(state.subtitle, "1 word");
  EXPECT_EQ(state.badge, "1");
  model.count = 0;
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.subtitle, "0 words");
  EXPECT_EQ(state.badge, std::nullopt);
  model.count.reset();
  EXPECT_EQ(state::on(model, formatter, false).subtitle, std::nullopt);
}

TEST(DictionaryState, TheBodyFollowsWhatIsShown) {
  testing::PlainFormatter formatter;
  struct Row {
    const char* name;
    DictionaryModel model;
    Body body;
    std::vector<std::string> notices;
    std::vector<std::string> controls;
    bool refreshing;
    std::optional<std::string> announcement;
  };
  DictionaryModel signed_out(true, true, 100);
  signed_out.shown = {ServiceStatus::signInRequired, std::nullopt};
  const std::vector<Row> rows = {
      {"nothing read yet", DictionaryModel(true, true, 100), {Body::reading{}}, {}, {}, false, std::nullopt},
      {"signed out",
       signed_out,
       {Body::message{"Sign in again to keep dictating"}},
       {},
       {"dictionary.signIn"},
       false,
       "Sign in again to keep dictating"},
      {"no source",
       DictionaryModel(false, true, 100),
       {Body::message{"This build of Velunor can't dictate"}},
       {},
       {},
       false,
       "This build of Velunor can't dictate"},
      {"empty for a query", showing({}, "xyz"), {Body::nothing{"No words match"}}, {}, {}, false, std::nullopt},
      {"empty", showing({}), {Body::nothing{"No words yet"}}, {}, {}, false, std::nullopt},
      {"a list, unanswered since",
       showing({}, std::nullopt, ServiceStatus::unreachable),
       {Body::nothing{"No words yet"}},
       {"Velunor's service didn't answer"},
       {"dictionary.tryAgain"},
       false,
       "Velunor's service didn't answer"},
      {"a list being read again",
       showing({}, std::nullopt, ServiceStatus::checking),
       {Body::nothing{"No words yet"}},
       {},
       {},
       true,
       std::nullopt},
  };
  for (const auto& row : rows) {
    const auto state = state::on(row.model, formatter, false);
    EXPECT_EQ(state.body, row.body) << row.name;
    EXPECT_EQ(state.notices, row.notices) << row.name;
    EXPECT_EQ(control_ids(state.controls), row.controls) << row.name;
    EXPECT_EQ(state.refreshing, row.refreshing) << row.name;
    EXPECT_EQ(state.announcement, row.announcement) << row.name;
    EXPECT_EQ(state.search_enabled, row.model.shown.list.has_value()) << row.name;
  }

  // Rows carry their phrase, labels and controls.
  const auto state = state::on(showing({entry(1, "Dr Lee")}), formatter, false);
  const auto& listed = std::get<Body::rows>(state.body.value);
  EXPECT_EQ(listed.heading, "Your words");
  ASSERT_EQ(listed.entries.size(), 1U);
  EXPECT_EQ(listed.entries[0].phrase, "Dr Lee");
  EXPECT_EQ(listed.entries[0].edit_label, "Edit Dr Lee");
  EXPECT_EQ(listed.entries[0].edit.id, "dictionary.edit." + id(1));
  EXPECT_EQ(listed.entries[0].delete_.id, "dictionary.delete." + id(1));
}

TEST(DictionaryState, RowsGoByTheFormatterOverTheIdOrder) {
  // Ids 3, 1, 2 as the server sent them; "a2" and "A2" rank alike.
  const std::vector<Entry> entries = {entry(3, "a2"), entry(1, "a10"), entry(2, "A2")};
  testing::PlainFormatter formatter;
  EXPECT_EQ(row_ids(state::on(showing(entries), formatter, false)), (std::vector{id(2), id(3), id(1)}));
  EXPECT_EQ(formatter.collations(), std::vector{ports::Collation::caseInsensitiveNumeric});

  for (const std::vector<std::uint32_t>& bad :
       {std::vector<std::uint32_t>{0, 0, 1}, std::vector<std::uint32_t>{0, 1, 3}, std::vector<std::uint32_t>{1, 0}}) {
    testing::PlainFormatter wrong;
    wrong.answer_order_with(bad);
    EXPECT_EQ(row_ids(state::on(showing(entries), wrong, false)), (std::vector{id(1), id(2), id(3)}));
  }
}

TEST(DictionaryState, ADeletionMarksItsRowAndHoldsTheOtherControls) {
  testing::PlainFormatter formatter;
  DictionaryModel model = showing({entry(1, "Dr Lee"), entry(2, "Velunor")});
  model.deletion = DictionaryDeletion{DictionaryDeletion::Kind::Deleting, entry(1, "Dr Lee"), ServiceStatus::failed};
  auto state = state::on(model, formatter, false);
  const auto& rows = std::get<Body::rows>(state.body.value).entries;
  EXPECT_TRUE(rows[0].deleting);
  EXPECT_FALSE(rows[1].deleting);
  for (const auto& row : rows) {
    EXPECT_FALSE(row.edit.enabled);
    EXPECT_FALSE(row.delete_.enabled);
  }
  EXPECT_FALSE(state.add.enabled);
  ASSERT_TRUE(state.confirmation.has_value());
  EXPECT_EQ(state.confirmation->title, "Delete “Dr Lee”?");
  ASSERT_EQ(state.confirmation->controls.size(), 1U);
  EXPECT_TRUE(state.confirmation->controls[0].busy);
  EXPECT_FALSE(state.confirmation->controls[0].enabled);
  EXPECT_FALSE(state.asking);

  // A failed deletion: a notice naming the phrase and the retry among the
  // pane's controls, no confirmation.
  model.deletion = DictionaryDeletion{DictionaryDeletion::Kind::Failed, entry(1, "Dr Lee"), ServiceStatus::failed};
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.notices, std::vector{protocol::copy::dictionary_could_not_delete("Dr Lee")});
  EXPECT_EQ(control_ids(state.controls), std::vector<std::string>{"dictionary.deleteAgain"});
  EXPECT_EQ(state.confirmation, std::nullopt);
  model.deletion->status = ServiceStatus::unreachable;
  EXPECT_EQ(state::on(model, formatter, false).notices, std::vector<std::string>{"Velunor's service didn't answer"});
}

TEST(DictionaryState, TheSheetsNoticeIsAnnouncedBeforeTheListsNotice) {
  testing::PlainFormatter formatter;
  DictionaryModel model = showing({entry(1, "Dr Lee")}, std::nullopt, ServiceStatus::failed);
  model.editor = DictionaryEditor{"Dr Leeds", std::nullopt, {Phase::Failed{ServiceStatus::unreachable}}, 4, false};
  const auto state = state::on(model, formatter, false);
  EXPECT_EQ(state.notices, std::vector<std::string>{"Velunor couldn't read your dictionary"});
  ASSERT_TRUE(state.sheet.has_value());
  EXPECT_EQ(state.sheet->notice, "Velunor's service didn't answer");
  EXPECT_EQ(state.announcement, "Velunor's service didn't answer");
  EXPECT_EQ(state.sheet->title, "Add a word");
  EXPECT_TRUE(state.sheet->field_enabled);

  struct Row {
    Phase phase;
    std::optional<std::string> notice;
  };
  const std::vector<Row> rows = {
      {{Phase::Editing{TextRefusal::too_long(64)}}, protocol::copy::dictionary_too_long("64")},
      {{Phase::Duplicate{}}, "That word is already in your dictionary"},
      {{Phase::Duplicate{"dr lee"}}, protocol::copy::dictionary_already_there("dr lee")},
      {{Phase::Full{500}}, protocol::copy::dictionary_full("500")},
      {{Phase::Unresolved{}}, protocol::copy::dictionary_unresolved("Dr Leeds")},
      {{Phase::Failed{ServiceStatus::failed}}, "Velunor couldn't save that word"},
      {{Phase::Saving{}}, std::nullopt},
  };
  for (const auto& row : rows) {
    model.editor->phase = row.phase;
    EXPECT_EQ(state::on(model, formatter, false).sheet->notice, row.notice) << row.phase.value.index();
  }
}

TEST(DictionaryState, ThePhoneHasItsOwnDeviceKeySentences) {
  EXPECT_EQ(state::sentence(ServiceStatus::deviceKeyLocked, true), "Unlock this iPhone, then try again.");
  EXPECT_EQ(state::sentence(ServiceStatus::deviceKeyLocked, false), "Unlock this Mac, then try again.");
  EXPECT_EQ(state::sentence(ServiceStatus::deviceKeyUnavailable, true),
            protocol::copy::sign_in_phone_device_key_unavailable());
  EXPECT_EQ(state::sentence(ServiceStatus::ready, true), std::nullopt);
}

}  // namespace velunor::features::dictionary::state_test

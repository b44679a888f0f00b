#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "library_pane_samples.hpp"
#include "velunor/features/snippets/snippets_state.hpp"
#include "velunor/features/testing/plain_formatter.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::snippets::state_test {

using namespace testing::library_panes;
using Body = generated::SnippetsBody;
using Phase = SnippetPhase;

SnippetsModel showing(std::vector<Snippet> snippets, std::optional<std::string> query = std::nullopt,
                      ServiceStatus status = ServiceStatus::ready) {
  SnippetsModel model(true, true, 100, false);
  const auto total = static_cast<std::int64_t>(snippets.size());
  model.shown = {status, SnippetsList{std::move(snippets), total, std::move(query)}};
  return model;
}

std::vector<std::string> row_ids(const generated::SnippetsState& state) {
  std::vector<std::string> out;
  if (const auto* rows = std::get_if<Body::rows>(&state.body.value)) {
    for (const auto& row : rows->entries) out.push_back(row.id);
  }
  return out;
}

TEST(SnippetsState, TheCountGivesTheSubtitleAndABadgeFromOne) {
  testing::PlainFormatter formatter;
  SnippetsModel model = showing({snippet(1, "addr", "1 Main St")});
  model.count = 1;
  auto state = state::on(model, formatter, false);
  EXPECT_EQ(state.subtitle, "1 snippet");
  EXPECT_EQ(state.badge, "1");
  model.count = 0;
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.subtitle, "0 snippets");
  EXPECT_EQ(state.badge, std::nullopt);
}

TEST(SnippetsState, TheBodyFollowsWhatIsShown) {
  testing::PlainFormatter formatter;
  auto state = state::on(SnippetsModel(true, true, 100, false), formatter, false);
  EXPECT_EQ(state.body, (Body{Body::reading{}}));
  EXPECT_TRUE(state.notices.empty());
  EXPECT_TRUE(state.controls.empty());
  EXPECT_FALSE(state.search_enabled);
  EXPECT_EQ(state.placeholder, std::nullopt);

  state =
      state::on(showing({snippet(1, "addr", "1 Main St")}, std::nullopt, ServiceStatus::unreachable), formatter, false);
  EXPECT_EQ(row_ids(state), std::vector{id(1)});
  EXPECT_EQ(state.notices, std::vector<std::string>{"Velunor's service didn't answer"});
  ASSERT_EQ(state.controls.size(), 1U);
  EXPECT_EQ(state.controls[0].id, "snippets.tryAgain");
  EXPECT_FALSE(state.refreshing);
  EXPECT_EQ(state.placeholder, "Choose a snippet, or make a new one.");

  const auto empty = state::on(showing({}), formatter, false);
  const auto& nothing = std::get<Body::nothing>(empty.body.value);
  EXPECT_EQ(nothing.text, "No snippets yet");
  EXPECT_TRUE(nothing.detail.has_value());
  EXPECT_EQ(empty.placeholder, std::nullopt);
  const auto unmatched = state::on(showing({}, "xyz"), formatter, false);
  EXPECT_EQ(unmatched.body, (Body{Body::nothing{"No snippets match", std::nullopt}}));
  EXPECT_EQ(unmatched.placeholder, "Choose a snippet, or make a new one.");

  EXPECT_EQ(state::sentence(ServiceStatus::deviceKeyLocked, true), "Unlock this iPhone, then try again.");
  EXPECT_EQ(state::sentence(ServiceStatus::deviceKeyLocked, false), "Unlock this Mac, then try again.");
  EXPECT_EQ(state::sentence(ServiceStatus::failed, false), "Velunor couldn't read your snippets");
}

TEST(SnippetsState, RowsGoByTheFormatterOverTheIdOrder) {
  const std::vector<Snippet> snippets = {snippet(3, "Item 2", "b"), snippet(1, "item 10", "c"),
                                         snippet(2, "item 2", "a")};
  testing::PlainFormatter formatter;
  EXPECT_EQ(row_ids(state::on(showing(snippets), formatter, false)), (std::vector{id(2), id(3), id(1)}));
  EXPECT_EQ(formatter.collations(), std::vector{ports::Collation::caseInsensitiveNumeric});
  for (const std::vector<std::uint32_t>& bad :
       {std::vector<std::uint32_t>{2, 2, 0}, std::vector<std::uint32_t>{0, 1, 7},
        std::vector<std::uint32_t>{0, 1, 2, 3}}) {
    testing::PlainFormatter wrong;
    wrong.answer_order_with(bad);
    EXPECT_EQ(row_ids(state::on(showing(snippets), wrong, false)), (std::vector{id(1), id(2), id(3)}));
  }
}

TEST(SnippetsState, APreviewIsTheFirstLineCutToEightyScalars) {
  const std::string eighty = std::string(79, 'a') + "é";
  struct Row {
    std::string text;
    std::string preview;
  };
  const std::vector<Row> rows = {
      {"Kind regards,\r\nSam", "Kind regards,"},
      {"Line\nnext", "Line"},
      {"carriage\rreturn", "carriage\rreturn"},
      {eighty, eighty},
      {eighty + "b", eighty + "…"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(state::preview(row.text), row.preview) << row.text;
}

TEST(SnippetsState, QuestionsAndTheEditor) {
  testing::PlainFormatter formatter;
  const Snippet stored = snippet(1, "addr", "1 Main St");
  SnippetsModel model = showing({stored});

  // A new snippet: no selection, its own title; a CR LF counts as one scalar.
  model.form = SnippetForm{"addr", "a\r\nb", "", "", std::nullopt, {Phase::Editing{}}};
  model.form_id = 7;
  auto state = state::on(model, formatter, false);
  ASSERT_TRUE(state.editor.has_value());
  EXPECT_EQ(state.editor->id, 7U);
  EXPECT_EQ(state.editor->title, "New snippet");
  EXPECT_EQ(state.editor->count, protocol::copy::snippets_character_count("3", "4000"));
  EXPECT_TRUE(state.editor->changed);
  EXPECT_EQ(state.selected, std::nullopt);
  EXPECT_EQ(state.placeholder, std::nullopt);

  // The deletion question wins over the discard question.
  model.pending_target = FormTarget{FormTarget::Kind::New, std::nullopt};
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.confirmation->kind, generated::SnippetsConfirmationKind::discard);
  EXPECT_EQ(state.confirmation->title, "Discard your changes?");
  EXPECT_TRUE(state.asking);
  model.form = SnippetForm{"addr", "1 Main St", "addr", "1 Main St", stored, {Phase::Editing{}}};
  model.deletion = SnippetDeletion{SnippetDeletion::Kind::Asking, stored, ServiceStatus::failed};
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.confirmation->kind, generated::SnippetsConfirmationKind::delete_);
  EXPECT_EQ(state.confirmation->message, "Saying it will no longer put in the saved text.");
  EXPECT_TRUE(state.asking);

  // While the delete is sent the card stays, with one busy button.
  model.pending_target.reset();
  model.deletion = SnippetDeletion{SnippetDeletion::Kind::Deleting, stored, ServiceStatus::failed};
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.selected, id(1));
  EXPECT_EQ(state.editor->title, "Edit snippet");
  EXPECT_EQ(state.confirmation->kind, generated::SnippetsConfirmationKind::delete_);
  EXPECT_EQ(state.confirmation->title, protocol::copy::snippets_delete_question("addr"));
  ASSERT_EQ(state.confirmation->controls.size(), 1U);
  EXPECT_TRUE(state.confirmation->controls[0].busy);
  EXPECT_FALSE(state.asking);
  EXPECT_TRUE(std::get<Body::rows>(state.body.value).entries[0].deleting);

  model.deletion = SnippetDeletion{SnippetDeletion::Kind::Failed, stored, ServiceStatus::failed};
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.confirmation, std::nullopt);
  EXPECT_EQ(state.notices, std::vector{protocol::copy::snippets_could_not_delete("addr")});
  ASSERT_EQ(state.controls.size(), 1U);
  EXPECT_EQ(state.controls[0].id, "snippets.deleteAgain");

  // The form's notice is the one announced.
  model.deletion.reset();
  model.form->phase = {Phase::Full{25}};
  state = state::on(model, formatter, false);
  EXPECT_EQ(state.editor->notice, protocol::copy::snippets_full("25"));
  EXPECT_EQ(state.announcement, state.editor->notice);
}

}  // namespace velunor::features::snippets::state_test

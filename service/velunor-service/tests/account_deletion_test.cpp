// An account's deletion as the service carries it out: its steps in order,
// each read as it completes, nothing of the account left in the data
// folder's files once it has ended, the address free for a new account and
// the other accounts untouched; a service stopped between two steps
// finishes the deletion when it starts again.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/deletion_fixture.hpp"
#include "support/dictation_trace_samples.hpp"
#include "velunor/client/templates/templates_client.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::service::testing {
namespace {

using protocol::runtime::NativeText;
namespace generated = protocol::generated;

// Words no other row holds, so that their bytes are found only where the
// row's are.
constexpr std::string_view kLeavingText = "Quillfeather Lane 1729";
constexpr std::string_view kStayingText = "Marrowdale Close 4104";

class AccountDeletionTest : public DeletionFixture {
 protected:
  // The status as "status step:state ...", and whether it says when it
  // completed; or the refusal.
  static std::string progress(const DeletionStatus& status) {
    if (!status) return refusal_of(status);
    std::string out = member_of(protocol::runtime::schema::canonical_bytes(*status), "status");
    for (const auto& step : status->steps()) {
      const auto bytes = protocol::runtime::schema::canonical_bytes(step);
      out += " " + member_of(bytes, "step") + ":" + member_of(bytes, "state");
    }
    if (status->completed_at()) out += " completedAt";
    return out;
  }

  // The rows of the table that are the user's.
  std::int64_t rows_of(const char* table, const std::string& user_id) {
    return database().count((std::string(table) + " WHERE user_id = '" + user_id + "'").c_str());
  }

  void keep_snippet(Member& member, std::string_view expansion) {
    auto kept = run(*runtime_, member.client->create_raw_snippet(generated::CreateRawSnippetRequest(
                                   *generated::RawDictionaryPhrase::make(NativeText::from_text("addr")),
                                   *generated::RawSnippetExpansion::make(NativeText::from_text(expansion)))));
    ASSERT_TRUE(kept) << kept.error();
  }
};

TEST_F(AccountDeletionTest, ItsStepsCompleteInOrderAndLeaveNothingOfTheAccount) {
  Member self = enrolled("leaving@example.org");
  Member second = enrolled("leaving@example.org");
  Member other = enrolled("staying@example.org");
  ASSERT_EQ(second.user_id, self.user_id);
  // What the account keeps: a snippet, a dictionary word, a template
  // library and a dictation trace; and the other account's snippet.
  keep_snippet(self, kLeavingText);
  ASSERT_TRUE(
      run(*runtime_, self.client->create_raw_dictionary_entry(*generated::CreateRawDictionaryEntryRequest::make(
                         *generated::RawDictionaryPhrase::make(NativeText::from_text("Quillfeather")), std::nullopt))));
  ASSERT_TRUE(run(*runtime_, self.client->save_templates(*generated::SaveTemplateLibraryRequest::make(0, {}, {}, {}))));
  auto traces = client::control::ControlClient::target(ControlOperation::submitDictationTraces);
  ASSERT_TRUE(run(*runtime_, self.client->perform(
                                 ControlOperation::submitDictationTraces, *traces,
                                 R"({"traces":[)" + client::dictation_trace_samples::trace_text(1, {16}, {}) + "]}")));
  keep_snippet(other, kStayingText);
  EXPECT_GT(found_in_data_files(kLeavingText), 0u);
  EXPECT_GT(found_in_data_files(journal_tag_of(self.user_id)), 0u);
  EXPECT_EQ(rows_of("uploads", self.user_id), 1);

  deletion_gate_.hold_before("userDataRemoved");
  auto asked = request_deletion(self, token_body(preview_token(self)));
  EXPECT_EQ(progress(asked), "pending devicesRevoked:pending userDataRemoved:pending accountRemoved:pending");
  ASSERT_TRUE(asked);
  // Each step is read as it completes, and is what it says.
  ASSERT_TRUE(deletion_gate_.wait_held());
  EXPECT_EQ(progress(deletion_of(self)), "running devicesRevoked:done userDataRemoved:active accountRemoved:pending");
  EXPECT_EQ(database().count(("devices WHERE revoked_at IS NOT NULL AND user_id = '" + self.user_id + "'").c_str()), 2);
  EXPECT_EQ(rows_of("snippets", self.user_id), 1);
  deletion_gate_.hold_before("accountRemoved");
  ASSERT_TRUE(deletion_gate_.wait_held());
  EXPECT_EQ(progress(deletion_of(second)), "running devicesRevoked:done userDataRemoved:done accountRemoved:active");
  for (const char* table : {"preferences", "dictionary_entries", "snippets", "templates", "uploads"}) {
    EXPECT_EQ(rows_of(table, self.user_id), 0) << table;
  }
  EXPECT_EQ(database().count(("users WHERE id = '" + self.user_id + "'").c_str()), 1);
  deletion_gate_.hold_before(std::nullopt);
  ASSERT_TRUE(log_.wait_for("the account removed"));
  EXPECT_EQ(deletion_gate_.reached(),
            (std::vector<std::string>{"devicesRevoked", "userDataRemoved", "accountRemoved"}));

  // Its end is read once, with any of the account's tokens; then nothing
  // of it is left, not even its deletion's record.
  auto ended = deletion_of(second);
  EXPECT_EQ(progress(ended), "completed devicesRevoked:done userDataRemoved:done accountRemoved:done completedAt");
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->deletion_id(), asked->deletion_id());
  EXPECT_EQ(refusal_of(deletion_of(self)), R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})");
  EXPECT_EQ(refusal_of(run(*runtime_, self.client->bootstrap())),
            R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})");
  // The other account's rows alone: its user, its access and refresh
  // tokens, its device and its snippet.
  const std::pair<const char*, std::int64_t> left[] = {
      {"users", 1},
      {"sessions", 2},
      {"devices", 1},
      {"snippets", 1},
      {"dictionary_entries", 0},
      {"templates", 0},
      {"uploads", 0},
      {"keyboard_keys", 0},
      {"account_deletions", 0},
      {"account_deletion_readers", 0},
  };
  for (const auto& [table, rows] : left) EXPECT_EQ(database().count(table), rows) << table;
  for (const auto& gone :
       {std::string(kLeavingText), self.user_id, self.device_id, second.device_id, journal_tag_of(self.user_id),
        journal_tag_of(self.device_id), journal_tag_of(second.device_id)}) {
    EXPECT_EQ(found_in_data_files(gone), 0u) << gone;
  }
  // The proof nonces' journal still names the other account.
  EXPECT_GT(found_in_data_files(journal_tag_of(other.user_id)), 0u);
  EXPECT_GT(found_in_data_files(kStayingText), 0u);

  // The address makes a new account at once, and the other account goes
  // on as it was.
  Member again = enrolled("leaving@example.org");
  EXPECT_NE(again.user_id, self.user_id);
  EXPECT_FALSE(again.device_id.empty());
  EXPECT_EQ(refusal_of(run(*runtime_, again.client->bootstrap())), "accepted");
  EXPECT_EQ(refusal_of(deletion_of(again)), R"({"_tag":"NotFound","resource":"accountDeletion"})");
  auto others = run(
      *runtime_, other.client->snippets(*generated::SnippetListQuery::make(std::nullopt, std::nullopt, std::nullopt)));
  ASSERT_TRUE(others) << others.error();
  ASSERT_EQ(others->total(), 1);
}

TEST_F(AccountDeletionTest, AServiceStoppedBetweenStepsFinishesTheDeletionAtItsNextStart) {
  Member self = enrolled("leaving@example.org");
  keep_snippet(self, kLeavingText);
  deletion_gate_.hold_before("userDataRemoved");
  ASSERT_TRUE(request_deletion(self, token_body(preview_token(self))));
  ASSERT_TRUE(deletion_gate_.wait_held());
  service_->stop();
  service_.reset();
  EXPECT_EQ(database().count("account_deletions WHERE devices_revoked_at IS NOT NULL AND user_data_removed_at IS NULL"),
            1);
  EXPECT_EQ(rows_of("snippets", self.user_id), 1);

  deletion_gate_.hold_before(std::nullopt);
  start();
  ASSERT_TRUE(log_.wait_for("the account removed"));
  self.client.emplace(client_with(self.access_token, self.keys, transport_));
  EXPECT_EQ(progress(deletion_of(self)),
            "completed devicesRevoked:done userDataRemoved:done accountRemoved:done completedAt");
  EXPECT_EQ(database().count("users"), 0);
  EXPECT_EQ(database().count("account_deletions"), 0);
  for (const auto& gone : {std::string(kLeavingText), self.user_id}) EXPECT_EQ(found_in_data_files(gone), 0u) << gone;
}

// The address's sign-in attempts stay for the hour they count against its
// limits, and then leave the files too, whoever signs in next.
TEST_F(AccountDeletionTest, TheAddressLeavesTheFilesWithItsLastHoursSignIns) {
  Member self = enrolled("leaving@example.org");
  ASSERT_TRUE(request_deletion(self, token_body(preview_token(self))));
  ASSERT_TRUE(log_.wait_for("the account removed"));
  ASSERT_TRUE(deletion_of(self));
  EXPECT_EQ(database().count("users"), 0);
  EXPECT_GT(found_in_data_files("leaving@example.org"), 0u);
  pinned_ms_ = system_ms() + identity::SignIn::kLimitWindow + 1'000;
  sign_in("next@example.org");
  EXPECT_EQ(found_in_data_files("leaving@example.org"), 0u);
  EXPECT_GT(found_in_data_files("next@example.org"), 0u);
}

}  // namespace
}  // namespace velunor::service::testing

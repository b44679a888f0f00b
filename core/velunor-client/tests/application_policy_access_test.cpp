#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/cache_samples.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/client/policy/application_policy_selection.hpp"

namespace velunor::client::policy {
namespace {

namespace samples = testing::cache_samples;
using protocol::generated::ApplicationDenial;
using Operation = protocol::generated::ApplicationPolicyOperation;
using Verdict = ApplicationPolicyAccess::Verdict;
using View = ApplicationPolicyAccess::View;

constexpr std::int64_t kNow = 1'700'000'000'000;
const std::vector<Operation> kInsert{Operation::directInsert};
const std::vector<Operation> kReplace{Operation::replaceSelection};
const std::vector<Operation> kPaste{Operation::clipboardPaste};
const std::vector<Operation> kNone{};
const std::vector<Operation> kAll{Operation::directInsert, Operation::replaceSelection, Operation::clipboardPaste};

std::vector<ApplicationDenial> editor_denials() {
  return samples::normalized({
      samples::decoded<ApplicationDenial>(samples::denial(samples::mac("com.Example.Editor"))),
  });
}

View open_view(std::optional<std::int64_t> anchor, const std::vector<ApplicationDenial>& denials = editor_denials()) {
  return View::make(std::string(64, 'd'), 0, false, anchor, denials);
}

class PolicyAccess : public ::testing::Test {
 protected:
  std::shared_ptr<async::TestWallClock> clock_ = std::make_shared<async::TestWallClock>(kNow);
  std::shared_ptr<ApplicationPolicyAccess> access_ = ApplicationPolicyAccess::make(clock_);
  int changes_ = 0;

  void count_changes() {
    access_->set_on_change([this] { ++changes_; });
  }

  void expect_refuses_everything() {
    EXPECT_FALSE(access_->is_available());
    for (const auto* key : {u"com.example.editor", u"com.example.other", u"com.apple.terminal", u""}) {
      for (const auto* operations : {&kInsert, &kReplace, &kPaste, &kNone, &kAll}) {
        EXPECT_EQ(access_->verdict(key, *operations), Verdict::NotApplicable);
        EXPECT_FALSE(access_->allows(key, *operations));
      }
    }
  }
};

TEST_F(PolicyAccess, RefusesEverythingUntilAUsableViewIsPublished) {
  expect_refuses_everything();
  EXPECT_EQ(access_->epoch(), 0U);
  EXPECT_EQ(access_->snapshot(), View::none());

  // A closed view publishes but stays unusable.
  access_->publish(View::make(std::nullopt, 0, true, kNow, {}), 0);
  expect_refuses_everything();

  access_->publish(open_view(kNow), 0);
  EXPECT_TRUE(access_->is_available());
  EXPECT_EQ(access_->verdict(u"com.example.editor", kInsert), Verdict::Denied);
}

TEST_F(PolicyAccess, InvalidateClosesAtOnceAndDropsPublicationsOfOlderEpochs) {
  count_changes();
  access_->publish(open_view(kNow), 0);
  access_->publish(open_view(kNow), 0);
  ASSERT_EQ(changes_, 2);
  ASSERT_EQ(access_->snapshot().generation(), 2U);

  EXPECT_EQ(access_->invalidate(), 1U);
  EXPECT_EQ(access_->epoch(), 1U);
  expect_refuses_everything();
  EXPECT_EQ(changes_, 2);
  const auto closed = access_->snapshot();
  EXPECT_TRUE(closed.closed());
  EXPECT_EQ(closed.generation(), 1U);
  EXPECT_EQ(closed.scope_hash(), std::nullopt);
  EXPECT_EQ(closed.valid_from(), std::nullopt);
  EXPECT_EQ(closed.valid_until(), std::nullopt);

  // A computation begun before the teardown leaves no trace.
  access_->publish(open_view(kNow), 0);
  EXPECT_EQ(access_->snapshot(), closed);
  EXPECT_EQ(changes_, 2);
  expect_refuses_everything();

  // The next accepted publication carries a generation never used before.
  access_->publish(open_view(kNow), 1);
  EXPECT_EQ(changes_, 3);
  EXPECT_EQ(access_->snapshot().generation(), 3U);
  EXPECT_EQ(access_->epoch(), 1U);
  EXPECT_TRUE(access_->allows(u"com.example.other", kAll));
}

TEST_F(PolicyAccess, RunsOnlyTheLatestCallbackOnceWithNoLockHeld) {
  int first = 0;
  int second = 0;
  std::vector<std::uint64_t> generations_seen;
  access_->set_on_change([&] { ++first; });
  access_->set_on_change([&] {
    ++second;
    // The callback may read the access back.
    generations_seen.push_back(access_->snapshot().generation());
    EXPECT_EQ(access_->epoch(), 0U);
  });
  access_->publish(open_view(kNow), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(generations_seen, std::vector<std::uint64_t>{1});
}

TEST_F(PolicyAccess, AnswersWithinTheViewsWindowExactly) {
  access_->publish(open_view(kNow), 0);
  struct Case {
    std::int64_t now;
    Verdict editor_insert;
    Verdict other_insert;
  };
  const std::vector<Case> cases = {
      {kNow - 300'001, Verdict::NotApplicable, Verdict::NotApplicable},
      {kNow - 300'000, Verdict::Denied, Verdict::Allowed},
      {kNow + 604'799'999, Verdict::Denied, Verdict::Allowed},
      {kNow + 604'800'000, Verdict::NotApplicable, Verdict::NotApplicable},
  };
  for (const auto& [now, editor_insert, other_insert] : cases) {
    SCOPED_TRACE(now - kNow);
    clock_->set(now);
    EXPECT_EQ(access_->verdict(u"com.example.editor", kInsert), editor_insert);
    EXPECT_EQ(access_->verdict(u"com.example.other", kInsert), other_insert);
    EXPECT_EQ(access_->is_available(), other_insert != Verdict::NotApplicable);
  }

  // Without a known time there is no window.
  access_->publish(open_view(std::nullopt), 0);
  for (const std::int64_t now : {std::numeric_limits<std::int64_t>::min(), std::int64_t{0}, kNow * 4}) {
    clock_->set(now);
    EXPECT_TRUE(access_->is_available());
    EXPECT_EQ(access_->verdict(u"com.example.editor", kInsert), Verdict::Denied);
  }
}

TEST_F(PolicyAccess, AnswersPerApplicationOperationsAndCase) {
  access_->publish(open_view(kNow), 0);
  struct Case {
    std::u16string key;
    const std::vector<Operation>* operations;
    Verdict verdict;
  };
  const std::vector<Case> cases = {
      {u"com.example.editor", &kInsert, Verdict::Denied}, {u"COM.EXAMPLE.EDITOR", &kInsert, Verdict::Denied},
      {u"Com.Example.Editor", &kAll, Verdict::Denied},    {u"com.example.editor", &kPaste, Verdict::Allowed},
      {u"com.example.editor", &kNone, Verdict::Allowed},  {u"com.example.other", &kAll, Verdict::Allowed},
  };
  for (const auto& [key, operations, verdict] : cases) {
    SCOPED_TRACE(std::string(key.begin(), key.end()));
    EXPECT_EQ(access_->verdict(key, *operations), verdict);
    EXPECT_EQ(access_->allows(key, *operations), verdict == Verdict::Allowed);
  }
}

// The built-in floor refuses what the published view would allow; a closed or
// expired view answers NotApplicable whatever the floor says.
TEST_F(PolicyAccess, EnforcesTheBuiltInFloorBeneathEveryUsableView) {
  const View empty = open_view(kNow, {});
  const View expired = open_view(kNow - 604'800'000, {});
  const View closed = View::make(std::nullopt, 0, true, kNow, {});
  struct Case {
    const View* view;
    std::u16string key;
    const std::vector<Operation>* operations;
    Verdict verdict;
  };
  const std::vector<Case> cases = {
      {&empty, u"com.apple.Terminal", &kInsert, Verdict::Denied},
      {&empty, u"COM.APPLE.TERMINAL", &kReplace, Verdict::Denied},
      {&empty, u"com.apple.terminal", &kPaste, Verdict::Allowed},
      {&empty, u"com.apple.terminal", &kNone, Verdict::Allowed},
      {&empty, u"com.microsoft.Word", &kReplace, Verdict::Denied},
      {&empty, u"com.microsoft.word", &kInsert, Verdict::Allowed},
      {&empty, u"com.microsoft.word", &kPaste, Verdict::Allowed},
      {&empty, u"com.example.editor", &kAll, Verdict::Allowed},
      {&expired, u"com.apple.terminal", &kInsert, Verdict::NotApplicable},
      {&expired, u"com.example.editor", &kPaste, Verdict::NotApplicable},
      {&closed, u"com.apple.terminal", &kPaste, Verdict::NotApplicable},
      {&closed, u"com.microsoft.word", &kReplace, Verdict::NotApplicable},
  };
  for (const auto& [view, key, operations, verdict] : cases) {
    SCOPED_TRACE(std::string(key.begin(), key.end()));
    access_->publish(*view, 0);
    EXPECT_EQ(access_->verdict(key, *operations), verdict);
  }

  // The floor stays out of what is published and of availability.
  access_->publish(empty, 0);
  EXPECT_TRUE(access_->is_available());
  EXPECT_EQ(access_->snapshot().restriction_identity(), std::nullopt);
}

TEST_F(PolicyAccess, ReadersNeverSeeAnOpenAnswerAfterAnInvalidateUntilItsEpochPublishes) {
  access_->publish(open_view(std::nullopt), 0);
  std::atomic<std::uint64_t> closed_epoch{0};  // epoch whose invalidate returned, not yet republished
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::uint64_t closed_before = closed_epoch.load();
        const Verdict verdict = access_->verdict(u"com.example.other", kInsert);
        if (closed_before != 0 && verdict != Verdict::NotApplicable && access_->epoch() == closed_before &&
            closed_epoch.load() == closed_before) {
          violations.fetch_add(1);
        }
      }
    });
  }
  for (int round = 0; round < 500; ++round) {
    const std::uint64_t epoch = access_->invalidate();
    closed_epoch.store(epoch);
    access_->publish(open_view(std::nullopt), epoch - 1);  // stale: must be dropped
    closed_epoch.store(0);
    access_->publish(open_view(std::nullopt), epoch);
  }
  stop.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(violations.load(), 0);
}

TEST(PolicySelection, StaysClearedOnceCleared) {
  const auto selection = ApplicationPolicySelection::make();
  EXPECT_TRUE(selection->is_current());
  selection->clear();
  EXPECT_FALSE(selection->is_current());
  EXPECT_TRUE(ApplicationPolicySelection::make()->is_current());
}

}  // namespace
}  // namespace velunor::client::policy

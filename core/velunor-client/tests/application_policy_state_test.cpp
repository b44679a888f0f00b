#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/policy_state_harness.hpp"
#include "velunor/async/notify.hpp"

namespace velunor::client::policy {
namespace {
namespace policy_state_cases {

namespace asio = boost::asio;
namespace samples = testing::cache_samples;
using error::ClientError;
using testing::PolicyStateFixture;

TEST_F(PolicyStateFixture, RunsStepsOneAtATimeInQueueOrderEvenAfterAFault) {
  auto instance = make_instance();
  auto& inner = instance.inner();
  std::mutex mutex;
  std::vector<std::string> events;
  const auto note = [&](std::string event) {
    const std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  };
  auto gate = std::make_shared<std::promise<void>>();
  auto opened = gate->get_future().share();

  const std::uint64_t epoch = instance.access->epoch();
  auto first = inner.enqueue(epoch, [&, opened]() -> asio::awaitable<std::optional<ClientError>> {
    note("first begins");
    // Holds the queue until the test lets go, off the runtime's workers.
    auto waiting = runtime->handle().run_blocking([opened] { opened.wait(); });
    (void)co_await std::move(waiting);
    note("first ends by a fault");
    throw std::runtime_error("step broke");
  });
  auto second = inner.enqueue(epoch, [&]() -> asio::awaitable<std::optional<ClientError>> {
    note("second");
    co_return ClientError::local(error::LocalFailure::invalidState);
  });
  auto third = inner.enqueue(epoch, [&]() -> asio::awaitable<std::optional<ClientError>> {
    note("third");
    co_return std::nullopt;
  });
  // Nobody waits for the second step; it still runs.
  { auto dropped = std::move(second); }
  gate->set_value();

  EXPECT_THROW(run(Inner::settle(std::move(first))), std::runtime_error);
  EXPECT_EQ(run(Inner::settle(std::move(third))), std::nullopt);
  EXPECT_EQ(events, (std::vector<std::string>{"first begins", "first ends by a fault", "second", "third"}));
  // The fault failed closed for good under the step's epoch.
  EXPECT_TRUE(instance.fields().restrictive);
  EXPECT_TRUE(instance.fields().closed);
  EXPECT_TRUE(instance.access->snapshot().closed());
}

TEST_F(PolicyStateFixture, JudgesARecordFreshFromFiveMinutesAheadToUnderSevenDaysOld) {
  auto instance = make_instance();
  struct Case {
    std::int64_t stored_at;
    bool fresh;
  };
  const std::vector<Case> cases = {
      {kNow + 300'000, true}, {kNow + 300'001, false}, {kNow - 604'799'999, true}, {kNow - 604'800'000, false},
      {kNow, true},
  };
  for (const auto& [stored_at, fresh] : cases) {
    SCOPED_TRACE(stored_at - kNow);
    EXPECT_EQ(instance.inner().fresh(samples::active_record({}, stored_at)), fresh);
  }
  // Saturating at the ends of the range.
  wall->set(std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(instance.inner().fresh(samples::active_record({}, std::numeric_limits<std::int64_t>::max())));
  wall->set(std::numeric_limits<std::int64_t>::min());
  EXPECT_FALSE(instance.inner().fresh(samples::active_record({}, 0)));
}

TEST_F(PolicyStateFixture, PublishesOnlyForTheCurrentEpoch) {
  auto instance = make_instance();
  auto& inner = instance.inner();
  inner.publish(nullptr, 1);
  EXPECT_EQ(instance.access->snapshot(), ApplicationPolicyAccess::View::none());

  // Without a record: nothing denied and no window, usable at any time.
  inner.publish(nullptr, 0);
  wall->set(0);
  EXPECT_TRUE(instance.access->is_available());
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Allowed);
  EXPECT_EQ(instance.verdict("com.apple.terminal"), Verdict::Denied);

  const auto record = samples::active_record({deny(kEditor)}, kNow);
  inner.publish(&record, 0);
  wall->set(kNow);
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Denied);
  EXPECT_EQ(instance.access->snapshot().scope_hash(), record.scope_hash);
  EXPECT_EQ(instance.access->snapshot().valid_until(), kNow + 604'800'000);

  inner.with_state([](Inner::State& s) { s.restrictive = true; });
  inner.publish(nullptr, 0);
  EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::NotApplicable);
}

TEST_F(PolicyStateFixture, ScopeHashBindsEveryPartOfTheScope) {
  EXPECT_EQ(policy::kScopeLabel, "velunor-application-policy-scope-v1");
  EXPECT_EQ(policy::kScopeLabel.size(), 35U);

  enroll();
  auto instance = make_instance();
  auto enrolled = run(instance.keys->identity());
  ASSERT_TRUE(enrolled);
  const std::string generation(samples::kGeneration);
  const std::string base = instance.inner().scope_hash(samples::user(), *enrolled, generation);
  EXPECT_EQ(base.size(), 64U);
  EXPECT_EQ(instance.inner().scope_hash(samples::user(), *enrolled, generation), base);

  auto unenrolled = *enrolled;
  unenrolled.device_id.reset();
  auto other_device = *enrolled;
  other_device.device_id = samples::device('d');
  auto other_key = *enrolled;
  other_key.fingerprint =
      *protocol::generated::DeviceKeyFingerprint::make(protocol::runtime::NativeText::from_text(std::string(43, 'F')));
  auto other_origin = make_instance("https://other.velunor.test");
  auto windows = make_instance();
  windows.inner().parts.metadata = metadata("1.4.0", protocol::generated::Platform::windows);

  const std::vector<std::string> changed = {
      instance.inner().scope_hash(samples::user(), unenrolled, generation),
      instance.inner().scope_hash(samples::user(), other_device, generation),
      instance.inner().scope_hash(samples::user(), other_key, generation),
      instance.inner().scope_hash(samples::user(samples::kOtherUserId), *enrolled, generation),
      instance.inner().scope_hash(samples::user(), *enrolled, "00000000-0000-4000-8000-000000000000"),
      other_origin.inner().scope_hash(samples::user(), *enrolled, generation),
      windows.inner().scope_hash(samples::user(), *enrolled, generation),
  };
  for (std::size_t i = 0; i < changed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(changed[i], base);
  }
}

TEST(BundledFloor, TellsWhetherDenialsGoBeyondIt) {
  using testing::PolicyStateHarness;
  const auto denials = [](const std::vector<std::string>& rules) {
    std::vector<protocol::generated::ApplicationDenial> out;
    for (const auto& rule : rules) out.push_back(samples::decoded<protocol::generated::ApplicationDenial>(rule));
    return out;
  };
  struct Case {
    std::vector<std::string> rules;
    bool adds;
  };
  const std::vector<Case> cases = {
      {{}, false},
      {{PolicyStateHarness::deny("com.example.editor")}, true},
      {{PolicyStateHarness::deny("com.apple.Terminal", R"(["directInsert","replaceSelection"])")}, false},
      {{PolicyStateHarness::deny("com.apple.terminal", R"(["clipboardPaste"])")}, true},
      {{PolicyStateHarness::deny("com.microsoft.word", R"(["replaceSelection"])"),
        PolicyStateHarness::deny("com.apple.terminal", R"(["replaceSelection"])"),
        PolicyStateHarness::deny("com.microsoft.word", R"(["replaceSelection"])")},
       false},
      {{PolicyStateHarness::deny("com.microsoft.word", R"(["directInsert"])")}, true},
  };
  for (const auto& [rules, adds] : cases) {
    SCOPED_TRACE(samples::joined(rules));
    EXPECT_EQ(adds_to_bundled_floor(denials(rules)), adds);
  }
}

TEST_F(PolicyStateFixture, NewGenerationsAreFreshUuidsAndAFailingSourceIsInvalidInput) {
  auto instance = make_instance();
  auto first = instance.inner().new_generation();
  auto second = instance.inner().new_generation();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(identity::is_lowercase_uuid(*first));
  EXPECT_NE(*first, *second);
  instance.inner().random = [](std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(instance.inner().new_generation(), std::unexpected(invalid_input()));
}

}  // namespace policy_state_cases
}  // namespace
}  // namespace velunor::client::policy

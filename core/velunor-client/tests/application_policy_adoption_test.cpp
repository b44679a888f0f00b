#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/gate.hpp"
#include "support/policy_state_harness.hpp"

namespace velunor::client::policy {
namespace {

namespace samples = testing::cache_samples;
using error::ClientError;
using identity::WitnessState;
using protocol::generated::ApplicationPolicy;
using testing::PolicyStateFixture;

constexpr std::int64_t kDay = 86'400'000;

class PolicyAdoption : public PolicyStateFixture {
 protected:
  void SetUp() override { enroll(); }

  // Denials of `count` applications named "com.example.<prefix><n>", each id
  // padded to `pad` characters beyond that.
  static std::vector<std::string> denials(int count, const std::string& prefix, std::size_t pad = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(deny("com.example." + prefix + std::to_string(1000 + i) + std::string(pad, 'x')));
    }
    return out;
  }
  static std::size_t cumulative_bytes(const std::vector<std::string>& rules) {
    std::vector<protocol::generated::ApplicationDenial> parsed;
    for (const auto& rule : rules) parsed.push_back(samples::decoded<protocol::generated::ApplicationDenial>(rule));
    return cache::denial_bytes(samples::normalized(std::move(parsed))).size();
  }
};

TEST_F(PolicyAdoption, CommitsARecordInTwoPhasesAndPublishesItsView) {
  auto instance = make_instance();
  start(instance);
  calls();
  accept(instance, editor_policy());

  const auto record = stored_record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->state, cache::RecordState::Active);
  EXPECT_EQ(record->stored_at_ms, kNow);
  const auto witness = stored_witness();
  ASSERT_TRUE(witness);
  EXPECT_EQ(witness->state(), WitnessState::committed);
  EXPECT_EQ(witness->record_hash(), record->digest());
  EXPECT_EQ(witness->scope_hash(), record->scope_hash);
  // Pending witness, then the file, then the final witness.
  std::vector<std::string> replaces;
  for (const auto& call : calls()) {
    if (call == "SecureStore::replace") replaces.push_back(call);
  }
  EXPECT_EQ(replaces.size(), 2U);

  EXPECT_EQ(instance.verdict(kEditor), Verdict::Denied);
  EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::Allowed);
  EXPECT_EQ(instance.verdict("com.apple.terminal"), Verdict::Denied);
  const auto fields = instance.fields();
  EXPECT_FALSE(fields.restrictive);
  EXPECT_FALSE(fields.closed);
  EXPECT_EQ(fields.record, record);
  EXPECT_EQ(fields.known_witness, witness);
}

TEST_F(PolicyAdoption, OrdersPoliciesByRevisionAndDigest) {
  auto instance = make_instance();
  start(instance);
  accept(instance, editor_policy(2));
  const auto adopted = instance.access->snapshot();

  // An older revision is ignored: nothing changes, nothing is published.
  accept(instance, policy(1, {deny("com.example.mail")}));
  EXPECT_EQ(instance.access->snapshot(), adopted);
  EXPECT_EQ(instance.verdict("com.example.mail"), Verdict::Allowed);

  // The same policy again renews the record and with it the window.
  wall->set(kNow + 6 * kDay);
  accept(instance, editor_policy(2));
  EXPECT_EQ(stored_record()->stored_at_ms, kNow + 6 * kDay);
  wall->set(kNow + 8 * kDay);
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Denied);

  // The same revision with another digest fails closed, not for good.
  accept(instance, editor_policy(2, 'b'));
  EXPECT_EQ(instance.verdict("com.example.other"), Verdict::NotApplicable);
  EXPECT_TRUE(instance.fields().closed);
  EXPECT_FALSE(instance.fields().restrictive);
  EXPECT_EQ(stored_record()->stored_at_ms, kNow + 6 * kDay);

  // A newer revision adopts again and accumulates the denials.
  accept(instance, policy(3, {deny("com.example.mail")}));
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Denied);
  EXPECT_EQ(instance.verdict("com.example.mail"), Verdict::Denied);
  EXPECT_FALSE(instance.fields().closed);
}

TEST_F(PolicyAdoption, RefusesAPolicyOfAnotherClientScope) {
  auto instance = make_instance();
  start(instance);
  accept(instance, editor_policy());
  const auto record = stored_record();
  accept(instance, policy(2, {deny("com.example.mail")}, 'a', "1.5.0"));
  EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_TRUE(instance.fields().closed);
  EXPECT_EQ(instance.fields().record, record);
  EXPECT_EQ(stored_record(), record);
}

TEST_F(PolicyAdoption, MakesTheRecordTerminalBeyondItsDenialBounds) {
  struct Case {
    std::string name;
    std::vector<std::string> first;
    std::vector<std::string> second;
    cache::RecordState state;
  };
  std::vector<Case> cases = {
      {"200 denials", denials(100, "a"), denials(100, "b"), cache::RecordState::Active},
      {"201 denials", denials(101, "a"), denials(100, "b"), cache::RecordState::Terminal},
  };
  // 200 long ids whose canonical list is exactly 65,536 bytes, then one more.
  const auto padded = [&](const std::vector<std::size_t>& pads) {
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (int i = 0; i < 200; ++i) {
      auto& half = i < 100 ? first : second;
      half.push_back(deny("com.example.p" + std::to_string(1000 + i) + std::string(pads[i], 'x')));
    }
    return std::pair{first, second};
  };
  const auto total = [](const std::pair<std::vector<std::string>, std::vector<std::string>>& halves) {
    auto all = halves.first;
    all.insert(all.end(), halves.second.begin(), halves.second.end());
    return cumulative_bytes(all);
  };
  std::vector<std::size_t> pads(200, 0);
  const std::size_t missing = 65'536 - total(padded(pads));
  for (std::size_t i = 0; i < 200; ++i) pads[i] = missing / 200 + (i < missing % 200 ? 1 : 0);
  const auto exact = padded(pads);
  ASSERT_EQ(total(exact), 65'536U);
  cases.push_back({"65,536 bytes", exact.first, exact.second, cache::RecordState::Active});
  pads.back() += 1;
  const auto over = padded(pads);
  ASSERT_EQ(total(over), 65'537U);
  cases.push_back({"65,537 bytes", over.first, over.second, cache::RecordState::Terminal});

  for (const auto& [name, first_rules, second_rules, state] : cases) {
    SCOPED_TRACE(name);
    PolicyStateHarness t;
    t.enroll();
    auto instance = t.make_instance();
    t.start(instance);
    t.accept(instance, policy(1, first_rules));
    t.accept(instance, policy(2, second_rules));
    const auto record = t.stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->state, state);
    const bool terminal = state == cache::RecordState::Terminal;
    EXPECT_EQ(t.stored_witness()->state(), terminal ? WitnessState::terminal : WitnessState::committed);
    EXPECT_EQ(instance.fields().restrictive, terminal);
    EXPECT_EQ(instance.verdict("com.example.other"), terminal ? Verdict::NotApplicable : Verdict::Allowed);
    // Terminal stays until a reset: later policies adopt nothing.
    t.accept(instance, policy(3, {}));
    EXPECT_EQ(t.stored_record()->state, state);
  }
}

TEST_F(PolicyAdoption, APolicyWithinTheBuiltInFloorWritesNothing) {
  auto instance = make_instance();
  start(instance);
  calls();
  accept(instance, policy(1, {deny("com.apple.Terminal", R"(["directInsert"])"),
                              deny("com.microsoft.word", R"(["replaceSelection"])")}));
  EXPECT_EQ(stored_witness(), std::nullopt);
  EXPECT_EQ(stored_record(), std::nullopt);
  for (const auto& call : calls()) EXPECT_NE(call, "SecureStore::replace");
  const auto view = instance.access->snapshot();
  EXPECT_FALSE(view.closed());
  EXPECT_EQ(view.restriction_identity(), std::nullopt);
  EXPECT_EQ(instance.verdict("com.apple.terminal"), Verdict::Denied);
  EXPECT_EQ(instance.verdict("com.microsoft.word", kReplace), Verdict::Denied);
  EXPECT_EQ(instance.verdict("com.microsoft.word"), Verdict::Allowed);
  EXPECT_TRUE(instance.fields().adopted_policy.has_value());
}

TEST_F(PolicyAdoption, PublishesAnEmptyViewWithoutAPolicyOnlyWhileNothingIsHeldOrClosed) {
  auto instance = make_instance();
  start(instance);
  instance.access->publish(ApplicationPolicyAccess::View::none(), instance.access->epoch());
  accept(instance, std::nullopt);
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Allowed);

  // A failed adoption closes; a missing policy does not reopen it.
  accept(instance, policy(1, {deny(kEditor)}, 'a', "9.9.9"));
  ASSERT_TRUE(instance.fields().closed);
  const auto closed = instance.access->snapshot();
  accept(instance, std::nullopt);
  EXPECT_EQ(instance.access->snapshot(), closed);
}

TEST_F(PolicyAdoption, AcceptsADeviceEnrolledSinceTheRestoreOnlyWhileNothingIsHeld) {
  for (const bool witness_held : {false, true}) {
    SCOPED_TRACE(witness_held);
    PolicyStateHarness fresh;
    // Restored before enrolment: the key carries no device id yet.
    auto instance = fresh.make_instance();
    fresh.start(instance);
    ASSERT_EQ(instance.verdict(kEditor), Verdict::NotApplicable);
    ASSERT_FALSE(instance.fields().identity->device_id);
    if (witness_held) {
      instance.inner().with_state([](Inner::State& s) {
        s.known_witness = *policy::witness(std::string(samples::kGeneration), WitnessState::inactive, {}, {});
      });
    }
    ASSERT_TRUE(fresh.run(instance.keys->record_enrollment(samples::device())));
    fresh.accept(instance, editor_policy());
    EXPECT_EQ(instance.verdict(kEditor), witness_held ? Verdict::NotApplicable : Verdict::Denied);
    EXPECT_EQ(instance.fields().closed, witness_held);
    const auto stored = fresh.stored_witness();
    EXPECT_EQ(stored ? std::optional(stored->state()) : std::nullopt,
              witness_held ? std::nullopt : std::optional(WitnessState::committed));
  }
}

TEST_F(PolicyAdoption, StopsWhenItsAuthorityIsWithdrawn) {
  auto instance = make_instance();
  start(instance);
  std::atomic<int> asked{0};
  // Authorised for the identity read only, then withdrawn.
  accept(instance, editor_policy(), [&] { return asked.fetch_add(1) < 2; });
  EXPECT_EQ(stored_witness(), std::nullopt);
  EXPECT_EQ(stored_record(), std::nullopt);
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Allowed);
}

TEST_F(PolicyAdoption, AResetQueuedMidAdoptionWins) {
  auto instance = make_instance();
  start(instance);
  std::optional<ClientError> reset_failure{ClientError::protocol_violation()};
  testing::Flag reset_done;
  testing::Changes published;
  std::atomic<bool> armed{true};
  watched->after_save = [&] {
    if (!armed.exchange(false)) return;
    const std::uint64_t before = instance.access->epoch();
    // The reset publishes its closed view right after taking the new epoch.
    instance.access->set_on_change([&] { published.notify(); });
    boost::asio::co_spawn(
        runtime->handle().executor(),
        [&]() -> boost::asio::awaitable<void> {
          auto resetting = instance.state.reset(
              []() -> boost::asio::awaitable<std::expected<void, ClientError>> {
                co_return std::expected<void, ClientError>();
              },
              true);
          reset_failure = co_await std::move(resetting);
          reset_done.raise();
        },
        boost::asio::detached);
    // The reset's first part runs at once on a worker: wait to see it.
    published.wait_until([&] { return instance.access->epoch() != before; });
    instance.access->set_on_change(nullptr);
  };
  accept(instance, editor_policy());
  reset_done.wait();

  EXPECT_EQ(reset_failure, std::nullopt);
  EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_EQ(stored_record(), std::nullopt);
  EXPECT_EQ(stored_witness()->state(), WitnessState::inactive);
  const auto fields = instance.fields();
  EXPECT_FALSE(fields.record);
  EXPECT_FALSE(fields.adopted_policy);
  EXPECT_FALSE(fields.restrictive);
  EXPECT_FALSE(fields.restored);

  // The next start restores afresh: nothing stored, every write allowed.
  start(instance);
  EXPECT_EQ(instance.verdict(kEditor), Verdict::Allowed);
}

}  // namespace
}  // namespace velunor::client::policy

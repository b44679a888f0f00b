#include <gtest/gtest.h>

#include <string_view>

#include "velunor/client/retry/retry_policy.hpp"
#include "client_test_support.hpp"

namespace velunor::client::retry {
namespace {

using error::ClientError;
using error::TransportFailure;
using operations::ControlOperation;
using Fail = RetryVerdict::Fail;
using Retry = RetryVerdict::Retry;

ClientError api(std::string_view json) { return testing::api_error(json); }

Duration ms(std::uint64_t value) { return Duration::from_millis(value); }

// A jitter that keeps the whole backoff, so that waits can be compared exactly.
RetryPolicy no_jitter() {
  RetryPolicy policy;
  policy.jitter = [](Duration d) { return d; };
  return policy;
}

const ClientError kTimeout = ClientError::transport(TransportFailure::timeout);
const ClientError kUnavailable = ClientError::transport(TransportFailure::unavailable);

TEST(RetryPolicy, TransportFailuresWaitWithinTheJitteredBackoffThenStop) {
  const RetryPolicy policy;  // the system jitter
  for (int round = 0; round < 50; ++round) {
    const auto first = policy.decide(kTimeout, ControlOperation::getPreferences, 1, false, Duration::zero());
    ASSERT_TRUE(std::holds_alternative<Retry>(first.value));
    EXPECT_LE(std::get<Retry>(first.value).delay, ms(250));
    const auto second = policy.decide(kTimeout, ControlOperation::getPreferences, 2, false, Duration::zero());
    ASSERT_TRUE(std::holds_alternative<Retry>(second.value));
    EXPECT_LE(std::get<Retry>(second.value).delay, ms(500));
  }
  EXPECT_EQ(policy.decide(kTimeout, ControlOperation::getPreferences, 3, false, Duration::zero()),
            RetryVerdict{Fail{kTimeout}});
}

TEST(RetryPolicy, BackoffDoublesUpToItsCap) {
  const RetryPolicy policy;
  EXPECT_EQ(policy.backoff(1), ms(250));
  EXPECT_EQ(policy.backoff(2), ms(500));
  EXPECT_EQ(policy.backoff(3), ms(1000));
  EXPECT_EQ(policy.backoff(4), ms(2000));
  EXPECT_EQ(policy.backoff(5), ms(4000));
  EXPECT_EQ(policy.backoff(4'000'000'000U), ms(4000));
  RetryPolicy huge;
  huge.base_delay = Duration::max();
  huge.max_delay = Duration::max();
  EXPECT_EQ(huge.backoff(10), Duration::max());
}

TEST(RetryPolicy, OperationsNotSafeToRepeatEndIndeterminateWhenTheOutcomeIsOpen) {
  const auto policy = no_jitter();
  const auto indeterminate = [](ControlOperation op) { return RetryVerdict{Fail{ClientError::indeterminate(op)}}; };
  EXPECT_EQ(policy.decide(kUnavailable, ControlOperation::createSnippet, 1, false, Duration::zero()),
            indeterminate(ControlOperation::createSnippet));
  EXPECT_EQ(policy.decide(kUnavailable, ControlOperation::createSnippet, 3, false, Duration::zero()),
            indeterminate(ControlOperation::createSnippet));
  const auto draining = api(R"({"_tag":"ServiceUnavailable","reason":"draining"})");
  EXPECT_EQ(policy.decide(draining, ControlOperation::saveTemplates, 1, false, Duration::zero()),
            indeterminate(ControlOperation::saveTemplates));
  EXPECT_EQ(policy.decide(draining, ControlOperation::listSnippets, 1, false, Duration::zero()),
            RetryVerdict{Retry{ms(250)}});
  const auto deletion = api(R"({"_tag":"ServiceUnavailable","reason":"accountDeletionUnavailable"})");
  for (const auto op : {ControlOperation::saveTemplates, ControlOperation::listSnippets}) {
    EXPECT_EQ(policy.decide(deletion, op, 1, false, Duration::zero()), RetryVerdict{Fail{deletion}});
  }
}

TEST(RetryPolicy, RateLimitsFollowTheServerAdvisedDelayWithinTheBudget) {
  const auto policy = no_jitter();
  const auto five_seconds = api(R"({"_tag":"RateLimited","retryAfterMs":5000})");
  // Retried even though creating a snippet is not safe to repeat: the server did no work.
  EXPECT_EQ(policy.decide(five_seconds, ControlOperation::createSnippet, 1, false, Duration::from_seconds(1)),
            RetryVerdict{Retry{Duration::from_seconds(5)}});
  const auto a_minute = api(R"({"_tag":"RateLimited","retryAfterMs":60000})");
  EXPECT_EQ(policy.decide(a_minute, ControlOperation::createSnippet, 1, false, Duration::zero()),
            RetryVerdict{Retry{Duration::from_seconds(30)}});
  EXPECT_EQ(policy.decide(a_minute, ControlOperation::createSnippet, 1, false, Duration::from_nanos(1)),
            RetryVerdict{Fail{a_minute}});
  const auto largest = api(R"({"_tag":"RateLimited","retryAfterMs":9007199254740991})");
  EXPECT_EQ(policy.decide(largest, ControlOperation::listDevices, 1, false, Duration::zero()),
            RetryVerdict{Retry{Duration::from_seconds(30)}});
  const auto unadvised = api(R"({"_tag":"RateLimited"})");
  EXPECT_EQ(policy.decide(unadvised, ControlOperation::listDevices, 2, false, Duration::zero()),
            RetryVerdict{Retry{ms(500)}});
  EXPECT_EQ(policy.decide(five_seconds, ControlOperation::readTemplateExample, 1, false, Duration::zero()),
            RetryVerdict{Fail{five_seconds}});
  EXPECT_EQ(policy.decide(five_seconds, ControlOperation::listDevices, 3, false, Duration::zero()),
            RetryVerdict{Fail{five_seconds}});
  // Session limits never read a server delay.
  const auto sessions = api(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})");
  EXPECT_EQ(policy.decide(sessions, ControlOperation::createSnippet, 1, false, Duration::zero()),
            RetryVerdict{Retry{ms(250)}});
}

TEST(RetryPolicy, AWaitEndingExactlyAtTheBudgetIsAllowed) {
  const auto policy = no_jitter();
  const auto at_edge = Duration::from_seconds(30).saturating_sub(ms(250));
  EXPECT_EQ(policy.decide(kTimeout, ControlOperation::listDevices, 1, false, at_edge), RetryVerdict{Retry{ms(250)}});
  EXPECT_EQ(
      policy.decide(kTimeout, ControlOperation::listDevices, 1, false, at_edge.saturating_add(Duration::from_nanos(1))),
      RetryVerdict{Fail{kTimeout}});
  EXPECT_EQ(policy.decide(kTimeout, ControlOperation::listDevices, 1, false, Duration::max()),
            RetryVerdict{Fail{kTimeout}});
}

TEST(RetryPolicy, ExpiredCredentialsAskForOneTokenRefresh) {
  const auto policy = no_jitter();
  const auto expired = api(R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})");
  EXPECT_EQ(policy.decide(expired, ControlOperation::createSnippet, 7, false, Duration::max()),
            RetryVerdict{RetryVerdict::RefreshToken{}});
  EXPECT_EQ(policy.decide(expired, ControlOperation::createSnippet, 1, true, Duration::zero()),
            RetryVerdict{Fail{expired}});
  const auto invalid = api(R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})");
  EXPECT_EQ(policy.decide(invalid, ControlOperation::createSnippet, 1, false, Duration::zero()),
            RetryVerdict{Fail{invalid}});
}

TEST(RetryPolicy, OtherFailuresEndAsTheyAre) {
  const auto policy = no_jitter();
  const ClientError failures[] = {
      ClientError::cancelled(),
      ClientError::protocol_violation(),
      ClientError::local(error::LocalFailure::signing),
      ClientError::identity(error::IdentityFailure::offline),
      api(R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})"),
      api(R"({"_tag":"Conflict","reason":"duplicatePhrase"})"),
  };
  for (const auto& failure : failures) {
    EXPECT_EQ(policy.decide(failure, ControlOperation::listDevices, 1, false, Duration::zero()),
              RetryVerdict{Fail{failure}})
        << failure;
  }
}

TEST(RetryPolicy, UpgradesRetryOnlyWhatTheServerMayAcceptLater) {
  const auto policy = no_jitter();
  const auto budget = Duration::from_seconds(2);
  const auto zero = Duration::zero();
  EXPECT_EQ(policy.decide_upgrade(kTimeout, 1, zero, zero), RetryVerdict{Fail{kTimeout}});
  EXPECT_EQ(policy.decide_upgrade(kTimeout, 1, zero, budget), RetryVerdict{Retry{ms(250)}});
  EXPECT_EQ(policy.decide_upgrade(kTimeout, 2, zero, budget), RetryVerdict{Fail{kTimeout}});
  const ClientError refused_for_now = ClientError::UpgradeRefused{503, true};
  EXPECT_EQ(policy.decide_upgrade(refused_for_now, 2, zero, budget), RetryVerdict{Retry{ms(500)}});
  EXPECT_EQ(policy.decide_upgrade(refused_for_now, 3, zero, budget), RetryVerdict{Fail{refused_for_now}});
  EXPECT_EQ(policy.decide_upgrade(refused_for_now, 2, Duration::from_seconds(1).saturating_add(ms(501)), budget),
            RetryVerdict{Fail{refused_for_now}});
  const ClientError refused = ClientError::UpgradeRefused{400, false};
  EXPECT_EQ(policy.decide_upgrade(refused, 1, zero, budget), RetryVerdict{Fail{refused}});
  const auto rate_limited = api(R"({"_tag":"RateLimited","retryAfterMs":1})");
  EXPECT_EQ(policy.decide_upgrade(rate_limited, 1, zero, budget), RetryVerdict{Fail{rate_limited}});
  const auto conflict = api(R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})");
  EXPECT_EQ(policy.decide_upgrade(conflict, 1, zero, budget), RetryVerdict{Retry{ms(250)}});
}

TEST(SystemJitter, StaysWithinZeroAndTheDuration) {
  EXPECT_EQ(system_jitter(Duration::zero()), Duration::zero());
  bool saw_zero = false;
  bool saw_one = false;
  for (int i = 0; i < 200; ++i) {
    const auto one = system_jitter(Duration::from_nanos(1));
    EXPECT_LE(one, Duration::from_nanos(1));
    saw_zero = saw_zero || one.is_zero();
    saw_one = saw_one || !one.is_zero();
    EXPECT_LE(system_jitter(ms(250)), ms(250));
  }
  EXPECT_TRUE(saw_zero && saw_one);
  // 2^64 ns is about 584 years: beyond it the duration comes back whole.
  const auto huge = Duration::from_seconds(600ULL * 365 * 24 * 3600);
  EXPECT_EQ(system_jitter(huge), huge);
  EXPECT_EQ(system_jitter(Duration::max()), Duration::max());
}

}  // namespace
}  // namespace velunor::client::retry

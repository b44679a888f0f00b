#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/cache_harness.hpp"
#include "velunor/client/testing/test_identity_provider.hpp"
#include "velunor/client/credentials/account_sign_out.hpp"
#include "velunor/client/credentials/device_credentials.hpp"

namespace velunor::client {
namespace {

namespace generated = protocol::generated;
using credentials::DeviceCredentials;
using credentials::TeardownCause;
using error::ClientError;
using error::IdentityFailure;
using error::LocalFailure;

ClientError proof(generated::DeviceProofRejectedReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::DeviceProofRejected(reason, std::nullopt)));
}
ClientError forbidden(generated::ForbiddenReason::Case reason) {
  return ClientError::api(generated::ApiError(generated::Forbidden(reason, std::nullopt)));
}

struct DeviceCredentialsTest : ::testing::Test, testing::CacheHarness {
  std::shared_ptr<testing::CountingIdentityProvider> provider = std::make_shared<testing::CountingIdentityProvider>();
  cache::SnapshotCache cache = make_cache();
  DeviceCredentials credentials{keys, provider, cache};

  // An enrolled device with preferences in the cache file.
  void SetUp() override {
    enroll();
    run(cache.record_preferences(testing::cache_samples::preferences(), cache.issue()));
    ASSERT_TRUE(file_content());
  }

  bool cache_erased() const { return !file_content(); }
};

TEST_F(DeviceCredentialsTest, ObserveTearsDownOnlyForAnInvalidDevice) {
  using Proof = generated::DeviceProofRejectedReason;
  using Forbid = generated::ForbiddenReason;
  struct Row {
    ClientError failure;
    std::optional<TeardownCause> cause;
    bool signs_out;
  };
  const std::vector<Row> rows = {
      {proof(Proof::signatureInvalid), std::nullopt, false},
      {proof(Proof::timestampOutOfWindow), std::nullopt, false},
      {forbidden(Forbid::notPermitted), std::nullopt, false},
      {ClientError::transport(error::TransportFailure::timeout), std::nullopt, false},
      {ClientError::protocol_violation(), std::nullopt, false},
      {proof(Proof::unknownDevice), TeardownCause::deviceUnrecognized, false},
      {proof(Proof::principalMismatch), TeardownCause::deviceUnrecognized, false},
      {proof(Proof::deviceRevoked), TeardownCause::deviceRevoked, true},
      {forbidden(Forbid::accountDeletionPending), TeardownCause::accountDeletionPending, true},
  };
  for (const auto& row : rows) {
    testing::CacheHarness fresh;
    auto observed_provider = std::make_shared<testing::CountingIdentityProvider>();
    auto observed_cache = fresh.make_cache();
    fresh.enroll();
    fresh.run(observed_cache.record_preferences(testing::cache_samples::preferences(), observed_cache.issue()));
    const DeviceCredentials observed(fresh.keys, observed_provider, observed_cache);

    const auto outcome = fresh.run(observed.observe(row.failure));
    SCOPED_TRACE(row.failure.display());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, row.cause);
    EXPECT_EQ(fresh.keys->destroys, row.cause ? 1 : 0);
    EXPECT_EQ(!fresh.file_content(), row.cause.has_value());
    EXPECT_EQ(observed_provider->sign_outs, row.signs_out ? 1 : 0);
    // The destroyed key is gone: the next read makes a new, unenrolled one.
    const auto identity = fresh.run(fresh.store->identity());
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->device_id.has_value(), !row.cause);
  }
}

TEST_F(DeviceCredentialsTest, AFailingStepLeavesTheLaterStepsToRunAndTheFirstFailureIsAnswered) {
  const ClientError key_failure = ClientError::local(LocalFailure::deviceKeyLocked);
  const ClientError sign_out_failure = ClientError::identity(IdentityFailure::offline);
  struct Row {
    bool erase_fails, destroy_fails, sign_out_fails;
    std::optional<ClientError> answered;
  };
  const std::vector<Row> rows = {
      {true, false, false, ClientError::local(LocalFailure::invalidInput)},
      {false, true, false, key_failure},
      {false, false, true, sign_out_failure},
      {false, true, true, key_failure},
      {false, false, false, std::nullopt},
  };
  for (const auto& row : rows) {
    testing::CacheHarness fresh;
    auto failing_provider = std::make_shared<testing::CountingIdentityProvider>();
    auto failing_cache = fresh.make_cache();
    fresh.enroll();
    fresh.run(failing_cache.record_preferences(testing::cache_samples::preferences(), failing_cache.issue()));
    fresh.watched->fail_erase = row.erase_fails;
    if (row.destroy_fails) fresh.keys->fail_destroy(key_failure);
    if (row.sign_out_fails) failing_provider->fail_sign_out(IdentityFailure::offline);
    const DeviceCredentials failing(fresh.keys, failing_provider, failing_cache);

    const auto destroyed = fresh.run(failing.destroy(TeardownCause::deviceRevoked));
    if (row.answered) {
      ASSERT_FALSE(destroyed);
      EXPECT_EQ(destroyed.error().case_number(), row.answered->case_number()) << destroyed.error();
      if (!row.erase_fails) {
        EXPECT_EQ(destroyed.error(), *row.answered);
      }
    } else {
      EXPECT_TRUE(destroyed);
    }
    EXPECT_EQ(fresh.keys->destroys, 1);
    EXPECT_EQ(failing_provider->sign_outs, 1);
    EXPECT_EQ(failing_provider->signed_in, row.sign_out_fails);
  }
}

TEST_F(DeviceCredentialsTest, WithoutACacheTheTeardownIsTheKeyAndTheSignOutOnly) {
  const DeviceCredentials bare(keys, provider);
  ASSERT_TRUE(run(bare.destroy(TeardownCause::accountDeletionPending)));
  EXPECT_EQ(keys->destroys, 1);
  EXPECT_EQ(provider->sign_outs, 1);
  EXPECT_FALSE(cache_erased());

  ASSERT_TRUE(run(bare.destroy(TeardownCause::revokedByThisDevice)));
  EXPECT_EQ(keys->destroys, 2);
  EXPECT_EQ(provider->sign_outs, 1);
}

TEST_F(DeviceCredentialsTest, RemainingStepsSkipTheEraseWhenItIsDisabled) {
  ASSERT_TRUE(run(credentials.remaining_steps(TeardownCause::deviceUnrecognized, false)));
  EXPECT_FALSE(cache_erased());
  EXPECT_EQ(keys->destroys, 1);
  EXPECT_EQ(provider->sign_outs, 0);
}

TEST_F(DeviceCredentialsTest, TheRecordedDeviceIdIsTheEnrolledOneOrNone) {
  EXPECT_EQ(run(credentials.recorded_device_id()), testing::cache_samples::device());
  ASSERT_TRUE(run(credentials.destroy(TeardownCause::deviceUnrecognized)));
  EXPECT_EQ(run(credentials.recorded_device_id()), std::nullopt);

  // A locked secure store keeps its own cause; any other failure is signing.
  secure->fail_next("load", identity::SecureStoreFailure::Locked);
  EXPECT_EQ(run(DeviceCredentials(fresh_store(), provider).recorded_device_id()),
            std::unexpected(ClientError::local(LocalFailure::deviceKeyLocked)));
}

TEST_F(DeviceCredentialsTest, SignOutErasesTheCachedPolicyAndKeepsTheKey) {
  ASSERT_TRUE(run(credentials::AccountSignOut(provider, cache).sign_out()));
  EXPECT_TRUE(cache_erased());
  EXPECT_FALSE(provider->signed_in);
  EXPECT_EQ(keys->destroys, 0);
  EXPECT_EQ(run(credentials.recorded_device_id()), testing::cache_samples::device());
}

TEST_F(DeviceCredentialsTest, SignOutAfterAFailedEraseStillSignsOutAndAnswersTheEraseFailure) {
  watched->fail_erase = true;
  provider->fail_sign_out(IdentityFailure::offline);
  const auto signed_out = run(credentials::AccountSignOut(provider, cache).sign_out());
  ASSERT_FALSE(signed_out);
  EXPECT_NE(signed_out.error(), ClientError::identity(IdentityFailure::offline));
  EXPECT_EQ(provider->sign_outs, 1);

  EXPECT_EQ(run(credentials::AccountSignOut(provider).sign_out()),
            std::unexpected(ClientError::identity(IdentityFailure::offline)));
}

TEST(DeviceCredentialsForm, TheDebugFormShowsNoMember) {
  std::ostringstream out;
  testing::CacheHarness harness;
  out << DeviceCredentials(harness.keys, std::make_shared<testing::CountingIdentityProvider>());
  EXPECT_EQ(out.str(), "DeviceCredentials { .. }");
}

}  // namespace
}  // namespace velunor::client

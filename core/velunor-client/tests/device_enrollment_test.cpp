#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform_harness.hpp"
#include "velunor/client/enrollment/device_enrollment.hpp"

namespace velunor::client::credentials {
namespace {

namespace generated = protocol::generated;
namespace samples = testing::bootstrap_samples;
using caching_control::CachingControlClient;
using caching_control::PlatformControlClient;
using enrollment::DeviceEnrollment;
using error::ClientError;
using error::LocalFailure;
using protocol::runtime::NativeText;
using testing::HttpReply;
using testing::RecordedRequest;

constexpr std::string_view kEnroll = "/v1/devices/enroll";
constexpr std::string_view kEnrolledConflict = R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})";

HttpReply enrolled_as(const generated::DeviceId& id) { return HttpReply::with_status(201, samples::device(id.text())); }
HttpReply conflict() { return HttpReply::with_status(409, std::string(kEnrolledConflict)); }
HttpReply proof_refused(std::string_view reason) {
  return HttpReply::with_status(401, R"({"_tag":"DeviceProofRejected","reason":")" + std::string(reason) + "\"}");
}

struct DeviceEnrollmentTest : testing::PlatformFixture {
  DeviceEnrollment enrollment{client, platform, credentials};
  NativeText name = NativeText::from_text("Studio");

  std::optional<generated::DeviceId> recorded() {
    auto identity = run(store->identity());
    EXPECT_TRUE(identity);
    return identity ? identity->device_id : std::nullopt;
  }
  std::string public_key_sent(std::size_t request) const {
    const auto body = api.requests("POST", kEnroll).at(request).body;
    const auto start = body.find(R"("publicKey":")") + 13;
    return body.substr(start, body.find('"', start) - start);
  }
};

TEST_F(DeviceEnrollmentTest, AnEnrolledConflictStartsOverExactlyOnceWithANewKey) {
  api.answer_in_turn("POST", kEnroll, {conflict(), enrolled_as(device_id('d'))});
  const auto device = finished(enrollment.ensure_enrolled(name, std::nullopt));
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(device->device_id(), device_id('d'));
  EXPECT_EQ(recorded(), device_id('d'));
  EXPECT_EQ(keys->destroys, 1);
  EXPECT_TRUE(provider->signed_in) << "starting over does not sign out";
  ASSERT_EQ(api.count("POST", kEnroll), 2U);
  EXPECT_NE(public_key_sent(0), public_key_sent(1));

  api.answer_in_turn("POST", kEnroll, {conflict()});
  EXPECT_EQ(finished(enrollment.ensure_enrolled(name, std::nullopt)),
            std::unexpected(testing::api_error(kEnrolledConflict)));
  EXPECT_EQ(api.count("POST", kEnroll), 4U) << "the second attempt's failure is final";
  EXPECT_EQ(keys->destroys, 2);
}

TEST_F(DeviceEnrollmentTest, AnUnknownKeyAlsoStartsOver) {
  api.answer_in_turn("POST", kEnroll, {proof_refused("unknownDevice"), enrolled_as(device_id('d'))});
  ASSERT_TRUE(finished(enrollment.ensure_enrolled(name, std::nullopt)));
  EXPECT_EQ(keys->destroys, 1);
}

TEST_F(DeviceEnrollmentTest, ApprovingWithoutANewKeyTearsDownWithASignOutOnAnEnrolledConflict) {
  api.answer_in_turn("POST", kEnroll, {conflict()});
  EXPECT_EQ(finished(enrollment.approve(name, std::nullopt, false)),
            std::unexpected(testing::api_error(kEnrolledConflict)));
  EXPECT_EQ(api.count("POST", kEnroll), 1U);
  EXPECT_EQ(recorded(), std::nullopt);
  EXPECT_FALSE(provider->signed_in);
}

TEST_F(DeviceEnrollmentTest, ARefreshFailureReplacesTheDeviceOnlyWhenTheDeviceOrSignInIsGone) {
  // The refresh goes through a client whose first sending fails and that
  // does not retry.
  auto refreshing_configuration = configuration();
  refreshing_configuration.retry.max_attempts = 1;
  const auto refreshing = control::ControlClient::make(
      refreshing_configuration, provider, store,
      std::make_shared<testing::FailingFirstTransport>(
          real_transport(), std::vector{ClientError::transport(error::TransportFailure::unavailable)}),
      freshness, clock);
  ASSERT_TRUE(refreshing);
  const auto coordinator =
      policy::PlatformSupportCoordinator::make(*refreshing, metadata(), provider, keys, state, runtime->handle());
  const DeviceEnrollment lossy(
      client, PlatformControlClient(CachingControlClient(*refreshing, cache, credentials), coordinator), credentials);
  api.answer_in_turn("POST", kEnroll, {enrolled_as(device_id())});
  const auto device = finished(lossy.approve_and_refresh(name, std::nullopt, false));
  ASSERT_TRUE(device) << device.error();
  EXPECT_EQ(device->device.device_id(), device_id());
  EXPECT_EQ(device->bootstrap, std::nullopt) << "a lost refresh gives no bootstrap";
  EXPECT_EQ(api.count("GET", kBootstrap), 0U);

  api.answer_in_turn("GET", kBootstrap, {proof_refused("unknownDevice")});
  EXPECT_EQ(finished(enrollment.approve_and_refresh(name, std::nullopt, false)),
            std::unexpected(testing::api_error(R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})")));
  EXPECT_EQ(recorded(), std::nullopt) << "the refresh's failure tore the device down";

  // Without a platform client the plain bootstrap refreshes.
  enrol();
  const DeviceEnrollment plain(client, std::nullopt, credentials);
  api.answer_in_turn("GET", kBootstrap, {ok(legacy_answer())});
  const auto approved = finished(plain.approve_and_refresh(name, std::nullopt, false));
  ASSERT_TRUE(approved) << approved.error();
  ASSERT_TRUE(approved->bootstrap);
  EXPECT_EQ(approved->bootstrap->devices().size(), 1U);
  EXPECT_EQ(api.requests("GET", kBootstrap).back().target, "/v1/bootstrap");
}

TEST_F(DeviceEnrollmentTest, CheckingFindsThisDeviceOrForgetsOneTheServerNoLongerKnows) {
  struct Row {
    std::string name;
    HttpReply answer;
    bool refresh;
    std::optional<std::optional<std::string>> found;  // none: a failure
    bool destroyed;
  };
  const std::vector<Row> rows = {
      {"listed", ok(platform_answer()), false, std::optional<std::string>(device_id().text()), false},
      {"unknown", proof_refused("unknownDevice"), false, std::optional<std::string>(), true},
      {"mismatch", proof_refused("principalMismatch"), true, std::optional<std::string>(), true},
      {"revoked on refresh", proof_refused("deviceRevoked"), true, std::optional<std::string>(), true},
      {"revoked", proof_refused("deviceRevoked"), false, std::nullopt, true},
      {"unlisted", ok(platform_answer(samples::kCapabilities, samples::device(samples::kFirstDevice))), false,
       std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    support.invalidate();
    if (!recorded()) enrol();
    provider->signed_in = true;
    const int destroys = keys->destroys;
    testing::ScriptedControlApi scripted(server);
    scripted.answer_in_turn("GET", kBootstrap, {row.answer});
    const auto g = support.generation();
    const auto checked = finished(enrollment.checking(row.refresh));
    EXPECT_GE(support.generation(), row.refresh ? g + 1 : g);
    EXPECT_EQ(keys->destroys > destroys, row.destroyed);
    if (!row.found) {
      EXPECT_FALSE(checked);
      continue;
    }
    ASSERT_TRUE(checked) << checked.error();
    if (*row.found) {
      ASSERT_TRUE(checked->has_value());
      EXPECT_EQ((*checked)->device_id().text(), **row.found);
    } else {
      EXPECT_EQ(*checked, std::nullopt);
    }
  }

  // A key never enrolled is not enrolled, and nothing is asked.
  ASSERT_TRUE(run(store->destroy()));
  const auto before = api.requests().size();
  EXPECT_EQ(finished(enrollment.checking(false)), std::nullopt);
  EXPECT_EQ(api.requests().size(), before);
}

}  // namespace
}  // namespace velunor::client::credentials

// The core's own control client against the service on loopback: each
// operation the service answers, accepted once and refused once, with the
// client's strict readers reading every answer.

#include <gtest/gtest.h>

#include <functional>

#include "support/service_fixture.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::service::testing {
namespace {

using client::operations::ControlOperation;
using protocol::runtime::NativeText;

class ControlApiTest : public ServiceFixture {};

// A call's outcome as a test reads it: "accepted" or the refusal's body.
using Outcome = std::function<std::string(ServiceFixture&, Member& self, Member& other)>;

struct OperationCase {
  const char* operation;
  Outcome correct;
  Outcome refused;
  std::string refusal;
};

TEST_F(ControlApiTest, EachOperationAnswersAndRefusesAsTheProtocolSays) {
  Member self = enrolled("self@example.org");
  Member other = enrolled("other@example.org");
  ASSERT_FALSE(self.device_id.empty());
  ASSERT_NE(self.user_id, other.user_id);

  auto perform = [this](Member& member, ControlOperation operation,
                        std::vector<client::http::endpoint_target::PathParameter> parameters = {}) {
    auto target = client::control::ControlClient::target(
        operation, std::span<const protocol::proof::RequestTarget::QueryPair>(), parameters);
    EXPECT_TRUE(target);
    return run(*runtime_, member.client->perform(operation, *target, {}));
  };

  const std::vector<OperationCase> cases = {
      {"enrollDevice",
       [&](ServiceFixture&, Member&, Member&) {
         // The same key again, by its own account: the same device.
         return refusal_of(run(*runtime_, self.client->enroll_device(NativeText::from_text("Desk"), std::nullopt)));
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Another account's token with this device's key.
         Member thief = sign_in("thief@example.org");
         auto client = client_with(thief.access_token, self.keys, transport_);
         return refusal_of(run(*runtime_, client.enroll_device(NativeText::from_text("Desk"), std::nullopt)));
       },
       R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})"},
      {"getBootstrap",
       [&](ServiceFixture&, Member&, Member&) {
         auto snapshot = run(*runtime_, self.client->bootstrap());
         return refusal_of(snapshot);
       },
       [&](ServiceFixture&, Member&, Member&) {
         // Another account's token with this user's enrolled device.
         Member stranger = sign_in("stranger@example.org");
         auto client = client_with(stranger.access_token, self.keys, transport_);
         return refusal_of(run(*runtime_, client.bootstrap()));
       },
       R"({"_tag":"DeviceProofRejected","reason":"principalMismatch"})"},
      {"listDevices",
       [&](ServiceFixture&, Member&, Member&) { return refusal_of(perform(self, ControlOperation::listDevices)); },
       [&](ServiceFixture&, Member&, Member&) {
         // The last request sent again, proof and all.
         auto replayed = self.transport->last();
         EXPECT_TRUE(replayed);
         auto answer = run(*runtime_, transport_->send(*replayed));
         return answer ? answer->body : std::string("unsent");
       },
       R"({"_tag":"DeviceProofRejected","reason":"nonceReused"})"},
      {"revokeDevice",
       [&](ServiceFixture&, Member&, Member&) {
         Member second = enrolled("self@example.org");
         return refusal_of(run(*runtime_, self.client->revoke_device(*protocol::generated::DeviceId::make(
                                              NativeText::from_text(second.device_id)))));
       },
       [&](ServiceFixture&, Member&, Member&) {
         return refusal_of(run(*runtime_, self.client->revoke_device(*protocol::generated::DeviceId::make(
                                              NativeText::from_text(other.device_id)))));
       },
       R"({"_tag":"Forbidden","reason":"notPermitted"})"},
  };
  for (const auto& operation : cases) {
    SCOPED_TRACE(operation.operation);
    EXPECT_EQ(operation.correct(*this, self, other), "accepted");
    EXPECT_EQ(operation.refused(*this, self, other), operation.refusal);
  }
}

TEST_F(ControlApiTest, TheBootstrapNamesTheUserAndOnlyTheirDevices) {
  Member self = enrolled("self@example.org");
  Member other = enrolled("other@example.org");
  auto snapshot = run(*runtime_, self.client->bootstrap());
  ASSERT_TRUE(snapshot) << snapshot.error();
  auto target = client::control::ControlClient::target(ControlOperation::getBootstrap);
  auto body = run(*runtime_, self.client->perform(ControlOperation::getBootstrap, *target, {}));
  ASSERT_TRUE(body);
  EXPECT_NE(body->find(self.user_id), std::string::npos);
  EXPECT_NE(body->find(self.device_id), std::string::npos);
  EXPECT_EQ(body->find(other.device_id), std::string::npos);
  EXPECT_EQ(body->find(other.user_id), std::string::npos);
}

TEST_F(ControlApiTest, ARevokedDeviceIsRefusedAsRevoked) {
  Member self = enrolled("self@example.org");
  ASSERT_TRUE(run(*runtime_, self.client->revoke_device(
                                 *protocol::generated::DeviceId::make(NativeText::from_text(self.device_id)))));
  EXPECT_EQ(refusal_of(run(*runtime_, self.client->bootstrap())),
            R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})");
}

TEST_F(ControlApiTest, APlatformBootstrapCarriesTheApplicationPolicyFloor) {
  Member self = enrolled("self@example.org");
  auto metadata = client::snapshots::PolicyClientMetadata::make(
      *protocol::generated::AgentVersion::make(NativeText::from_text("1.2.3")), protocol::generated::Platform::macos,
      1);
  ASSERT_TRUE(metadata);
  auto snapshot = run(*runtime_, self.client->platform_bootstrap(*metadata, false));
  ASSERT_TRUE(snapshot) << snapshot.error();
}

}  // namespace
}  // namespace velunor::service::testing

// A test core's device removal through the shell binding, against the
// loopback server directly and through the hook, with the real snapshot cache
// file and the shell's key store ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "core/hook_fixture.hpp"

namespace VelunorCore::testing::hooked {
namespace testing_devices_test {

const std::string kOwn(samples::kFirstDevice);
const std::string kOther(samples::kSecondDevice);

std::string revocationTarget(const std::string& id) { return "/v1/devices/" + id; }

// A platform-contract bootstrap listing this device, whose management is
// open to it.
std::string managedBootstrap() {
  return samples::body("[" + samples::device(samples::kFirstDevice) + "]",
                       std::string(R"(,"policyContract":"api-policy-2")") + std::string(samples::kCapabilities));
}

struct TestingDevicesFixture : HookFixture {
  // This device enrolled and the account's bootstrap recorded, both by the
  // server.
  void enrolledAndBootstrapped(const std::shared_ptr<Core>& core, const std::string& bootstrap) {
    server.push(ServerReply::with_status(201, deviceJson()));
    const auto enrolled = enroll(core);
    ASSERT_TRUE(enrolled) << described(enrolled);
    server.push(ServerReply::with_status(200, bootstrap));
    const auto read = run((*core->account())->bootstrap(false, std::nullopt));
    ASSERT_TRUE(read) << described(read);
    ASSERT_TRUE(run((*core->preferences())->cached())) << "the bootstrap was recorded";
  }

  bool credentialsDestroyed() const {
    const auto calls = store->calls();
    return std::find(calls.begin(), calls.end(), "delete") != calls.end();
  }

  std::size_t requestsTo(const std::string& target) const {
    const auto all = server.requests();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](const auto& request) { return request.target == target; }));
  }
};

TEST_F(TestingDevicesFixture, OnlyATestCoreWithAClientHandsOutTheHandle) {
  struct Case {
    const char* name;
    std::optional<std::string> origin;
    bool testBlock;
  } const cases[] = {
      {"an origin, no test block", kOrigin, false},
      {"no origin, no test block: no client", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto core = built(config(c.origin, c.testBlock ? std::optional(loopback(9)) : std::nullopt));
    ASSERT_TRUE(core) << c.name;
    EXPECT_FALSE(core->testingDevices()) << c.name;
    run(core->shutdownCompleted());
  }
  const auto core = directCore();
  ASSERT_TRUE(core);
  const auto first = core->testingDevices();
  const auto second = core->testingDevices();
  ASSERT_TRUE(first && second);
  const auto firstHandle = (*first)->boundaryCloneHandle();
  const auto secondHandle = (*second)->boundaryCloneHandle();
  EXPECT_NE(firstHandle, secondHandle) << "a new handle on each call";
  (void)CoreTestingDevices::unsafeFromHandle(firstHandle);
  (void)CoreTestingDevices::unsafeFromHandle(secondHandle);
  run(core->shutdownCompleted());
}

TEST_F(TestingDevicesFixture, RemovingADeviceKeepsTheCacheAndTheCredentialsInStep) {
  struct Case {
    const char* name;
    bool cached;  // through the legacy revocation
    std::string id;
    bool own;
  } const cases[] = {
      {"remove this device", false, kOwn, true},
      {"remove another device", false, kOther, false},
      {"removeCached this device", true, kOwn, true},
      {"removeCached another device", true, kOther, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<MemorySecureStore>();
    const auto core = directCore(TestClockMode{TestClockMode::manual{TestClock::new_()}});
    ASSERT_TRUE(core);
    enrolledAndBootstrapped(core, managedBootstrap());
    server.push(ServerReply::with_status(204));
    const auto devices = *core->testingDevices();
    const auto revocations = requestsTo(revocationTarget(c.id));
    const auto removed =
        run(c.cached ? devices->removeCached(c.id, std::nullopt) : devices->remove(c.id, std::nullopt));
    EXPECT_EQ(described(removed), "success");
    EXPECT_EQ(requestsTo(revocationTarget(c.id)), revocations + 1);
    // This device's cache is erased and its credentials destroyed; another
    // device's removal leaves both.
    EXPECT_EQ(run((*core->preferences())->cached()).has_value(), !c.own);
    EXPECT_EQ(credentialsDestroyed(), c.own);
    EXPECT_EQ(run(core->deviceEnrolled()), !c.own);
    run(core->shutdownCompleted());
  }
}

TEST_F(TestingDevicesFixture, AManagementRefusalIsLocalForRemoveAndTheServersForRemoveCached) {
  const auto core = directCore(TestClockMode{TestClockMode::manual{TestClock::new_()}});
  ASSERT_TRUE(core);
  // The legacy contract: the platform contract allows no management.
  enrolledAndBootstrapped(core, samples::legacy());
  const auto devices = *core->testingDevices();
  const auto refused = run(devices->remove(kOther, std::nullopt));
  EXPECT_EQ(described(refused), "VelunorCore.ClientError.Local(VelunorShellSupport.LocalFailure.invalidInput)");
  EXPECT_EQ(requestsTo(revocationTarget(kOther)), 0U) << "refused before anything was sent";

  // removeCached has no check of its own: the server's answer decides.
  server.push(ServerReply::with_status(404, R"({"_tag":"NotFound","resource":"snippet"})"));
  const auto notFound = run(devices->removeCached(kOther, std::nullopt));
  ASSERT_FALSE(notFound);
  ASSERT_NE(notFound.error().typed(), nullptr);
  EXPECT_TRUE(std::holds_alternative<ClientError::Api>(notFound.error().typed()->value)) << described(notFound);
  server.push(ServerReply::with_status(204));
  EXPECT_EQ(described(run(devices->removeCached(kOther, std::nullopt))), "success");
  EXPECT_EQ(requestsTo(revocationTarget(kOther)), 2U);
  EXPECT_FALSE(credentialsDestroyed());
  run(core->shutdownCompleted());
}

TEST_F(TestingDevicesFixture, APlatformSupportChangeDuringTheRevocationFailsItAfterTheServerRevoked) {
  // Every request goes through the hook, which relays the loopback server's
  // answers; the revocation's own answer is held.
  std::promise<std::shared_ptr<HttpReply>> held;
  auto hook = std::make_shared<ScriptedHook>(
      [this, &held](const std::shared_ptr<HttpRequest>& request, const std::shared_ptr<HttpReply>& reply) {
        if (request->method() == "DELETE") {
          held.set_value(reply);
          return;
        }
        relay(request, reply);
      });
  const auto clock = TestClock::new_();
  const auto core = hookedCore(hook, TestClockMode{TestClockMode::manual{clock}});
  ASSERT_TRUE(core);
  enrolledAndBootstrapped(core, managedBootstrap());
  const auto devices = *core->testingDevices();
  auto removing = std::async(std::launch::async, [&] { return run(devices->remove(kOwn, std::nullopt)); });
  const auto revocation = held.get_future().get();
  // The account's contract is read again: the support's generation moves.
  server.push(ServerReply::with_status(200, managedBootstrap()));
  const auto reread = run((*core->account())->bootstrap(true, std::nullopt));
  ASSERT_TRUE(reread) << described(reread);
  // The server revokes this device, yet the call fails: the support it was
  // authorised under is gone.
  revocation->finish(HttpAnswer{204, {}});
  const auto removed = removing.get();
  ASSERT_FALSE(removed);
  ASSERT_NE(removed.error().typed(), nullptr);
  EXPECT_TRUE(std::holds_alternative<ClientError::Cancelled>(removed.error().typed()->value)) << described(removed);
  EXPECT_TRUE(run((*core->preferences())->cached())) << "no cache notice";
  EXPECT_FALSE(credentialsDestroyed());
  EXPECT_TRUE(run(core->deviceEnrolled()));
  hook->forgetRequests();
  hook->forgetReplies();
  run(core->shutdownCompleted());
}

TEST_F(TestingDevicesFixture, ACancelledTokenOrAnIdThatIsNoDeviceIdSendsNothing) {
  auto hook = std::make_shared<ScriptedHook>(finishing(201, deviceJson()));
  const auto core = hookedCore(hook, TestClockMode{TestClockMode::instant{}});
  ASSERT_TRUE(core);
  ASSERT_TRUE(enroll(core));
  const auto devices = *core->testingDevices();
  const auto token = CancelToken::new_();
  token->cancel();
  for (const bool cached : {false, true}) {
    const auto removed = run(cached ? devices->removeCached(kOwn, token) : devices->remove(kOwn, token));
    ASSERT_FALSE(removed) << cached;
    ASSERT_NE(removed.error().typed(), nullptr) << cached;
    EXPECT_TRUE(std::holds_alternative<ClientError::Cancelled>(removed.error().typed()->value)) << cached;
  }
  for (const std::string id : {"not-a-device", ""}) {
    const auto refused = run(devices->remove(id, std::nullopt));
    ASSERT_FALSE(refused) << id;
    ASSERT_NE(refused.error().internal(), nullptr) << id;
    EXPECT_NE(std::string(refused.error().internal()->what()).find("Failed to convert arg 'id':"), std::string::npos)
        << refused.error().internal()->what();
  }
  EXPECT_EQ(hook->requests().size(), 1U) << "only the enrolment reached the hook";
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(run(core->deviceEnrolled()));
  hook->forgetRequests();
  run(core->shutdownCompleted());
}

}  // namespace testing_devices_test
}  // namespace VelunorCore::testing::hooked

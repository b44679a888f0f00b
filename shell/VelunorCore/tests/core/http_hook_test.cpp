// A test core's HTTP hook through the shell binding: the harness's answers as
// the control client receives them, a deadline on the test clock, the request
// as the harness reads it, forwarding to the real server on loopback, and the
// hook's handles.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "VelunorCore/generated/http_hook_converters.hpp"
#include "core/hook_fixture.hpp"
#include "record_hashes.hpp"

namespace VelunorCore::testing::hooked {
namespace http_hook_test {

const std::string kNotFound = R"({"_tag":"NotFound","resource":"snippet"})";
const std::string kUnavailable = "VelunorCore.ClientError.Transport(VelunorShellSupport.TransportFailure.unavailable)";
const std::string kTimedOut = "VelunorCore.ClientError.Transport(VelunorShellSupport.TransportFailure.timeout)";

TestClockMode instant() { return TestClockMode{TestClockMode::instant{}}; }

// ---- Answers ----

TEST_F(HookFixture, HookAnswersReachTheControlClientAsAServersWould) {
  // What the control client makes of a real server's 404 with an error body.
  server.push(ServerReply::with_status(404, kNotFound));
  const auto direct = directCore(instant());
  ASSERT_TRUE(direct);
  const std::string realNotFound = described(enroll(direct));
  run(direct->shutdownCompleted());
  ASSERT_NE(realNotFound, "success");

  struct Case {
    const char* name;
    ScriptedHook::Answer answer;
    std::string expected;
  } const cases[] = {
      {"finish 201 with the device", finishing(201, deviceJson()), "success"},
      {"finish 404 with an error body", finishing(404, kNotFound), realNotFound},
      {"finish 200 with a body that is no device", finishing(200, "{}"), "VelunorCore.ClientError.ProtocolViolation"},
      {"fail unavailable",
       [](const auto&, const auto& reply) { reply->fail(VelunorShellSupport::TransportFailure::unavailable); },
       kUnavailable},
      {"fail timeout",
       [](const auto&, const auto& reply) { reply->fail(VelunorShellSupport::TransportFailure::timeout); }, kTimedOut},
      {"fail with a protocol violation", [](const auto&, const auto& reply) { reply->failProtocolViolation(); },
       "VelunorCore.ClientError.ProtocolViolation"},
      {"finish, then fail: the first answer wins",
       [](const auto&, const std::shared_ptr<HttpReply>& reply) {
         EXPECT_FALSE(reply->isCancelled());
         reply->finish(HttpAnswer{201, bytesOf(deviceJson())});
         EXPECT_TRUE(reply->isCancelled());
         reply->fail(VelunorShellSupport::TransportFailure::timeout);
         reply->failProtocolViolation();
       },
       "success"},
      // Unavailable, not timed out: no deadline was waited for.
      {"released unanswered", [](const auto&, const auto&) {}, kUnavailable},
  };
  for (const auto& c : cases) {
    auto hook = std::make_shared<ScriptedHook>(c.answer, /*keepReplies=*/false);
    const auto core = hookedCore(hook, instant());
    ASSERT_TRUE(core) << c.name;
    EXPECT_EQ(described(enroll(core)), c.expected) << c.name;
    EXPECT_EQ(hook->requests().size(), 1U) << c.name;
    hook->forgetRequests();
    hook->forgetReplies();
    run(core->shutdownCompleted());
  }
  EXPECT_TRUE(server.requests().size() == 1U) << "only the direct core reached the server";
}

TEST_F(HookFixture, AHookThatThrowsFailsThatRequestAloneAndTheCoreKeepsWorking) {
  auto hook = std::make_shared<ScriptedHook>(
      [](const auto&, const auto&) -> void { throw std::runtime_error("the harness lost its script"); });
  const auto core = hookedCore(hook, instant());
  ASSERT_TRUE(core);
  ::testing::internal::CaptureStderr();
  const auto refused = enroll(core);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(described(refused), kUnavailable);
  EXPECT_EQ(written, "velunor: the HTTP hook did not take a request: the harness lost its script\n");

  hook->answerWith(finishing(201, deviceJson()));
  const auto enrolled = enroll(core);
  ASSERT_TRUE(enrolled) << described(enrolled);
  EXPECT_EQ(enrolled->deviceId, samples::kFirstDevice);
  EXPECT_TRUE(run(core->deviceEnrolled()));
  EXPECT_EQ(hook->requests().size(), 2U);
  hook->forgetRequests();
  hook->forgetReplies();
  run(core->shutdownCompleted());
}

TEST_F(HookFixture, ARequestNeverAnsweredEndsAtItsDeadlineOnTheTestClock) {
  const auto clock = TestClock::new_();
  auto hook = std::make_shared<ScriptedHook>([](const auto&, const auto&) {});
  const auto core = hookedCore(hook, TestClockMode{TestClockMode::manual{clock}});
  ASSERT_TRUE(core);
  auto enrolling = std::async(std::launch::async, [&] { return enroll(core); });
  hook->waitForRequests(1);
  const auto reply = hook->replies().front();
  // The deadline waits on the clock from before the hook was called.
  EXPECT_GE(clock->pendingSleepers(), 1U);
  EXPECT_FALSE(reply->isCancelled());
  clock->advance(29.5);
  EXPECT_FALSE(reply->isCancelled());
  clock->advance(0.5);
  EXPECT_EQ(described(enrolling.get()), kTimedOut);
  EXPECT_TRUE(reply->isCancelled());
  // The late answer is dropped: nothing was enrolled.
  reply->finish(HttpAnswer{201, bytesOf(deviceJson())});
  EXPECT_FALSE(run(core->deviceEnrolled()));
  hook->forgetRequests();
  hook->forgetReplies();
  run(core->shutdownCompleted());
}

TEST_F(HookFixture, ALaterAnswerFromAnotherThreadReachesTheWaitingRequest) {
  const auto clock = TestClock::new_();
  auto hook = std::make_shared<ScriptedHook>([](const auto&, const auto&) {});
  const auto core = hookedCore(hook, TestClockMode{TestClockMode::manual{clock}});
  ASSERT_TRUE(core);
  auto enrolling = std::async(std::launch::async, [&] { return enroll(core); });
  hook->waitForRequests(1);
  std::thread answering([reply = hook->replies().front()] { reply->finish(HttpAnswer{201, bytesOf(deviceJson())}); });
  answering.join();
  hook->forgetReplies();
  const auto enrolled = enrolling.get();
  ASSERT_TRUE(enrolled) << described(enrolled);
  EXPECT_EQ(enrolled->deviceId, samples::kFirstDevice);
  hook->forgetRequests();
  run(core->shutdownCompleted());
}

// ---- The request ----

TEST_F(HookFixture, TheHarnessReadsTheSignedRequestAndForwardsItToTheRealServer) {
  auto hook = std::make_shared<ScriptedHook>(finishing(201, deviceJson()));
  const auto core = hookedCore(hook, instant());
  ASSERT_TRUE(core);
  ASSERT_TRUE(enroll(core));
  // A dictionary listing: a query, and the device proof.
  hook->answerWith(finishing(503, ""));
  (void)run((*core->dictionary())->listing(DictionarySearch{DictionarySearch::all{}}, 10, std::nullopt));
  const auto requests = hook->requests();
  ASSERT_GE(requests.size(), 2U);
  const auto& enrolment = requests[0];
  const auto& listing = requests[1];

  EXPECT_EQ(enrolment->method(), "POST");
  EXPECT_EQ(enrolment->target(), enrolment->path());
  EXPECT_EQ(listing->method(), "GET");
  EXPECT_EQ(listing->target().substr(0, listing->path().size() + 1), listing->path() + "?");
  EXPECT_NE(listing->target().find("limit=10"), std::string::npos) << listing->target();
  for (const auto& name : {"Authorization", "authorization", "AUTHORIZATION"}) {
    const auto value = listing->header(name);
    ASSERT_TRUE(value) << name;
    EXPECT_TRUE(value->starts_with("Bearer ")) << name;
  }
  for (const auto& name : {"X-Velunor-Device-Id", "x-velunor-device-id", "X-VELUNOR-DEVICE-ID"}) {
    EXPECT_EQ(listing->header(name), std::optional<std::string>(samples::kFirstDevice)) << name;
  }
  // The signed request carries no content type: the real transport adds
  // one on the wire.
  EXPECT_EQ(enrolment->header("Content-Type"), std::nullopt);
  EXPECT_EQ(listing->header("X-Not-Sent"), std::nullopt);
  // Only ASCII letters are lowered: a name with another byte finds nothing.
  EXPECT_EQ(listing->header("authorizatIon\xC3\x84"), std::nullopt);

  // Forwarded twice, after the hook already answered it: the server reads the
  // same signed request twice, byte for byte.
  server.push(ServerReply::with_status(201, deviceJson()));
  server.push(ServerReply::with_status(404, kNotFound));
  const auto first = run(enrolment->forward());
  const auto second = run(enrolment->forward());
  ASSERT_TRUE(first) << described(first);
  ASSERT_TRUE(second) << described(second);
  EXPECT_EQ(*first, (HttpAnswer{201, bytesOf(deviceJson())}));
  EXPECT_EQ(*second, (HttpAnswer{404, bytesOf(kNotFound)}));
  ASSERT_TRUE(server.wait_for_requests(2));
  const auto reached = server.requests();
  ASSERT_EQ(reached.size(), 2U);
  for (const auto& request : reached) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, enrolment->target());
    EXPECT_EQ(bytesOf(request.body), enrolment->body());
    const auto authorization = std::find_if(request.headers.begin(), request.headers.end(), [](const auto& header) {
      return header.name == "authorization" || header.name == "Authorization";
    });
    ASSERT_NE(authorization, request.headers.end());
    EXPECT_EQ(std::optional<std::string>(authorization->value), enrolment->header("authorization"));
  }
  EXPECT_FALSE(enrolment->body().empty());

  // Once the shutdown began, a forward is Cancelled and sends nothing.
  core->shutdown();
  const auto late = run(listing->forward());
  ASSERT_FALSE(late);
  ASSERT_NE(late.error().typed(), nullptr);
  EXPECT_TRUE(std::holds_alternative<ClientError::Cancelled>(late.error().typed()->value));
  EXPECT_EQ(server.requests().size(), 2U);
  hook->forgetRequests();
  hook->forgetReplies();
  run(core->shutdownCompleted());
}

TEST_F(HookFixture, AHookCanAnswerWithWhatTheRealServerAnswered) {
  // The harness forwards from inside its hook, on another thread, and relays
  // the answer: the control client cannot tell it from the server's own.
  auto hook =
      std::make_shared<ScriptedHook>([this](const std::shared_ptr<HttpRequest>& request,
                                            const std::shared_ptr<HttpReply>& reply) { relay(request, reply); });
  const auto clock = TestClock::new_();
  const auto core = hookedCore(hook, TestClockMode{TestClockMode::manual{clock}});
  ASSERT_TRUE(core);
  server.push(ServerReply::with_status(201, deviceJson()));
  const auto enrolled = enroll(core);
  ASSERT_TRUE(enrolled) << described(enrolled);
  EXPECT_EQ(enrolled->deviceId, samples::kFirstDevice);
  EXPECT_EQ(server.requests().size(), 1U);
  hook->forgetRequests();
  hook->forgetReplies();
  run(core->shutdownCompleted());
}

// ---- Values and handles ----

TEST(HttpAnswerValues, AnAnswerCrossesAsItsStatusThenItsBytes) {
  ensureBoundaryInitialized();
  BoundaryWriter out;
  BoundaryConverter<HttpAnswer>::write(HttpAnswer{0x0194, {'h', 'i'}}, out);
  EXPECT_EQ(out.bytes(), (Bytes{0x01, 0x94, 0, 0, 0, 2, 'h', 'i'}));
  expectHashFollowsFields(HttpAnswer{200, {'a'}},
                          {{"status", HttpAnswer{201, {'a'}}}, {"body", HttpAnswer{200, {'b'}}}});
  // Bytes left over after the answer fail the lift.
  Bytes surplus = out.bytes();
  surplus.push_back(0);
  EXPECT_THROW((void)liftBuffer<HttpAnswer>(coreBufferFrom(surplus)), BoundaryInternalError);
  EXPECT_EQ(liftBuffer<HttpAnswer>(coreBufferFrom(out.bytes())), (HttpAnswer{0x0194, {'h', 'i'}}));
}

using HookConverter = BoundaryConverter<std::shared_ptr<HttpTransportHook>>;

TEST_F(HookFixture, TheSameHookLentTwiceIsTwoOddHandlesEachReleasedByItsCore) {
  const auto before = HookConverter::handleMap().size();
  auto hook = std::make_shared<ScriptedHook>(finishing(201, deviceJson()));
  auto first = hookedCore(hook, instant());
  auto second = hookedCore(hook, instant());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(HookConverter::handleMap().size(), before + 2);
  // Both cores send through the one harness object.
  EXPECT_TRUE(enroll(first));
  EXPECT_TRUE(enroll(second));
  EXPECT_EQ(hook->requests().size(), 2U);
  hook->forgetRequests();
  hook->forgetReplies();
  run(first->shutdownCompleted());
  first.reset();
  EXPECT_EQ(HookConverter::handleMap().size(), before + 1) << "the first core released its own handle";
  run(second->shutdownCompleted());
  second.reset();
  EXPECT_EQ(HookConverter::handleMap().size(), before);
}

TEST_F(HookFixture, AStaleHookHandleFailsTheRequestItWasCalledFor) {
  // Handles are issued in turn: the core's will be the one after this.
  const std::shared_ptr<HttpTransportHook> probe = std::make_shared<ScriptedHook>([](const auto&, const auto&) {});
  const auto probed = HookConverter::lower(probe);
  (void)HookConverter::handleMap().remove(probed);
  auto hook = std::make_shared<ScriptedHook>(finishing(201, deviceJson()));
  auto core = hookedCore(hook, instant());
  ASSERT_TRUE(core);
  // The harness forgets the hook behind the core's back.
  EXPECT_EQ(HookConverter::handleMap().remove(probed + 2), hook);
  ::testing::internal::CaptureStderr();
  const auto refused = enroll(core);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(described(refused), kUnavailable);
  EXPECT_TRUE(written.starts_with("velunor: the HTTP hook did not take a request: ")) << written;
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
  EXPECT_TRUE(hook->requests().empty());
  // The core still works, and its release of the stale handle is ignored.
  EXPECT_FALSE(run(core->deviceEnrolled()));
  run(core->shutdownCompleted());
  core.reset();
}

}  // namespace http_hook_test
}  // namespace VelunorCore::testing::hooked

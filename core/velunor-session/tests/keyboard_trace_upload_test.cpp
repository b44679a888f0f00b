#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "keyboard_dictation_harness.hpp"
#include "support/control_fixture.hpp"
#include "velunor/async/safety_limit.hpp"
#include "velunor/client/dictation_traces/trace_client.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/client/operations/control_operation.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/runtime/schema.hpp"

// Keyboard attempts over the scripted dictation peer whose traces go through
// the keyboard trace client to a loopback HTTPS server, which records each
// upload. Diagnostics are on unless a test says otherwise.
namespace velunor::session::keyboard::upload_test {

namespace ct = client::testing;
namespace pg = protocol::generated;
using ct::DictationScript;
using ct::HttpReply;
using ct::WebSocketScript;
using dictation_harness::audio;
using Strings = std::vector<std::string>;

constexpr const char* kKeyboardHeaders[] = {"x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-nonce",
                                            "x-velunor-keyboard-signature", "x-velunor-keyboard-timestamp"};

// "name status" per step.
Strings steps_of(const pg::DictationTrace& trace) {
  Strings lines;
  for (const auto& step : trace.steps()) {
    lines.push_back(step.name().text() + " " + std::string(step.status().literal()));
  }
  return lines;
}

// The token of an attribute's value; empty for any other value.
std::string value_of(const pg::DictationTraceAttribute& attribute) {
  const auto* token = std::get_if<pg::DictationTraceToken>(&attribute.value().value());
  return token ? token->text() : std::string();
}

// The keyboard key of the trace client, which can hold its next signature,
// and with it the upload, until the test lets it go.
class HoldingKeyboardKey final : public client::live::KeyboardKeySigning {
 public:
  std::optional<std::vector<std::uint8_t>> public_key() override { return key_.public_key(); }
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> message) override {
    std::unique_lock lock(mutex_);
    if (holding_) {
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !holding_; });
    }
    return key_.sign(message);
  }

  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
    held_ = false;
  }
  // Waits until a signature is held; false after the safety limit.
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, testing::RecordingKeyboardObserver::safety_limit, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }

 private:
  ct::TestKeyboardKey key_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool held_ = false;
};

class KeyboardTraceUploadTest : public dictation_harness::KeyboardDictationHarness {
 public:
  void SetUp() override {
    // One request per upload: a refused upload is not tried again.
    auto configuration = http.configuration();
    configuration.retry.max_attempts = 1;
    auto control =
        client::control::ControlClient::keyboard(configuration, http.real_transport(), http.freshness, http.clock);
    ASSERT_TRUE(control) << control.error();
    auto signer = std::make_shared<const client::live::KeyboardRequestSigner>(configuration, key, http.freshness);
    traces = std::make_shared<client::dictation_traces::DictationTraceClient>(
        client::dictation_traces::DictationTraceClient::keyboard(
            std::make_shared<const client::control::ControlClient>(std::move(*control)), std::move(signer)));
    diagnostics->on = true;
    KeyboardDictationHarness::SetUp();
  }

  void TearDown() override {
    // A failed test must not leave the worker waiting on the key.
    key->release();
    KeyboardDictationHarness::TearDown();
  }

  // The traces of every upload the server read, in order.
  std::vector<pg::DictationTrace> uploaded() const {
    std::vector<pg::DictationTrace> out;
    for (const auto& request : http.requests()) {
      auto decoded = protocol::runtime::schema::decode_canonical<pg::SubmitDictationTracesRequest>(request.body);
      EXPECT_TRUE(decoded) << request.body;
      if (decoded) out.insert(out.end(), decoded->traces().begin(), decoded->traces().end());
    }
    return out;
  }

  // An attempt that the server refuses at the upgrade, ending at once.
  void refused_attempt(unsigned status, std::size_t told) {
    server.push(WebSocketScript::refusing(status));
    start();
    ASSERT_EQ(events(told).size(), told);
  }

  void fallback(KeyboardFallback reason) { dictation->note(KeyboardNote{KeyboardNote::Fallback{reason}}); }

  ct::ControlHarness http;
  std::shared_ptr<HoldingKeyboardKey> key = std::make_shared<HoldingKeyboardKey>();
};

TEST_F(KeyboardTraceUploadTest, ASettledAttemptUploadsOneTraceWithTheKeyboardProof) {
  footprint = std::make_shared<testing::ScriptedFootprint>(std::vector<std::optional<std::uint32_t>>{47});
  TearDown();
  SetUp();
  auto script = accepting();
  script.await_end_of_audio().plan_insert("Hi").await_result();
  server.push(script.script());
  dictation->note(KeyboardNote{KeyboardNote::WebView{90}});
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  dictation->push(audio(9600));
  dictation->stop(KeyboardStopReason::tap);
  ASSERT_EQ(events(3).back(), "text:Hi");
  dictation->settle(KeyboardInsertOutcome::inserted);
  ASSERT_TRUE(http.server.wait_for_requests(1));
  dictation->close();
  wait_closed();

  const auto requests = http.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].target,
            client::operations::endpoint(client::operations::ControlOperation::submitDictationTraces).path);
  for (const char* name : kKeyboardHeaders) EXPECT_TRUE(ct::ControlHarness::has_header(requests[0], name)) << name;
  EXPECT_FALSE(ct::ControlHarness::has_header(requests[0], "authorization"));
  EXPECT_FALSE(ct::ControlHarness::has_header(requests[0], "x-velunor-device-id"));

  const auto traces = uploaded();
  ASSERT_EQ(traces.size(), 1U);
  const auto& trace = traces[0];
  ASSERT_TRUE(trace.session_id());
  EXPECT_EQ(trace.session_id()->text(), ct::kLiveSession);
  EXPECT_EQ(trace.anchor_at(), 1'700'000'000'000);
  EXPECT_EQ(trace.client_version().text(), "1.2.3");
  EXPECT_EQ(trace.channel(), pg::ReliabilityChannel::production);
  EXPECT_EQ(steps_of(trace),
            Strings({"client.dictation ok", "client.keyboard ok", "client.keyboard.webView ok",
                     "client.keyboard.capture ok", "client.keyboard.firstFrame ok", "client.keyboard.stop ok",
                     "client.keyboard.result ok", "client.keyboard.insert ok"}));
  // The reading taken for the trace, the only one: the clock never moved.
  ASSERT_EQ(trace.steps()[1].attributes().size(), 1U);
  EXPECT_EQ(value_of(trace.steps()[1].attributes()[0]), "under60");
  EXPECT_EQ(footprint->reads(), 1U);
  // The observer heard of the attempt only.
  EXPECT_EQ(testing::shown(observer->events()), Strings({"started", "writing", "text:Hi"}));
}

TEST_F(KeyboardTraceUploadTest, ASwitchedOffRefusalKeepsItsNotesForTheNextTrace) {
  fallback(KeyboardFallback::lowMemory);
  refused_attempt(403, 1);
  EXPECT_EQ(events(1).back().rfind("refused:remoteOff", 0), 0U);
  fallback(KeyboardFallback::remoteOff);
  refused_attempt(401, 2);
  EXPECT_EQ(events(2).back(), "refused:noKey");
  ASSERT_TRUE(http.server.wait_for_requests(1));
  dictation->close();
  wait_closed();

  const auto traces = uploaded();
  ASSERT_EQ(traces.size(), 1U);
  // The key was refused before any session: no session id, and the result
  // counts from the start.
  EXPECT_FALSE(traces[0].session_id());
  EXPECT_EQ(steps_of(traces[0]),
            Strings({"client.dictation refused", "client.keyboard refused", "client.keyboard.result refused",
                     "client.keyboard.fallback ok", "client.keyboard.fallback ok"}));
  EXPECT_EQ(value_of(traces[0].steps()[3].attributes().at(0)), "lowMemory");
  EXPECT_EQ(value_of(traces[0].steps()[4].attributes().at(0)), "remoteOff");
}

TEST_F(KeyboardTraceUploadTest, DiagnosticsOffAtTheStartOrBeforeTheUploadSendNothing) {
  {
    SCOPED_TRACE("off at the start: no trace, and its notes are dropped");
    diagnostics->on = false;
    fallback(KeyboardFallback::noKey);
    refused_attempt(401, 1);
    diagnostics->on = true;
  }
  // The one upload: this attempt's, with its own note only.
  fallback(KeyboardFallback::signedOut);
  refused_attempt(401, 2);
  ASSERT_TRUE(http.server.wait_for_requests(1));
  {
    SCOPED_TRACE("switched off after the attempt's end, before its upload: nothing is sent");
    key->hold();
    refused_attempt(401, 3);
    ASSERT_TRUE(key->wait_held());
    diagnostics->on = false;
    key->release();
  }
  // Shut-down waits for every upload, the refused one too.
  dictation->close();
  wait_closed();
  const auto traces = uploaded();
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(steps_of(traces[0]), Strings({"client.dictation refused", "client.keyboard refused",
                                          "client.keyboard.result refused", "client.keyboard.fallback ok"}));
  EXPECT_EQ(value_of(traces[0].steps()[3].attributes().at(0)), "signedOut");
  EXPECT_EQ(testing::shown(observer->events()), Strings({"refused:noKey", "refused:noKey", "refused:noKey"}));
}

TEST_F(KeyboardTraceUploadTest, AFailedUploadChangesNothing) {
  http.server.push(HttpReply::with_status(500, R"({"_tag":"InternalError"})"));
  refused_attempt(401, 1);
  ASSERT_TRUE(http.server.wait_for_requests(1));
  // The next attempt runs and uploads as before.
  http.server.push(HttpReply::with_status(200, R"({"outcomes":["accepted"]})"));
  refused_attempt(401, 2);
  ASSERT_TRUE(http.server.wait_for_requests(2));
  dictation->close();
  wait_closed();
  EXPECT_EQ(uploaded().size(), 2U);
  EXPECT_EQ(testing::shown(observer->events()), Strings({"refused:noKey", "refused:noKey"}));
}

TEST_F(KeyboardTraceUploadTest, CloseWhileListeningUploadsASkippedTrace) {
  server.push(accepting().script());
  start();
  ASSERT_EQ(events(1), Strings({"started"}));
  dictation->close();
  wait_closed();
  // Shut-down waited for the upload: it is there without waiting for it.
  const auto traces = uploaded();
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(steps_of(traces[0]),
            Strings({"client.dictation skipped", "client.keyboard skipped", "client.keyboard.result skipped"}));
  EXPECT_EQ(testing::shown(observer->events()), Strings({"started"}));
}

TEST_F(KeyboardTraceUploadTest, CloseWaitsForAHeldUpload) {
  http.server.push(HttpReply::stalling_at(ct::Point::BeforeReply));
  refused_attempt(401, 1);
  ASSERT_TRUE(http.server.wait_until_stalled());
  dictation->close();
  auto closed = closing();
  drain(20);
  EXPECT_NE(closed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  http.server.release();
  EXPECT_EQ(closed.wait_for(::velunor::async::test_safety_limit), std::future_status::ready);
  EXPECT_EQ(http.requests().size(), 1U);
}

}  // namespace velunor::session::keyboard::upload_test

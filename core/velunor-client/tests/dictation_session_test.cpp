#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_test_support.hpp"
#include "support/gate.hpp"
#include "support/live_session_samples.hpp"
#include "support/websocket_fixture.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/live/dictation_session.hpp"
#include "velunor/client/live/validator.hpp"
#include "velunor/client/testing/memory_websocket_channel.hpp"
#include "velunor/protocol/audio_frame.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::live::testing {
namespace {

namespace generated = protocol::generated;
using async::Duration;
using error::LocalFailure;
using ::velunor::client::testing::decoded;
using ::velunor::client::testing::MemoryWebSocketChannel;
using ::velunor::client::testing::NumberedIdentifiers;
using ::velunor::client::testing::server_event;
using ::velunor::client::testing::started;

constexpr std::string_view kSession = ::velunor::client::testing::kLiveSession;
constexpr std::string_view kOtherSession = "11f1c2b1-8d3a-1c59-8b7e-2a4d5e6f7a8b";
constexpr std::string_view kAction = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kOtherAction = "1f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kTarget = "7d444840-9dc0-81d4-b3fe-0a0c2d4e6f80";
constexpr std::string_view kTrace = "0123456789abcdef0123456789abcdef";

const ClientError kProtocolViolation = ClientError::protocol_violation();
const ClientError kInvalidState = ClientError::local(LocalFailure::invalidState);

constexpr std::string_view kAccepted = R"({"type":"sessionAccepted"})";
constexpr std::string_view kPartial = R"({"type":"transcriptPartial","text":"hel"})";
constexpr std::string_view kFinal = R"({"type":"transcriptFinal","text":"hello"})";
constexpr std::string_view kRejected = R"({"type":"actionRejected","reason":"emptyTranscript"})";
std::string planned(std::string_view action = kAction) {
  return R"({"type":"actionPlanned","action":{"type":"insertText","sessionId":")" + std::string(kSession) +
         R"(","actionId":")" + std::string(action) + R"(","targetId":")" + std::string(kTarget) +
         R"(","precondition":{"selectionRange":{"start":0,"end":0}},"text":"hello"}})";
}
std::string completed(std::string_view outcome, std::string_view action = "") {
  return R"({"type":"sessionCompleted","outcome":")" + std::string(outcome) + "\"" +
         (action.empty() ? "" : R"(,"actionId":")" + std::string(action) + "\"") + "}";
}
const std::string kServerError =
    R"({"type":"error","error":{"_tag":"InvalidAudio","reason":"sequenceGap"},"traceId":")" + std::string(kTrace) +
    "\"}";

generated::ActionResult applied(std::string_view action = kAction) {
  return decoded<generated::ActionResult>(R"({"status":"applied","actionId":")" + std::string(action) + "\"}");
}

generated::ServerHello hello() {
  auto handshake = decoded<generated::ServerHandshake>(
      R"({"type":"serverHello","protocolVersion":1,"serverVersion":"2.4.0","acceptedCapabilities":)"
      R"({"audioStreaming":true,"focusedElement":true,"readSelection":true,"readSurroundingText":true,)"
      R"("insertText":true,"syntheticKeys":false,"clipboard":true}})");
  return std::get<generated::ServerHello>(handshake.value());
}

template <typename T>
boost::asio::awaitable<std::optional<T>> boxed(boost::asio::awaitable<T> operation) {
  co_return co_await std::move(operation);
}

// `run` for results that have no empty value.
template <typename T>
T run_value(boost::asio::awaitable<T> operation) {
  return *run(boxed(std::move(operation)));
}

// Waits for a condition another thread brings about, re-checked at each
// change the channel, the identifiers or the clock tell. No wall-clock bound:
// on a loaded machine the work before the event can take any time, and a
// bound that fires there fails a sound test; a condition that never comes
// is ended by the test runner's time-out. True once it holds.
bool eventually(const std::function<bool()>& condition) {
  async::test_changes().wait_until(condition);
  return true;
}

// The payload type of a client event text, or "binary <sequence>" for audio.
std::string kind_of(const WebSocketFrame& frame) {
  if (frame.is_binary()) {
    const std::vector<std::uint8_t> bytes(frame.bytes.begin(), frame.bytes.end());
    auto audio = protocol::AudioFrame::decode(bytes, 1);
    return audio ? "audio " + std::to_string(audio->sequence) : "bad audio";
  }
  auto event = protocol::runtime::schema::decode_canonical<generated::ClientEvent>(frame.bytes);
  if (!event) return "bad event";
  const auto json = event->canonical_json();
  const auto* type = json.get("payload")->get("type")->if_string();
  return std::string(type->begin(), type->end());
}

class DictationSessionTest : public ::testing::Test {
 protected:
  DictationSessionTest() { open(); }

  ~DictationSessionTest() override {
    events_.reset();
    session_->abort();
    // Whatever ended the session, it was torn down exactly once.
    EXPECT_TRUE(completions_reach([](int n) { return n >= 1; }));
    EXPECT_EQ(completions_->load(), 1);
  }

  void open(config::ClientConfiguration configuration = {
                .origin = *config::ApiOrigin::loopback(8080),
                .agent_version = decoded<generated::AgentVersion>("\"1.2.3\"")}) {
    auto count = completions_;
    auto completed = completed_;
    session_.emplace(DictationSession::create(
        hello(), channel_, std::move(configuration), clock_, ids_, shared_runtime(),
        [count, completed] {
          count->fetch_add(1);
          completed->notify();
        },
        diagnostics_));
    session_->begin();
    events_ = session_->take_events();
  }

  // Started, with the session accepted by the server.
  void start_accepted() {
    ASSERT_TRUE(run_value(session_->start(started())));
    channel_->push_text(server_event(0, kAccepted));
    ASSERT_EQ(next_event(), "sessionAccepted");
  }

  std::optional<DictationItem> next() { return run(events_->next()); }
  // The next item's payload type, or its error's text.
  std::string next_event() {
    auto item = next();
    if (!item) return "end";
    if (!*item) return (*item).error().display();
    const auto payload = (*item)->payload().canonical_json();
    const auto* type = payload.get("type")->if_string();
    return std::string(type->begin(), type->end());
  }
  ClientError next_error() {
    auto item = next();
    EXPECT_TRUE(item && !*item);
    return item && !*item ? item->error() : ClientError::cancelled();
  }

  // Once the session released its slot, which its teardown does only after
  // it closed or aborted the channel.
  bool torn_down() const {
    return completions_reach([](int n) { return n == 1; });
  }

  // Waits until the count of completions satisfies `done`, woken by each
  // completion. True once it does.
  bool completions_reach(const std::function<bool(int)>& done) const {
    completed_->wait_until([&] { return done(completions_->load()); });
    return true;
  }

  std::vector<std::string> sent_kinds() const {
    std::vector<std::string> kinds;
    for (const auto& frame : channel_->sent()) kinds.push_back(kind_of(frame));
    return kinds;
  }

  // Once the clock's sleepers wait for exactly these deadlines.
  bool sleeping_until(std::multiset<std::string> deadlines) const {
    return eventually([&] {
      std::ostringstream debug;
      clock_->write_debug(debug);
      const std::string text = debug.str();
      std::multiset<std::string> seen;
      std::size_t at = text.find("sleepers: {") + 11;
      while (text[at] != '}') {
        const std::size_t from = text.find(": ", at) + 2;
        const std::size_t to = text.find_first_of(",}", from);
        seen.insert(text.substr(from, to - from));
        at = text[to] == ',' ? to + 2 : to;
      }
      return seen == deadlines;
    });
  }

  std::shared_ptr<MemoryWebSocketChannel> channel_ = std::make_shared<MemoryWebSocketChannel>();
  std::shared_ptr<async::TestClock> clock_ = std::make_shared<async::TestClock>();
  std::shared_ptr<NumberedIdentifiers> ids_ = std::make_shared<NumberedIdentifiers>();
  std::shared_ptr<diagnostics::RecentDiagnostics> diagnostics_ = std::make_shared<diagnostics::RecentDiagnostics>();
  std::shared_ptr<std::atomic<int>> completions_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<client::testing::Changes> completed_ = std::make_shared<client::testing::Changes>();
  std::optional<DictationSession> session_;
  std::optional<DictationEvents> events_;
};

// ---------------------------------------------------------------------------
// Admission

TEST(SessionEventValidator, AdmitsOnlyWhatTheSessionsOrderAllows) {
  struct Case {
    const char* name;
    std::vector<std::string> admitted;  // each must pass
    std::string last;                   // then this one
    bool passes;
  };
  const std::string accepted = server_event(0, kAccepted);
  const std::vector<Case> cases = {
      {"a partial first", {}, server_event(0, kPartial), false},
      {"an error first", {}, server_event(0, kServerError), true},
      {"acceptance not first", {}, server_event(1, kAccepted), false},
      {"a gap", {accepted}, server_event(2, kPartial), false},
      {"a repeated sequence", {accepted}, server_event(0, kPartial), false},
      {"a repeated event id", {accepted}, server_event(1, kPartial, "3b241101-e2bb-4255-8caf-100000000000"), false},
      {"another session", {accepted}, server_event(1, kPartial, "", kOtherSession), false},
      {"another protocol version", {accepted}, server_event(1, kPartial, "", kSession, 2), false},
      {"a second acceptance", {accepted}, server_event(1, kAccepted), false},
      {"a partial after the final", {accepted, server_event(1, kFinal)}, server_event(2, kPartial), false},
      {"a second final", {accepted, server_event(1, kFinal)}, server_event(2, kFinal), false},
      {"a plan after the final", {accepted, server_event(1, kFinal)}, server_event(2, planned()), true},
      {"a second plan", {accepted, server_event(1, planned())}, server_event(2, planned(kOtherAction)), false},
      {"a rejection after a plan", {accepted, server_event(1, planned())}, server_event(2, kRejected), false},
      {"a partial after a rejection", {accepted, server_event(1, kRejected)}, server_event(2, kPartial), false},
      {"completion of the plan",
       {accepted, server_event(1, planned())},
       server_event(2, completed("applied", kAction)),
       true},
      {"completion of another action",
       {accepted, server_event(1, planned())},
       server_event(2, completed("applied", kOtherAction)),
       false},
      {"completion without the plan",
       {accepted, server_event(1, planned())},
       server_event(2, completed("rejected")),
       false},
      {"rejected with nothing planned",
       {accepted, server_event(1, kRejected)},
       server_event(2, completed("rejected")),
       true},
      {"anything after the end", {accepted, server_event(1, completed("rejected"))}, server_event(2, kPartial), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionEventValidator validator(decoded<generated::SessionId>("\"" + std::string(kSession) + "\""));
    for (const auto& text : c.admitted) ASSERT_TRUE(validator.admit(decoded<generated::ServerEvent>(text)));
    const auto before = validator.next_sequence();
    auto last = validator.admit(decoded<generated::ServerEvent>(c.last));
    EXPECT_EQ(last.has_value(), c.passes);
    if (!last) {
      EXPECT_EQ(last.error(), kProtocolViolation);
      EXPECT_EQ(validator.next_sequence(), before);  // a refused event leaves no trace
    }
  }
}

// ---------------------------------------------------------------------------
// The whole road

TEST_F(DictationSessionTest, CarriesOneDictationAndClosesOnceTheServerCloses) {
  const auto session_id = run_value(session_->start(started()));
  ASSERT_TRUE(session_id);
  EXPECT_EQ(session_id->text(), kSession);
  EXPECT_EQ(run_value(session_->start(started())), std::unexpected(kInvalidState));
  channel_->push_text(server_event(0, kAccepted));
  channel_->push_text(server_event(1, kPartial));
  ASSERT_TRUE(run(session_->send_audio(std::vector<std::uint8_t>(3200, 1))));
  ASSERT_TRUE(run(session_->send_audio(std::vector<std::uint8_t>(3200, 2))));
  EXPECT_EQ(run(session_->send_audio(std::vector<std::uint8_t>(3, 0))),
            std::unexpected(ClientError::local(LocalFailure::invalidInput)));
  ASSERT_TRUE(run(session_->end_audio()));
  EXPECT_EQ(run(session_->end_audio()), std::unexpected(kInvalidState));
  EXPECT_EQ(run(session_->send_audio(std::vector<std::uint8_t>(2, 0))), std::unexpected(kInvalidState));
  channel_->push_text(server_event(2, kFinal));
  channel_->push_text(server_event(3, planned()));
  EXPECT_EQ(next_event(), "sessionAccepted");
  EXPECT_EQ(next_event(), "transcriptPartial");
  EXPECT_EQ(next_event(), "transcriptFinal");
  EXPECT_EQ(next_event(), "actionPlanned");

  EXPECT_EQ(run(session_->send_action_result(applied(kOtherAction))), std::unexpected(kInvalidState));
  ASSERT_TRUE(run(session_->send_action_result(applied())));
  EXPECT_EQ(run(session_->send_action_result(applied())), std::unexpected(kInvalidState));
  // A frame the encoder refused takes no number.
  EXPECT_EQ(sent_kinds(),
            (std::vector<std::string>{"sessionStarted", "audio 0", "audio 1", "audioEnded", "actionResult"}));
  const auto audio_end = decoded<generated::ClientEvent>(channel_->sent()[3].bytes);
  EXPECT_EQ(std::get<generated::AudioEnded>(audio_end.payload().value()).frame_count(), 2);

  channel_->push_text(server_event(4, completed("applied", kAction)));
  EXPECT_EQ(next_event(), "sessionCompleted");
  EXPECT_EQ(next_event(), "end");
  EXPECT_FALSE(session_->is_live());
  EXPECT_EQ(session_->debug(), "DictationSession { live: false, .. }");
  EXPECT_EQ(completions_->load(), 0);  // still lingering for the server's close
  channel_->server_close(1000);
  ASSERT_TRUE(completions_reach([](int n) { return n == 1; }));
  EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"close 1000"}));
}

TEST_F(DictationSessionTest, AServerThatDoesNotCloseIsAbortedAfterTheLinger) {
  start_accepted();
  channel_->push_text(server_event(1, completed("rejected")));
  EXPECT_EQ(next_event(), "sessionCompleted");
  ASSERT_TRUE(sleeping_until({"2s"}));  // the heartbeat stopped; the linger waits
  clock_->advance(Duration::from_millis(1999));
  clock_->advance(Duration::from_millis(1));
  ASSERT_TRUE(completions_reach([](int n) { return n == 1; }));
  EXPECT_EQ(channel_->stops().front(), "abort");
  EXPECT_EQ(channel_->stops().back(), "close 1000");
  EXPECT_EQ(channel_->close_calls(), 1U);
}

TEST_F(DictationSessionTest, AServerErrorEndsTheStreamAndRecordsItsTrace) {
  start_accepted();
  channel_->push_text(server_event(1, kServerError));
  const auto failure = next_error();
  const auto* session = failure.as<ClientError::Session>();
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->trace_id);
  EXPECT_EQ(session->trace_id->text(), kTrace);
  EXPECT_EQ(next_event(), "end");
  const auto traces = diagnostics_->snapshot().traces;
  ASSERT_EQ(traces.size(), 1U);
  EXPECT_EQ(traces[0].text(), kTrace);
  channel_->server_close(1011);
  ASSERT_TRUE(completions_reach([](int n) { return n == 1; }));
  EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"close 1000"}));
}

// Whatever breaks the rules ends the session at once with the channel
// aborted; a planned action then has an unknown outcome.
TEST_F(DictationSessionTest, ABrokenServerEndsTheSessionAndAbortsTheChannel) {
  struct Case {
    const char* name;
    bool plan_first;
    std::function<void(MemoryWebSocketChannel&)> server;
    bool outcome_unknown;
  };
  const std::vector<Case> cases = {
      {"binary", false, [](auto& c) { c.push(WebSocketFrame::binary("\x01\x02")); }, false},
      {"undecodable", false, [](auto& c) { c.push_text(R"({"protocolVersion":1)"); }, false},
      {"oversized", false, [](auto& c) { c.push_text(std::string(65537, ' ')); }, false},
      {"out of order", false, [](auto& c) { c.push_text(server_event(2, kPartial)); }, false},
      {"after a plan", true, [](auto& c) { c.push_text(server_event(2, kRejected)); }, true},
      // Refused by the wire rules before admission sees it.
      {"rejected naming the plan", true, [](auto& c) { c.push_text(server_event(2, completed("rejected", kAction))); },
       true},
      {"receive fails after a plan", true, [](auto& c) { c.server_close(1011); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (completions_->load() > 0) {  // every case on a fresh session
      channel_ = std::make_shared<MemoryWebSocketChannel>();
      completions_->store(0);
      open();
    }
    start_accepted();
    if (c.plan_first) {
      channel_->push_text(server_event(1, planned()));
      ASSERT_EQ(next_event(), "actionPlanned");
    }
    c.server(*channel_);
    const auto failure = next_error();
    if (c.outcome_unknown) {
      EXPECT_EQ(
          failure,
          ClientError(ClientError::OutcomeUnknown{decoded<generated::ActionId>("\"" + std::string(kAction) + "\"")}));
    } else {
      EXPECT_EQ(failure, kProtocolViolation);
    }
    EXPECT_EQ(next_event(), "end");
    ASSERT_TRUE(completions_reach([](int n) { return n == 1; }));
    EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"abort"}));
  }
}

TEST_F(DictationSessionTest, AServerEventBeforeTheStartIsAViolation) {
  channel_->push_text(server_event(0, kAccepted));
  EXPECT_EQ(next_error(), kProtocolViolation);
  ASSERT_TRUE(completions_reach([](int n) { return n == 1; }));
  EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"abort"}));
  EXPECT_EQ(run_value(session_->start(started())), std::unexpected(kInvalidState));
}

TEST_F(DictationSessionTest, SendsBeforeTheStartAndStartsOnTheWrongPlatformAreRefused) {
  EXPECT_EQ(run(session_->send_audio(std::vector<std::uint8_t>(2, 0))), std::unexpected(kInvalidState));
  EXPECT_EQ(run(session_->end_audio()), std::unexpected(kInvalidState));
  EXPECT_EQ(run(session_->send_action_result(applied())), std::unexpected(kInvalidState));
  const auto platform_start = decoded<generated::PlatformSessionStarted>(
      R"({"type":"sessionStarted","requestedOperation":"insert","target":{"id":")" + std::string(kTarget) +
      R"(","application":{"platform":"macos","bundleId":"com.example.mail"},"role":"textField","editable":true,)"
      R"("secureState":"notSecure","capabilities":{"readSelection":true,"readSurroundingText":true,)"
      R"("insertText":true,"replaceSelection":true,"replaceRange":true,"syntheticKeys":true}},)"
      R"("context":{"before":"","selected":"","after":""},"preferenceRevision":1})");
  EXPECT_EQ(run_value(session_->start_selected(platform_start)),
            std::unexpected(ClientError::local(LocalFailure::configuration)));
  EXPECT_TRUE(channel_->sent().empty());
}

// ---------------------------------------------------------------------------
// The writer

TEST_F(DictationSessionTest, OneWriteAndFourWaitingMakeTheNextSendBackPressure) {
  start_accepted();
  channel_->stall_sends(true);
  std::vector<std::unique_ptr<Running<std::expected<void, ClientError>>>> sends;
  for (int i = 0; i < 5; ++i) {
    const int issued = ids_->issued();
    sends.push_back(std::make_unique<Running<std::expected<void, ClientError>>>(
        session_->send_audio(std::vector<std::uint8_t>(2, static_cast<std::uint8_t>(i)))));
    ASSERT_TRUE(eventually([&] { return ids_->issued() == issued + 1; }));  // queued
  }
  ASSERT_TRUE(eventually([&] { return channel_->stalled_sends() == 1; }));
  EXPECT_EQ(run(session_->send_audio(std::vector<std::uint8_t>(2, 9))),
            std::unexpected(ClientError::local(LocalFailure::backpressure)));
  channel_->stall_sends(false);
  for (auto& send : sends) EXPECT_TRUE(send->get());
  // Written in arrival order; the refused frame's number stays spent.
  EXPECT_EQ(sent_kinds(),
            (std::vector<std::string>{"sessionStarted", "audio 0", "audio 1", "audio 2", "audio 3", "audio 4"}));
  ASSERT_TRUE(run(session_->send_audio(std::vector<std::uint8_t>(2, 0))));
  EXPECT_EQ(sent_kinds().back(), "audio 6");
}

TEST_F(DictationSessionTest, AWriteOverItsDeadlineTimesOutAndAbortsTheChannel) {
  start_accepted();
  channel_->stall_sends(true);
  Running<std::expected<void, ClientError>> send(session_->send_audio(std::vector<std::uint8_t>(2, 0)));
  ASSERT_TRUE(sleeping_until({"5s", "10s"}));  // the heartbeat and the write deadline
  clock_->advance(Duration::from_seconds(10));
  EXPECT_EQ(send.get(), std::unexpected(ClientError::transport(error::TransportFailure::timeout)));
  EXPECT_EQ(channel_->stops().front(), "abort");
  EXPECT_EQ(next_error(), ClientError::cancelled());
}

TEST_F(DictationSessionTest, TheApplicationPolicyGatesOnlyWhatItWasBoundBeforeTheStart) {
  auto allow = std::make_shared<std::atomic<bool>>(false);
  session_->bind_application_policy(std::make_shared<const std::function<bool()>>([allow] { return allow->load(); }));
  EXPECT_EQ(run_value(session_->start(started())), std::unexpected(ClientError::cancelled()));
  EXPECT_TRUE(channel_->sent().empty());
  EXPECT_TRUE(channel_->stops().empty());
  // Bound after the start: ignored, the first gate stays.
  session_->bind_application_policy(unrestricted());
  EXPECT_EQ(run(session_->send_audio(std::vector<std::uint8_t>(2, 0))), std::unexpected(ClientError::cancelled()));
  allow->store(true);
  EXPECT_TRUE(run(session_->send_audio(std::vector<std::uint8_t>(2, 0))));
  // Ungated sends never ask.
  allow->store(false);
  EXPECT_TRUE(run(session_->end_audio()));
  EXPECT_EQ(sent_kinds(), (std::vector<std::string>{"audio 1", "audioEnded"}));
}

TEST_F(DictationSessionTest, HeartbeatsComeAfterEveryQuietInterval) {
  ASSERT_TRUE(run_value(session_->start(started())));
  ASSERT_TRUE(sleeping_until({"5s"}));
  clock_->advance(Duration::from_seconds(4));
  EXPECT_EQ(channel_->sent_count(), 1U);
  clock_->advance(Duration::from_seconds(1));  // 5 s after the start
  ASSERT_TRUE(eventually([&] { return channel_->sent_count() == 2; }));
  ASSERT_TRUE(sleeping_until({"10s"}));
  clock_->advance(Duration::from_seconds(3));  // 8 s: another write
  ASSERT_TRUE(run(session_->send_audio(std::vector<std::uint8_t>(2, 0))));
  ASSERT_TRUE(sleeping_until({"10s"}));
  clock_->advance(Duration::from_seconds(2));  // 10 s: the heartbeat was postponed to 13 s
  ASSERT_TRUE(sleeping_until({"13s"}));
  EXPECT_EQ(channel_->sent_count(), 3U);
  clock_->advance(Duration::from_seconds(3));
  ASSERT_TRUE(eventually([&] { return channel_->sent_count() == 4; }));
  EXPECT_EQ(sent_kinds(), (std::vector<std::string>{"sessionStarted", "heartbeat", "audio 0", "heartbeat"}));
}

// ---------------------------------------------------------------------------
// Cancel, drop and the bound on unread events

TEST_F(DictationSessionTest, CancelBeforeTheStartClosesPolitely) {
  run(session_->cancel());
  EXPECT_EQ(next_error(), ClientError::cancelled());
  EXPECT_EQ(next_event(), "end");
  EXPECT_EQ(completions_->load(), 1);
  EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"close 1000"}));
  events_.reset();  // a finished stream's drop leaves the channel alone
  EXPECT_EQ(channel_->abort_calls(), 0U);
}

TEST_F(DictationSessionTest, AnUnansweredCancelAfterAPlanEndsWithAnUnknownOutcome) {
  start_accepted();
  channel_->push_text(server_event(1, planned()));
  ASSERT_EQ(next_event(), "actionPlanned");
  Running<void> cancel(session_->cancel());
  ASSERT_TRUE(eventually([&] { return channel_->sent_count() == 2; }));
  EXPECT_EQ(sent_kinds().back(), "sessionCancelled");
  ASSERT_TRUE(sleeping_until({"5s", "2s"}));  // the heartbeat and the cancel grace
  clock_->advance(Duration::from_seconds(2));
  cancel.get();
  EXPECT_EQ(next_error(),
            ClientError(ClientError::OutcomeUnknown{decoded<generated::ActionId>("\"" + std::string(kAction) + "\"")}));
  // The error and the cancel's return come under the session's lock, the
  // abort after it: the slot's release is what follows the abort.
  ASSERT_TRUE(torn_down());
  EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"abort"}));
  // A second cancel has nothing left to do.
  run(session_->cancel());
  EXPECT_EQ(channel_->sent_count(), 2U);
}

TEST_F(DictationSessionTest, AnAnsweredCancelReturnsWhenTheServerEndsTheSession) {
  start_accepted();
  Running<void> cancel(session_->cancel());
  ASSERT_TRUE(eventually([&] { return channel_->sent_count() == 2; }));
  channel_->push_text(server_event(1, completed("rejected")));
  cancel.get();
  EXPECT_EQ(next_event(), "sessionCompleted");
  EXPECT_EQ(next_event(), "end");
}

TEST_F(DictationSessionTest, DroppingTheStreamOfALiveSessionAbortsTheChannel) {
  start_accepted();
  events_.reset();
  // The drop aborts at once; the reader, whose receive then fails, tears the
  // session down with an abort of its own, at its own pace.
  EXPECT_GE(channel_->abort_calls(), 1U);
  ASSERT_TRUE(torn_down());  // the reader saw it end
  EXPECT_EQ(channel_->abort_calls(), 2U);
  EXPECT_EQ(channel_->close_calls(), 0U);
}

TEST_F(DictationSessionTest, UnreadServerTextIsBoundedWhileAReaderKeepsUp) {
  start_accepted();
  channel_->push_text(server_event(1, planned()));
  // 8000 four-byte scalars: about 32 KB of text per event.
  std::string big = R"({"type":"transcriptPartial","text":")";
  for (int i = 0; i < 8000; ++i) big += "\xF0\x9F\x98\x80";
  big += "\"}";
  const std::size_t per_event = server_event(2, big).size();
  const std::size_t fits = kMaxHeldEventBytes / per_event;
  // A consumer that reads as it goes is never cut off.
  ASSERT_EQ(next_event(), "actionPlanned");
  std::int64_t sequence = 2;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < fits; ++i) channel_->push_text(server_event(sequence++, big));
    for (std::size_t i = 0; i < fits; ++i) ASSERT_EQ(next_event(), "transcriptPartial");
  }
  // One that does not is cut once the held text would pass the bound.
  for (std::size_t i = 0; i <= fits; ++i) channel_->push_text(server_event(sequence++, big));
  ASSERT_TRUE(eventually([&] { return !session_->is_live(); }));  // before anything is read
  for (std::size_t i = 0; i < fits; ++i) ASSERT_EQ(next_event(), "transcriptPartial");
  EXPECT_EQ(next_error(),
            ClientError(ClientError::OutcomeUnknown{decoded<generated::ActionId>("\"" + std::string(kAction) + "\"")}));
  EXPECT_EQ(next_event(), "end");
  ASSERT_TRUE(torn_down());
  EXPECT_EQ(channel_->stops(), (std::vector<std::string>{"abort"}));
}

}  // namespace
}  // namespace velunor::client::live::testing

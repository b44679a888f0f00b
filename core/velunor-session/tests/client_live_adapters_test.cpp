// The session's live ports over the real live client, against the scripted
// dictation peer on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "live_road_harness.hpp"
#include "velunor/session/adapters/client_live_session.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using client::error::ClientError;
using client::error::LocalFailure;
using ct::ClientMessageKind;
using ct::DictationScript;
using ct::WebSocketScript;
using ct::WebSocketStep;
using LivePtr = std::shared_ptr<ports::LiveSession>;
using Opened = std::expected<LivePtr, ClientError>;

generated::AgentCapabilities capabilities(bool audio, bool focused, bool selection, bool surrounding, bool insert,
                                          bool keys, bool clipboard) {
  return *generated::AgentCapabilities::make(audio, focused, selection, surrounding, insert, keys, clipboard);
}

// What the desktop session offers.
const generated::AgentCapabilities kOffered = capabilities(true, true, true, true, true, false, false);

template <typename T>
boost::asio::awaitable<std::optional<T>> held(boost::asio::awaitable<T> operation) {
  co_return co_await std::move(operation);
}

template <typename T>
T awaited(boost::asio::awaitable<T> operation) {
  return *ct::run(held(std::move(operation)));
}

void finished(boost::asio::awaitable<void> operation) { ct::run(std::move(operation)); }

generated::SessionStarted start_into_mail() {
  return *protocol::runtime::schema::decode_canonical<generated::SessionStarted>(
      R"({"type":"sessionStarted","requestedOperation":"insert","target":{"id":"7d444840-9dc0-81d4-b3fe-0a0c2d4e6f80",)"
      R"("application":{"bundleId":"com.example.mail"},"role":"textField","editable":true,)"
      R"("secureState":"notSecure","capabilities":{"readSelection":true,"readSurroundingText":true,)"
      R"("insertText":true,"replaceSelection":true,"replaceRange":true,"syntheticKeys":true}},)"
      R"("context":{"before":"Hello ","selected":"","after":""},"preferenceRevision":1})");
}

class ClientLiveAdapters : public ::testing::Test {
 protected:
  Opened open(std::optional<async::Duration> timeout = std::nullopt) {
    return awaited(opening_->open(kOffered, timeout));
  }
  // Opened against a peer that answers the hello and then runs `rest`.
  LivePtr opened(DictationScript rest = {}) {
    DictationScript script;
    script.answer_hello();
    for (auto& step : rest.steps()) script.then(step);
    peer_.server.push(script.script());
    auto live = open();
    EXPECT_TRUE(live) << live.error();
    return live ? *live : nullptr;
  }

  LivePeer peer_;
  client::live::DictationClient client_ = peer_.client();
  std::shared_ptr<adapters::ClientLiveOpening> opening_ = std::make_shared<adapters::ClientLiveOpening>(client_);
};

// The payload type of the stream's next item, or the text of its error.
std::string next_type(ports::LiveEvents& events) {
  auto item = awaited(events.next());
  if (!item) return "end";
  if (!*item) return "error";
  return (*item)->payload().canonical_json().get("type")->text().value_or("?");
}

TEST_F(ClientLiveAdapters, TheEventsAreHandedOutOnceAndOnlyTheirStreamKeepsTheSessionLive) {
  DictationScript rest;
  rest.await_start().then(WebSocketStep::stall()).event(R"({"type":"sessionAccepted"})");
  auto live = opened(rest);
  ASSERT_TRUE(live);
  EXPECT_TRUE(live->debug().starts_with("ClientLiveSession { session: DictationSession {")) << live->debug();
  EXPECT_TRUE(opening_->debug().starts_with("ClientLiveOpening { client: DictationClient {")) << opening_->debug();
  auto events = live->take_events();
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(live->take_events(), nullptr);
  ASSERT_TRUE(awaited(live->start(start_into_mail())));

  // The adapter gone, the session goes on: the accepted start still arrives.
  live.reset();
  peer_.server.release();
  EXPECT_EQ(next_type(*events), "sessionAccepted");

  // Dropping the stream ends it: the channel is aborted and the slot freed.
  events.reset();
  const auto record = peer_.ended(0);
  EXPECT_FALSE(record.client_close_code.has_value());
  ASSERT_TRUE(opened());
}

TEST_F(ClientLiveAdapters, TheAcceptedCapabilitiesAreTheServersWhichMayBeFewerThanOffered) {
  const struct {
    const char* name;
    std::optional<std::string> answered;
    generated::AgentCapabilities accepted;
  } cases[] = {
      {"all offered", std::nullopt, kOffered},
      {"fewer",
       R"({"audioStreaming":true,"focusedElement":false,"readSelection":false,"readSurroundingText":true,)"
       R"("insertText":true,"syntheticKeys":false,"clipboard":false})",
       capabilities(true, false, false, true, true, false, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DictationScript script;
    script.answer_hello(c.answered);
    peer_.server.push(script.script());
    auto live = open();
    ASSERT_TRUE(live) << live.error();
    EXPECT_EQ((*live)->accepted_capabilities(), c.accepted);
    (*live)->abort();
    EXPECT_FALSE((*live)->is_live());
  }
}

TEST_F(ClientLiveAdapters, OpeningWithoutATimeOutRetriesWithinTheConfiguredBudget) {
  const struct {
    const char* name;
    std::optional<async::Duration> timeout;
    async::Duration configured;
    bool opens;
    std::size_t upgrades;
  } cases[] = {
      {"the configured budget allows retries", std::nullopt, async::Duration::from_seconds(2), true, 3},
      {"a configured budget of zero allows none", std::nullopt, async::Duration::zero(), false, 1},
      {"a time-out given is the budget", async::Duration::zero(), async::Duration::from_seconds(2), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LivePeer peer;
    auto configured = peer.configuration();
    configured.upgrade_retry_budget = c.configured;
    adapters::ClientLiveOpening opening(peer.client(configured));
    peer.server.push(WebSocketScript::refusing(503));
    peer.server.push(WebSocketScript::refusing(503));
    peer.server.push(DictationScript().answer_hello().script());
    auto live = awaited(opening.open(kOffered, c.timeout));
    EXPECT_EQ(live.has_value(), c.opens);
    if (live) {
      (*live)->abort();
    } else {
      EXPECT_EQ(live.error(), ClientError(ClientError::UpgradeRefused{503, true}));
    }
    EXPECT_EQ(peer.server.sessions().size(), c.upgrades);
  }
}

TEST_F(ClientLiveAdapters, CancelReturnsOnlyOnceTheSessionHasEnded) {
  const std::string cancelled = R"({"type":"error","error":{"_tag":"SessionCancelled","reason":"clientCancelled"}})";
  {
    SCOPED_TRACE("before the start: a close 1000 instead of a request");
    auto live = opened(DictationScript().then(WebSocketStep::await(ClientMessageKind::Close)));
    auto events = live->take_events();
    finished(live->cancel());
    EXPECT_FALSE(live->is_live());
    EXPECT_EQ(peer_.ended(0).client_close_code, 1000);
    EXPECT_TRUE(peer_.ended(0).of_kind(ClientMessageKind::CancelRequest).empty());
  }
  {
    SCOPED_TRACE("the server's terminal event");
    DictationScript rest;
    rest.accept_start().then(WebSocketStep::await(ClientMessageKind::CancelRequest)).event(cancelled).close_normally();
    auto live = opened(rest);
    auto events = live->take_events();
    ASSERT_TRUE(awaited(live->start(start_into_mail())));
    finished(live->cancel());
    EXPECT_FALSE(live->is_live());
    EXPECT_EQ(peer_.ended(1).of_kind(ClientMessageKind::CancelRequest).size(), 1u);
  }
  {
    SCOPED_TRACE("the grace deadline, with a server that never answers");
    DictationScript rest;
    rest.accept_start().then(WebSocketStep::await(ClientMessageKind::CancelRequest)).then(WebSocketStep::stall());
    auto live = opened(rest);
    auto events = live->take_events();
    ASSERT_TRUE(awaited(live->start(start_into_mail())));
    std::atomic<bool> done{false};
    ct::Running<bool> cancelling([](LivePtr session, std::atomic<bool>& flag) -> boost::asio::awaitable<bool> {
      auto asking = session->cancel();
      co_await std::move(asking);
      flag = true;
      async::test_changes().notify();
      co_return true;
    }(live, done));
    ASSERT_TRUE(peer_.received(2, ClientMessageKind::CancelRequest));
    ASSERT_TRUE(peer_.server.wait_until_stalled(1));
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(live->is_live());
    ASSERT_TRUE(advance_clock_until(*peer_.clock, async::Duration::from_millis(100), [&] { return done.load(); }));
    EXPECT_TRUE(cancelling.get());
    EXPECT_FALSE(live->is_live());
    peer_.server.release();
  }
  {
    SCOPED_TRACE("a connection that drops");
    DictationScript rest;
    rest.accept_start().then(WebSocketStep::await(ClientMessageKind::CancelRequest)).then(WebSocketStep::drop());
    auto live = opened(rest);
    auto events = live->take_events();
    ASSERT_TRUE(awaited(live->start(start_into_mail())));
    finished(live->cancel());
    EXPECT_FALSE(live->is_live());
  }
}

TEST_F(ClientLiveAdapters, EveryErrorPassesThroughUnchanged) {
  const ClientError invalid_state = ClientError::local(LocalFailure::invalidState);
  auto live = opened(DictationScript().then(WebSocketStep::await(ClientMessageKind::Close)));
  auto events = live->take_events();
  auto audio = awaited(live->send_audio(std::vector<std::uint8_t>(320, 0)));
  ASSERT_FALSE(audio);
  EXPECT_EQ(audio.error(), invalid_state);
  auto ended = awaited(live->end_audio());
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), invalid_state);
  auto result = awaited(live->send_action_result(*protocol::runtime::schema::decode_canonical<generated::ActionResult>(
      R"({"status":"applied","actionId":"22222222-2222-4222-8222-222222222222"})")));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), invalid_state);
  live->abort();

  peer_.server.push(WebSocketScript::refusing(401));
  auto refused = open();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ClientError(ClientError::UpgradeRefused{401, false}));

  peer_.server.push(DictationScript().reject_hello().script());
  auto rejected = open();
  ASSERT_FALSE(rejected);
  EXPECT_TRUE(rejected.error().is<ClientError::Incompatible>()) << rejected.error();
}

}  // namespace
}  // namespace velunor::session::testing

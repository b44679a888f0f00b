#include "velunor/session/testing/test_dictation_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>
#include <vector>

#include "coroutine_test_support.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::session::testing {
namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using client::error::ClientError;

constexpr std::string_view partial = R"({"type":"transcriptPartial","text":"hel"})";
constexpr std::string_view completed = R"({"type":"sessionCompleted","outcome":"rejected"})";

generated::AgentCapabilities capabilities() {
  return generated::AgentCapabilities::make(true, true, true, true, true, false, false).value();
}

std::shared_ptr<ports::LiveSession> open(asio::io_context& context, TestDictationServer& server) {
  auto opened = run(context, server.open(capabilities(), std::nullopt));
  EXPECT_TRUE(opened);
  return opened ? *opened : nullptr;
}

// Every item left in the stream, until it ends.
std::vector<ports::LiveItem> drain(asio::io_context& context, ports::LiveEvents& events) {
  std::vector<ports::LiveItem> items;
  for (;;) {
    auto item = run(context, events.next());
    if (!item) return items;
    items.push_back(std::move(*item));
  }
}

TEST(TestDictationServer, AFreshServerHasNothingAndRefusesEvents) {
  const auto server = TestDictationServer::make();
  EXPECT_EQ(server->opened_count(), 0u);
  EXPECT_EQ(server->evidence_reads(), 0u);
  EXPECT_TRUE(server->sent_audio().empty());
  EXPECT_EQ(server->audio_frames(), 0u);
  EXPECT_EQ(server->audio_ended(), 0u);
  EXPECT_EQ(server->cancelled(), 0u);
  EXPECT_EQ(server->aborted(), 0u);
  EXPECT_TRUE(server->started().empty());
  EXPECT_TRUE(server->action_results().empty());
  EXPECT_EQ(server->emit(partial), std::unexpected(TestLiveError::NoSession));
  EXPECT_EQ(server->emit(R"({"type":"transcriptPartial"})"), std::unexpected(TestLiveError::Undecodable));
  EXPECT_EQ(server->fail({TestLiveFailure::Cancelled{}}), std::unexpected(TestLiveError::NoSession));
  EXPECT_EQ(server->debug(), "TestDictationServer { sessions: 0, evidence_reads: 0 }");
}

TEST(TestDictationServer, EventsAreNumberedAndEndWithTheSessionsCompletion) {
  asio::io_context context;
  const auto server = TestDictationServer::make();
  const auto session = open(context, *server);
  auto events = session->take_events();
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(session->take_events(), nullptr);
  ASSERT_TRUE(server->emit(partial));
  ASSERT_TRUE(server->emit(completed));
  EXPECT_FALSE(session->is_live());
  ASSERT_TRUE(server->emit(partial));
  ASSERT_TRUE(server->fail({TestLiveFailure::Disconnected{}}));
  const auto items = drain(context, *events);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->event_id().value().text(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(items[0]->sequence(), 1);
  EXPECT_EQ(items[1]->event_id().value().text(), "00000000-0000-4000-8000-000000000002");
  EXPECT_EQ(items[1]->sequence(), 2);
  EXPECT_EQ(items[1]->session_id(), TestDictationServer::session_id());
  // Another opening is a new session with the same id, and the latest.
  const auto second = open(context, *server);
  EXPECT_NE(second, session);
  EXPECT_TRUE(second->is_live());
  auto second_events = second->take_events();
  ASSERT_TRUE(server->emit(partial));
  ASSERT_TRUE(server->fail({TestLiveFailure::Disconnected{}}));
  EXPECT_EQ(drain(context, *second_events).front()->session_id(), TestDictationServer::session_id());
  EXPECT_EQ(server->opened_count(), 2u);
}

TEST(TestDictationServer, AFailureIsTheLastItemAndASecondOneIsDropped) {
  asio::io_context context;
  const auto server = TestDictationServer::make();
  const auto session = open(context, *server);
  auto events = session->take_events();
  ASSERT_TRUE(server->fail({TestLiveFailure::TransportUnavailable{}}));
  ASSERT_TRUE(server->fail({TestLiveFailure::Disconnected{}}));
  const auto items = drain(context, *events);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], std::unexpected(ClientError::transport(client::error::TransportFailure::unavailable)));
}

TEST(TestDictationServer, OpeningsWaitForAdmissionAndFailWhileAFailureIsSet) {
  asio::io_context context;
  const auto server = TestDictationServer::make();
  server->admit();  // nobody waits
  server->set_immediate(false);
  const auto first = start(context, server->open(capabilities(), std::nullopt));
  EXPECT_FALSE(first->has_value());
  server->admit();
  context.restart();
  context.poll();
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE(first->value().has_value());
  // An opening that starts after the admission waits for the next one.
  const auto later = start(context, server->open(capabilities(), std::nullopt));
  EXPECT_FALSE(later->has_value());
  EXPECT_EQ(server->opened_count(), 1u);
  server->set_open_failure(TestLiveFailure{TestLiveFailure::Cancelled{}});
  server->admit();
  context.restart();
  context.poll();
  ASSERT_TRUE(later->has_value());
  EXPECT_EQ(later->value().error(), ClientError::cancelled());
  EXPECT_EQ(server->opened_count(), 1u);
  server->set_immediate(true);
  const auto refused = run(context, server->open(capabilities(), std::nullopt));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ClientError::cancelled());
  server->set_open_failure(std::nullopt);
  EXPECT_NE(open(context, *server), nullptr);
  EXPECT_EQ(server->opened_count(), 2u);
}

TEST(TestDictationServer, RecordsAudioResultsCancelsAndAborts) {
  asio::io_context context;
  const auto server = TestDictationServer::make();
  const auto session = open(context, *server);
  auto events = session->take_events();
  EXPECT_TRUE(run(context, session->send_audio({1, 2})));
  EXPECT_TRUE(run(context, session->send_audio({3})));
  EXPECT_TRUE(run(context, session->end_audio()));
  const auto applied = generated::ActionResult(
      generated::ActionApplied::make(
          generated::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222"))
              .value(),
          std::nullopt)
          .value());
  EXPECT_TRUE(run(context, session->send_action_result(applied)));
  ASSERT_TRUE(finish(context, session->cancel()));
  EXPECT_FALSE(session->is_live());
  EXPECT_EQ(run(context, session->send_audio({4})), std::unexpected(ClientError::cancelled()));
  EXPECT_EQ(run(context, session->send_action_result(applied)), std::unexpected(ClientError::cancelled()));
  EXPECT_TRUE(run(context, session->end_audio()));
  session->abort();
  ASSERT_TRUE(finish(context, session->cancel()));
  EXPECT_EQ(server->sent_audio(), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(server->audio_frames(), 2u);
  EXPECT_EQ(server->audio_ended(), 2u);
  EXPECT_EQ(server->action_results(), std::vector<generated::ActionResult>{applied});
  EXPECT_EQ(server->cancelled(), 2u);
  EXPECT_EQ(server->aborted(), 1u);
  EXPECT_EQ(session->accepted_capabilities(), capabilities()) << "what was offered, after the session ended too";
  // The first cancel ended the session as cancelled by the client.
  const auto items = drain(context, *events);
  ASSERT_EQ(items.size(), 1u);
  const auto* ended = items[0].error().as<ClientError::Session>();
  ASSERT_NE(ended, nullptr);
  EXPECT_EQ(ended->failure.debug(),
            generated::SessionFailure::decode(
                *protocol::json::scanner::parse(R"({"_tag":"SessionCancelled","reason":"clientCancelled"})"), {},
                protocol::runtime::Context{})
                ->debug());
}

TEST(TestDictationServer, EachSessionAcceptsWhatItsOpeningOffered) {
  asio::io_context context;
  const auto server = TestDictationServer::make();
  for (const bool clipboard : {true, false}) {
    SCOPED_TRACE(clipboard ? "the clipboard offered" : "no clipboard offered");
    const auto offered = generated::AgentCapabilities::make(true, false, true, false, true, false, clipboard).value();
    auto opened = run(context, server->open(offered, std::nullopt));
    ASSERT_TRUE(opened);
    EXPECT_EQ((*opened)->accepted_capabilities(), offered);
  }
}

TEST(TestDictationServer, EvidenceCountsEveryRead) {
  asio::io_context context;
  const auto server = TestDictationServer::make();
  server->hold(std::nullopt, async::Duration::from_seconds(5));
  EXPECT_EQ(run(context, server->evidence()), std::nullopt);
  EXPECT_EQ(server->evidence_reads(), 1u);
  EXPECT_TRUE(run(context, server->refresh_preferences()));
  EXPECT_TRUE(run(context, server->bootstrap()));
  EXPECT_EQ(server->preference_changes(), std::nullopt);
}

}  // namespace
}  // namespace velunor::session::testing

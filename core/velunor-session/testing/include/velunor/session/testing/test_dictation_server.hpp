#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/session/ports/live_session.hpp"
#include "velunor/session/ports/session_account.hpp"

// A scripted dictation server for tests: the session's live-session opener
// and account, with no network, clock or thread of its own. The test emits
// the server's events and reads back what the session sent.
namespace velunor::session::testing {

// A failure the test injects into a live session or an opening.
struct TestLiveFailure {
  struct Disconnected {
    friend bool operator==(const Disconnected&, const Disconnected&) = default;
  };
  struct OutcomeUnknown {
    protocol::generated::ActionId action_id;
    friend bool operator==(const OutcomeUnknown&, const OutcomeUnknown&) = default;
  };
  struct TransportUnavailable {
    friend bool operator==(const TransportUnavailable&, const TransportUnavailable&) = default;
  };
  struct Session {
    protocol::generated::SessionFailure failure;
    friend bool operator==(const Session&, const Session&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  std::variant<Disconnected, OutcomeUnknown, TransportUnavailable, Session, Cancelled> value;

  client::error::ClientError error() const;
};

enum class TestLiveError : std::uint8_t {
  // No session has been opened yet.
  NoSession = 1,
  // The payload, or the event built from it, is not a valid wire value.
  Undecodable = 2,
};

// One scripted live session: records what the session sends and delivers the
// events the test emits.
class ScriptedLive final : public ports::LiveSession {
 public:
  // The peer accepts every capability the client offered, as a server that
  // supports them all answers the client's hello.
  ScriptedLive(protocol::generated::SessionId session_id, protocol::generated::AgentCapabilities accepted);

  // Ends the session with the error as its stream's last item; nothing when
  // it already finished.
  void fail(client::error::ClientError error);
  // The next event with the payload; a session-completed payload ends the
  // stream after it. Nothing once finished.
  std::expected<void, TestLiveError> deliver(protocol::generated::ServerPayload payload);

  struct Record {
    std::vector<std::string> openings;
    std::uint32_t frames = 0;
    std::vector<std::uint8_t> audio;
    std::uint32_t ends = 0;
    std::vector<protocol::generated::ActionResult> results;
    std::uint32_t cancels = 0;
    std::uint32_t aborts = 0;
  };
  Record record() const;

  std::string debug() const override { return "ScriptedLive"; }
  std::unique_ptr<ports::LiveEvents> take_events() override;
  boost::asio::awaitable<std::expected<protocol::generated::SessionId, client::error::ClientError>> start(
      protocol::generated::SessionStarted started) override;
  boost::asio::awaitable<std::expected<protocol::generated::SessionId, client::error::ClientError>> start_selected(
      protocol::generated::PlatformSessionStarted started) override;
  void bind_application_policy(client::live::ApplicationPolicyGate policy) override;
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> send_audio(
      std::vector<std::uint8_t> pcm) override;
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> end_audio() override;
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> send_action_result(
      protocol::generated::ActionResult result) override;
  boost::asio::awaitable<void> cancel() override;
  void abort() override;
  bool is_live() const override;
  std::optional<protocol::generated::AgentCapabilities> accepted_capabilities() const override;

 private:
  const protocol::generated::SessionId session_id_;
  const protocol::generated::AgentCapabilities accepted_;
  mutable std::mutex mutex_;
  Record record_;
  std::uint64_t sequence_ = 0;
  bool finished_ = false;
  std::optional<async::mpsc::UnboundedSender<ports::LiveItem>> events_;
  std::optional<async::mpsc::Receiver<ports::LiveItem>> receiver_;
};

class TestDictationServer final : public ports::LiveSessionOpening, public ports::SessionAccount {
 public:
  // "0b6f6f0a-1c55-4e0b-9a43-5f1e0f6d2a01", the id of every session it opens.
  static const protocol::generated::SessionId& session_id();

  static std::shared_ptr<TestDictationServer> make();

  // Scripting the peer. `emit` takes the JSON of one server payload.
  std::expected<void, TestLiveError> emit(std::string_view json);
  std::expected<void, TestLiveError> fail(const TestLiveFailure& failure);
  void hold(std::optional<protocol::generated::Preferences> preferences, std::optional<async::Duration> confirmed_ago);
  // Releases every opening waiting for admission.
  void admit();
  // Off: openings wait for `admit`.
  void set_immediate(bool immediate);
  void set_open_failure(const std::optional<TestLiveFailure>& failure);

  // What the session did, on the latest session.
  std::uint32_t opened_count() const;
  std::uint32_t evidence_reads() const;
  std::vector<std::uint8_t> sent_audio() const;
  std::uint32_t audio_frames() const;
  std::uint32_t audio_ended() const;
  std::uint32_t cancelled() const;
  std::uint32_t aborted() const;
  std::vector<std::string> started() const;
  std::vector<protocol::generated::ActionResult> action_results() const;
  std::shared_ptr<ScriptedLive> latest() const;

  // Only the counts of sessions and evidence reads.
  std::string debug() const override;

  boost::asio::awaitable<std::expected<std::shared_ptr<ports::LiveSession>, client::error::ClientError>> open(
      protocol::generated::AgentCapabilities capabilities, std::optional<async::Duration> timeout) override;

  boost::asio::awaitable<std::optional<target::HeldPreferences>> evidence() override;
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> refresh_preferences() override;
  boost::asio::awaitable<std::expected<void, client::error::ClientError>> bootstrap() override;
  boost::asio::awaitable<void> observe(client::error::ClientError error) override;
  std::optional<async::watch::Receiver<std::uint64_t>> preference_changes() override;

 private:
  TestDictationServer() = default;
  ScriptedLive::Record latest_record() const;

  mutable std::mutex mutex_;
  std::vector<async::oneshot::Sender<std::monostate>> waiting_;
  std::vector<std::shared_ptr<ScriptedLive>> sessions_;
  std::optional<protocol::generated::Preferences> held_;
  std::optional<async::Duration> confirmed_ago_;
  std::optional<client::error::ClientError> open_failure_;
  std::uint32_t evidence_reads_ = 0;
  bool immediate_ = true;
};

}  // namespace velunor::session::testing

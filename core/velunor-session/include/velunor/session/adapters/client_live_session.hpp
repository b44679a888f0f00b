#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/dictation_session.hpp"
#include "velunor/session/ports/live_session.hpp"

namespace velunor::session::adapters {

// The session's live session over one live client session. Each operation
// forwards as it is; errors pass through unchanged. Dropping the adapter
// leaves the live session running (its event stream is what keeps it: drop
// that and the session ends).
class ClientLiveSession final : public ports::LiveSession {
 public:
  explicit ClientLiveSession(client::live::DictationSession session) : session_(std::move(session)) {}

  // ClientLiveSession { session: DictationSession { .. } }
  std::string debug() const override;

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
  // What the server's hello accepted (a platform hello as the client rebuilt it).
  std::optional<protocol::generated::AgentCapabilities> accepted_capabilities() const override;

 private:
  client::live::DictationSession session_;
};

}  // namespace velunor::session::adapters

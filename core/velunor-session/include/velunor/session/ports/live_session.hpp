#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/dictation_session.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/client_requests.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/versions.hpp"

// The live dictation channel as the session sees it: an opening that yields
// a live session, and the session that takes the dictation's requests, audio
// and result and hands out the server's events.
namespace velunor::session::ports {

// An admitted server event, or the error that ended the session (always the
// last item).
using LiveItem = client::live::DictationItem;

class LiveEvents {
 public:
  virtual ~LiveEvents() = default;
  // The next item in order, or none once the stream has ended.
  virtual boost::asio::awaitable<std::optional<LiveItem>> next() = 0;
};

class LiveSession {
 public:
  virtual ~LiveSession() = default;
  virtual std::string debug() const = 0;

  // The event stream, on the first call only.
  virtual std::unique_ptr<LiveEvents> take_events() = 0;
  virtual boost::asio::awaitable<std::expected<protocol::generated::SessionId, client::error::ClientError>> start(
      protocol::generated::SessionStarted started) = 0;
  virtual boost::asio::awaitable<std::expected<protocol::generated::SessionId, client::error::ClientError>>
  start_selected(protocol::generated::PlatformSessionStarted started) = 0;
  // Asked before every gated send; takes effect only before `start`.
  virtual void bind_application_policy(client::live::ApplicationPolicyGate policy) = 0;
  virtual boost::asio::awaitable<std::expected<void, client::error::ClientError>> send_audio(
      std::vector<std::uint8_t> pcm) = 0;
  virtual boost::asio::awaitable<std::expected<void, client::error::ClientError>> end_audio() = 0;
  virtual boost::asio::awaitable<std::expected<void, client::error::ClientError>> send_action_result(
      protocol::generated::ActionResult result) = 0;
  // Completes once the session has ended.
  virtual boost::asio::awaitable<void> cancel() = 0;
  virtual void abort() = 0;
  virtual bool is_live() const = 0;
  // None when no capabilities were negotiated: then none is accepted.
  virtual std::optional<protocol::generated::AgentCapabilities> accepted_capabilities() const = 0;
};

class LiveSessionOpening {
 public:
  virtual ~LiveSessionOpening() = default;
  virtual std::string debug() const = 0;
  // `timeout` bounds the retries of the opening; none leaves the client's own.
  virtual boost::asio::awaitable<std::expected<std::shared_ptr<LiveSession>, client::error::ClientError>> open(
      protocol::generated::AgentCapabilities capabilities, std::optional<async::Duration> timeout) = 0;
};

}  // namespace velunor::session::ports

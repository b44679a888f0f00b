#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "velunor/async/duration.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/session/ports/live_session.hpp"

namespace velunor::session::adapters {

// The session's live-session opening over the real live client. It adds no
// state and no meaning: every error is the client's, unchanged.
class ClientLiveOpening final : public ports::LiveSessionOpening {
 public:
  explicit ClientLiveOpening(client::live::DictationClient client) : client_(std::move(client)) {}

  // ClientLiveOpening { client: DictationClient { .. } }
  std::string debug() const override;

  // An absent time-out leaves the client's configured retry budget.
  boost::asio::awaitable<std::expected<std::shared_ptr<ports::LiveSession>, client::error::ClientError>> open(
      protocol::generated::AgentCapabilities capabilities, std::optional<async::Duration> timeout) override;

 private:
  client::live::DictationClient client_;
};

}  // namespace velunor::session::adapters

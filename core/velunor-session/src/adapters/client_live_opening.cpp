#include "velunor/session/adapters/client_live_opening.hpp"

#include "velunor/session/adapters/client_live_session.hpp"

namespace velunor::session::adapters {

std::string ClientLiveOpening::debug() const { return "ClientLiveOpening { client: " + client_.debug() + " }"; }

boost::asio::awaitable<std::expected<std::shared_ptr<ports::LiveSession>, client::error::ClientError>>
ClientLiveOpening::open(protocol::generated::AgentCapabilities capabilities, std::optional<async::Duration> timeout) {
  // The client is copied into the frame: the opening may outlive this adapter.
  const client::live::DictationClient client = client_;
  auto opening = client.open(std::move(capabilities), timeout);
  auto opened = co_await std::move(opening);
  if (!opened) co_return std::unexpected(std::move(opened).error());
  co_return std::make_shared<ClientLiveSession>(std::move(*opened));
}

}  // namespace velunor::session::adapters

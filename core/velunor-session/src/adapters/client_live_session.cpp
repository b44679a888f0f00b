#include "velunor/session/adapters/client_live_session.hpp"

namespace velunor::session::adapters {

namespace generated = protocol::generated;
using client::error::ClientError;

namespace {

class ClientLiveEvents final : public ports::LiveEvents {
 public:
  explicit ClientLiveEvents(client::live::DictationEvents events) : events_(std::move(events)) {}
  boost::asio::awaitable<std::optional<ports::LiveItem>> next() override { return events_.next(); }

 private:
  client::live::DictationEvents events_;
};

}  // namespace

std::string ClientLiveSession::debug() const { return "ClientLiveSession { session: " + session_.debug() + " }"; }

std::unique_ptr<ports::LiveEvents> ClientLiveSession::take_events() {
  auto events = session_.take_events();
  if (!events) return nullptr;
  return std::make_unique<ClientLiveEvents>(std::move(*events));
}

// Each pending operation holds its own copy of the session, so it may
// outlive the caller's hold on the adapter.
boost::asio::awaitable<std::expected<generated::SessionId, ClientError>> ClientLiveSession::start(
    generated::SessionStarted started) {
  const auto session = session_;
  auto starting = session.start(std::move(started));
  co_return co_await std::move(starting);
}

boost::asio::awaitable<std::expected<generated::SessionId, ClientError>> ClientLiveSession::start_selected(
    generated::PlatformSessionStarted started) {
  const auto session = session_;
  auto starting = session.start_selected(std::move(started));
  co_return co_await std::move(starting);
}

void ClientLiveSession::bind_application_policy(client::live::ApplicationPolicyGate policy) {
  session_.bind_application_policy(std::move(policy));
}

boost::asio::awaitable<std::expected<void, ClientError>> ClientLiveSession::send_audio(std::vector<std::uint8_t> pcm) {
  const auto session = session_;
  auto sending = session.send_audio(std::move(pcm));
  co_return co_await std::move(sending);
}

boost::asio::awaitable<std::expected<void, ClientError>> ClientLiveSession::end_audio() {
  const auto session = session_;
  auto ending = session.end_audio();
  co_return co_await std::move(ending);
}

boost::asio::awaitable<std::expected<void, ClientError>> ClientLiveSession::send_action_result(
    generated::ActionResult result) {
  const auto session = session_;
  auto reporting = session.send_action_result(std::move(result));
  co_return co_await std::move(reporting);
}

boost::asio::awaitable<void> ClientLiveSession::cancel() {
  const auto session = session_;
  auto cancelling = session.cancel();
  co_await std::move(cancelling);
}

void ClientLiveSession::abort() { session_.abort(); }

bool ClientLiveSession::is_live() const { return session_.is_live(); }

std::optional<generated::AgentCapabilities> ClientLiveSession::accepted_capabilities() const {
  return session_.hello().accepted_capabilities();
}

}  // namespace velunor::session::adapters

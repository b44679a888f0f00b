#include "VelunorPorts/mac_microphone_permission.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace VelunorPorts {

namespace asio = boost::asio;

namespace {

// Holds the service and the reply for as long as the prompt is open, so
// that neither goes with the adapter.
asio::awaitable<void> requestTask(std::shared_ptr<VelunorAgent::MicrophonePermission> permission,
                                  std::shared_ptr<VelunorCore::MicrophoneRequestReply> reply) {
  const auto status = co_await permission->request();
  reply->finish(status);
}

}  // namespace

void MacMicrophonePermission::request(const std::shared_ptr<VelunorCore::MicrophoneRequestReply>& reply) {
  asio::co_spawn(pool_, requestTask(permission_, reply), asio::detached);
}

}  // namespace VelunorPorts

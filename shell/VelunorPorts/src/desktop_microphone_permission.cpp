#include "VelunorPorts/desktop_microphone_permission.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <optional>

namespace VelunorPorts {

namespace asio = boost::asio;

namespace {

// Holds the service and the reply for as long as the prompt is open, so
// that neither goes with the adapter. The core waits on the reply, so it is
// answered even when asking failed: with the status the system reports
// then.
asio::awaitable<void> requestTask(std::shared_ptr<VelunorAgent::MicrophonePermission> permission,
                                  std::shared_ptr<VelunorCore::MicrophoneRequestReply> reply) {
  std::optional<VelunorCore::MicrophoneAuthorization> answer;
  try {
    answer = co_await permission->request();
  } catch (...) {
    answer = permission->status();
  }
  reply->finish(*answer);
}

}  // namespace

void DesktopMicrophonePermission::request(const std::shared_ptr<VelunorCore::MicrophoneRequestReply>& reply) {
  asio::co_spawn(pool_, requestTask(permission_, reply), asio::detached);
}

}  // namespace VelunorPorts

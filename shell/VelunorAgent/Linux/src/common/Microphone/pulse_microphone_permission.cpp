#include "VelunorAgent/Linux/common/Microphone/pulse_microphone_permission.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/Microphone/pulse_client.hpp"

namespace VelunorAgent::Linux {

namespace asio = boost::asio;
using VelunorPlatform::RecordingAccess;

RecordingAccess pulseRecordingAccess(PulseServer& server) {
  switch (server.current()->state()) {
    case PulseClient::State::connecting:
      return RecordingAccess::pending;
    case PulseClient::State::ready:
      return RecordingAccess::allowed;
    case PulseClient::State::refused:
      return RecordingAccess::refused;
    case PulseClient::State::unreachable:
      return RecordingAccess::noServer;
  }
  return RecordingAccess::noServer;
}

namespace {

// Awaits the connection's outcome; the awaiting coroutine resumes on its
// own executor.
asio::awaitable<void> settled(PulseServer& server) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&server](auto handler) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        auto client = server.client();
        PulseClient::Lock lock(*client);
        client->whenSettled([shared](PulseClient::State) mutable {
          auto work = std::move(*shared);
          auto executor = asio::get_associated_executor(work);
          asio::post(executor, std::move(work));
        });
      },
      asio::use_awaitable);
}

}  // namespace

std::unique_ptr<SystemMicrophonePermission> pulseMicrophonePermission(PulseServer& server) {
  return std::make_unique<SystemMicrophonePermission>([&server] { return pulseRecordingAccess(server); },
                                                      [&server] { return settled(server); });
}

}  // namespace VelunorAgent::Linux

#include "VelunorAgent/Microphone/microphone_permission.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

namespace VelunorAgent {

namespace asio = boost::asio;
namespace CaptureStatus = VelunorPlatform::CaptureAuthorizationStatus;

MicrophoneAuthorization microphoneAuthorization(std::int64_t platformStatus) noexcept {
  switch (platformStatus) {
    case CaptureStatus::notDetermined:
      return MicrophoneAuthorization::notDetermined;
    case CaptureStatus::restricted:
      return MicrophoneAuthorization::restricted;
    case CaptureStatus::denied:
      return MicrophoneAuthorization::denied;
    case CaptureStatus::authorized:
      return MicrophoneAuthorization::authorized;
    default:
      return MicrophoneAuthorization::denied;
  }
}

namespace {

// Awaits the platform's request until its completion runs; the awaiting
// coroutine resumes on its own executor.
asio::awaitable<void> askPlatform(VelunorPlatform::CaptureDevices& devices) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&devices](auto handler) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        devices.requestAccess([shared](bool) mutable {
          auto work = std::move(*shared);
          auto executor = asio::get_associated_executor(work);
          asio::dispatch(executor, std::move(work));
        });
      },
      asio::use_awaitable);
}

}  // namespace

SystemMicrophonePermission::SystemMicrophonePermission(VelunorPlatform::CaptureDevices& devices)
    : read_([&devices] { return devices.authorizationStatus(); }), ask_([&devices] { return askPlatform(devices); }) {}

MicrophoneAuthorization SystemMicrophonePermission::status() { return microphoneAuthorization(read_()); }

asio::awaitable<MicrophoneAuthorization> SystemMicrophonePermission::request() {
  const auto current = read_();
  if (current != CaptureStatus::notDetermined) co_return microphoneAuthorization(current);
  co_await ask_();
  co_return microphoneAuthorization(read_());
}

}  // namespace VelunorAgent

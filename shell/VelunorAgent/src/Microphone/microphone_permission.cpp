#include "VelunorAgent/Microphone/microphone_permission.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

namespace VelunorAgent {

namespace asio = boost::asio;
using VelunorPlatform::RecordingAccess;

MicrophoneAuthorization microphoneAuthorization(RecordingAccess access) noexcept {
  switch (access) {
    case RecordingAccess::pending:
      return MicrophoneAuthorization::notDetermined;
    case RecordingAccess::allowed:
      return MicrophoneAuthorization::authorized;
    case RecordingAccess::refused:
      return MicrophoneAuthorization::denied;
    case RecordingAccess::noServer:
      return MicrophoneAuthorization::restricted;
  }
  return MicrophoneAuthorization::denied;
}

namespace {

// Waits for the sources' access to settle; the awaiting coroutine resumes
// on its own executor.
asio::awaitable<void> settled(VelunorPlatform::SoundSources& sources) {
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&sources](auto handler) {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        sources.whenAccessSettled([shared]() mutable {
          auto work = std::move(*shared);
          auto executor = asio::get_associated_executor(work);
          asio::dispatch(executor, std::move(work));
        });
      },
      asio::use_awaitable);
}

}  // namespace

SystemMicrophonePermission::SystemMicrophonePermission(VelunorPlatform::SoundSources& sources)
    : read_([&sources] { return sources.access(); }), ask_([&sources] { return settled(sources); }) {}

MicrophoneAuthorization SystemMicrophonePermission::status() { return microphoneAuthorization(read_()); }

asio::awaitable<MicrophoneAuthorization> SystemMicrophonePermission::request() {
  const auto current = read_();
  // A sound server that wasn't there may have been started since: asking
  // again looks for it afresh.
  if (current != RecordingAccess::pending && current != RecordingAccess::noServer)
    co_return microphoneAuthorization(current);
  co_await ask_();
  co_return microphoneAuthorization(read_());
}

}  // namespace VelunorAgent

#include "velunor/ffi/testing/handles/testing_devices.hpp"

#include <utility>

#include "velunor/ffi/cancel/cancellable.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::testing {

namespace {

namespace asio = boost::asio;
using client::caching_control::CachingControlClient;
using protocol::generated::DeviceId;

asio::awaitable<handles::ClientResult<void>> platform_revoked(CachingControlClient caching,
                                                              client::policy::PlatformSupportCoordinator support,
                                                              DeviceId id) {
  auto revoking = caching.platform_revoke_device(std::move(support), std::move(id));
  co_return co_await std::move(revoking);
}

asio::awaitable<handles::ClientResult<void>> revoked(CachingControlClient caching, DeviceId id) {
  auto revoking = caching.revoke_device(std::move(id));
  co_return co_await std::move(revoking);
}

}  // namespace

AsyncWork<handles::ClientResult<void>> TestingDevices::remove(DeviceId id, handles::Token cancel) const {
  return handles::handle_call(
      runtime_,
      cancel::cancellable(std::move(cancel), platform_revoked(parts_.caching, parts_.platform_support, std::move(id))));
}

AsyncWork<handles::ClientResult<void>> TestingDevices::remove_cached(DeviceId id, handles::Token cancel) const {
  return handles::handle_call(runtime_, cancel::cancellable(std::move(cancel), revoked(parts_.caching, std::move(id))));
}

}  // namespace velunor::ffi::testing

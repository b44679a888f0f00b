#include "velunor/features/account/client_account.hpp"

#include <utility>

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::features::account {

namespace {

// Over its own copy of the client, so that a read still in flight never
// reaches into an object that is gone.
boost::asio::awaitable<std::expected<client::snapshots::PolicySnapshot, client::error::ClientError>> read(
    client::caching_control::PlatformControlClient client, bool force) {
  auto reading = client.bootstrap(force);
  co_return co_await std::move(reading);
}

}  // namespace

boost::asio::awaitable<std::expected<client::snapshots::PolicySnapshot, client::error::ClientError>>
ClientAccount::bootstrap(bool force) const {
  return read(client_, force);
}

}  // namespace velunor::features::account

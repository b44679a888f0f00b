#include "velunor/features/home/usage/client_usage.hpp"

#include <ostream>
#include <utility>

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::features::home::usage {

namespace {

namespace asio = boost::asio;
using client::caching_control::CachingControlClient;

// Each call runs over its own copy of the client, so that a call still in
// flight never reaches into an object that is gone.
asio::awaitable<std::optional<CachedUsage>> stored(CachingControlClient client) {
  const auto& cache = client.cache();
  auto opening = cache.opened();
  if (!(co_await std::move(opening))) co_return std::nullopt;
  auto reading = cache.usage();
  auto usage = co_await std::move(reading);
  // A store that cannot be read holds nothing the pane can show.
  if (!usage) co_return std::nullopt;
  co_return std::move(*usage);
}

asio::awaitable<std::expected<protocol::generated::UsageSummaryResponse, client::error::ClientError>> fresh(
    CachingControlClient client) {
  auto reading = client.policy_usage_summary();
  co_return co_await std::move(reading);
}

}  // namespace

asio::awaitable<std::optional<CachedUsage>> ClientUsage::cached() const { return stored(client_); }

asio::awaitable<std::expected<protocol::generated::UsageSummaryResponse, client::error::ClientError>>
ClientUsage::read() const {
  return fresh(client_);
}

void ClientUsage::write_debug(std::ostream& out) const { out << "velunor_features::home::usage::ClientUsage"; }

}  // namespace velunor::features::home::usage

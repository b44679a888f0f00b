#include "velunor/session/adapters/cached_session_account.hpp"

#include <utility>

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a coroutine, and wrongly reports a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::session::adapters {

namespace asio = boost::asio;
using client::error::ClientError;
using Outcome = std::expected<void, ClientError>;

namespace {

template <class T>
Outcome outcome_of(const std::expected<T, ClientError>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace

std::shared_ptr<CachedSessionAccount> CachedSessionAccount::make(Client client, client::cache::SnapshotCache cache,
                                                                 client::credentials::DeviceCredentials credentials) {
  return std::shared_ptr<CachedSessionAccount>(
      new CachedSessionAccount(std::move(client), std::move(cache), std::move(credentials)));
}

CachedSessionAccount::CachedSessionAccount(Client client, client::cache::SnapshotCache cache,
                                           client::credentials::DeviceCredentials credentials)
    : client_(std::move(client)), cache_(std::move(cache)), credentials_(std::move(credentials)) {}

std::string CachedSessionAccount::debug() const {
  const bool platform = std::holds_alternative<client::caching_control::PlatformControlClient>(client_);
  return std::string("CachedSessionAccount { client: ") + (platform ? "platform" : "legacy") + ", .. }";
}

asio::awaitable<std::optional<target::HeldPreferences>> CachedSessionAccount::evidence() {
  auto reading = cache_.preferences();
  auto cached = co_await std::move(reading);
  if (!cached || !*cached) co_return std::nullopt;
  // Only a value this process stored or confirmed has an age the session
  // can trust; one read from the file has none.
  co_return target::HeldPreferences::of((*cached)->value, (*cached)->held_for);
}

asio::awaitable<Outcome> CachedSessionAccount::refresh_preferences() {
  if (const auto* platform = std::get_if<client::caching_control::PlatformControlClient>(&client_)) {
    auto bootstrapping = platform->bootstrap(false);
    const auto read = co_await std::move(bootstrapping);
    co_return outcome_of(read);
  }
  const auto& caching = std::get<client::caching_control::CachingControlClient>(client_);
  auto reading = caching.preferences();
  const auto read = co_await std::move(reading);
  co_return outcome_of(read);
}

asio::awaitable<Outcome> CachedSessionAccount::bootstrap() {
  if (const auto* platform = std::get_if<client::caching_control::PlatformControlClient>(&client_)) {
    auto bootstrapping = platform->bootstrap(false);
    const auto read = co_await std::move(bootstrapping);
    co_return outcome_of(read);
  }
  auto bootstrapping = legacy_bootstrap(std::get<client::caching_control::CachingControlClient>(client_));
  co_return co_await std::move(bootstrapping);
}

asio::awaitable<Outcome> CachedSessionAccount::legacy_bootstrap(client::caching_control::CachingControlClient caching) {
  const auto stamp = caching.cache().issue();
  // Reads, converts and publishes the feature offer.
  auto reading = caching.control().bootstrap();
  auto result = co_await std::move(reading);
  if (result) {
    auto recording = caching.cache().record_bootstrap(*result, stamp, std::nullopt);
    auto stored = co_await std::move(recording);
    if (!stored) result = std::unexpected(std::move(stored.error()));
  }
  auto settling = caching.settled(std::move(result));
  const auto settled = co_await std::move(settling);
  co_return outcome_of(settled);
}

asio::awaitable<void> CachedSessionAccount::observe(ClientError error) {
  auto erasing = cache_.observe(error);
  co_await std::move(erasing);
  auto observing = credentials_.observe(std::move(error));
  const auto dropped = co_await std::move(observing);
  static_cast<void>(dropped);
}

std::optional<async::watch::Receiver<std::uint64_t>> CachedSessionAccount::preference_changes() {
  return cache_.preference_changes();
}

}  // namespace velunor::session::adapters

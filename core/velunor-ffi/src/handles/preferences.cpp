#include "velunor/ffi/handles/preferences.hpp"

#include <utility>

#include "velunor/ffi/cancel/cancellable.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::handles {

namespace {

namespace asio = boost::asio;
using client::caching_control::CachingControlClient;
using Read = std::optional<generated::CachedPreferences>;

// Trouble of any kind reading the cache (a turn that never ran, one that
// failed) reads as nothing cached.
asio::awaitable<ClientResult<Read>> read_cached(client::cache::SnapshotCache cache) {
  auto opening = cache.opened();
  const auto device = co_await std::move(opening);
  if (!device) co_return Read();
  auto reading = cache.preferences();
  auto held = co_await std::move(reading);
  if (!held || !*held) co_return Read();
  const auto& snapshot = **held;
  co_return Read(generated::CachedPreferences{snapshot.value, snapshot.stored_at_ms, snapshot.age, snapshot.held_for});
}

asio::awaitable<Read> or_none(asio::awaitable<ClientResult<Read>> work) {
  auto outcome = co_await std::move(work);
  if (!outcome) co_return Read();
  co_return std::move(*outcome);
}

asio::awaitable<ClientResult<protocol::generated::Preferences>> fetched(CachingControlClient caching) {
  auto reading = caching.preferences();
  co_return co_await std::move(reading);
}

asio::awaitable<ClientResult<protocol::generated::Preferences>> updated(CachingControlClient caching,
                                                                        client::preferences::PreferencesPatch patch) {
  auto writing = caching.update_preferences(std::move(patch));
  co_return co_await std::move(writing);
}

}  // namespace

AsyncWork<Read> CorePreferences::cached() const {
  auto work = handle_call(runtime_, read_cached(parts_.cache));
  return {std::move(work.runtime), or_none(std::move(work.work))};
}

AsyncWork<ClientResult<protocol::generated::Preferences>> CorePreferences::cached_preferences(Token cancel) const {
  return handle_call(runtime_, cancel::cancellable(std::move(cancel), fetched(parts_.caching)));
}

AsyncWork<ClientResult<protocol::generated::Preferences>> CorePreferences::cached_update_preferences(
    client::preferences::PreferencesPatch patch, Token cancel) const {
  return handle_call(runtime_, cancel::cancellable(std::move(cancel), updated(parts_.caching, std::move(patch))));
}

}  // namespace velunor::ffi::handles

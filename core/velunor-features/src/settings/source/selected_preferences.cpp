#include "velunor/features/settings/source/selected_preferences.hpp"

#include <optional>
#include <utility>

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::features::settings::source {

namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using client::caching_control::PlatformControlClient;
using client::error::ClientError;
using client::preferences::PreferencesPatch;
using client::snapshots::PolicySnapshot;

template <class T>
using Result = std::expected<T, ClientError>;

// Each call runs over its own copy of the client, so that a call still in
// flight never reaches into an object that is gone.

template <class Reading, class Make>
asio::awaitable<Result<Reading>> bootstrap_read(PlatformControlClient client, bool rediscover, Make make) {
  auto reading = client.bootstrap(rediscover);
  auto snapshot = co_await std::move(reading);
  if (!snapshot) co_return std::unexpected(std::move(snapshot.error()));
  co_return make(*snapshot);
}

asio::awaitable<Result<generated::Preferences>> patched(PlatformControlClient client, PreferencesPatch patch) {
  auto updating = client.update_preferences(patch);
  co_return co_await std::move(updating);
}

template <class Reading, class Pick>
asio::awaitable<Result<Reading>> patched_field(PlatformControlClient client, PreferencesPatch patch, Pick pick) {
  auto updating = client.update_preferences(patch);
  auto stored = co_await std::move(updating);
  if (!stored) co_return std::unexpected(std::move(stored.error()));
  co_return Reading::answered(*stored, pick(*stored));
}

asio::awaitable<Result<generated::Preferences>> intent(PlatformControlClient client,
                                                       generated::PlatformPreferenceIntentRequest request) {
  auto applying = client.caching().platform_preference_intent(client.support(), std::move(request));
  co_return co_await std::move(applying);
}

generated::Locale locale_of(const generated::Preferences& stored) { return stored.locale(); }
bool context_of(const generated::Preferences& stored) { return stored.context_enabled(); }
std::optional<generated::Profession> profession_of(const generated::Preferences& stored) { return stored.profession(); }

}  // namespace

asio::awaitable<Result<readings::PreferencesReading>> SelectedPreferences::read_settings(bool rediscover) const {
  return bootstrap_read<readings::PreferencesReading>(
      client_, rediscover, [](const PolicySnapshot& snapshot) { return readings::PreferencesReading::of(snapshot); });
}

asio::awaitable<Result<generated::Preferences>> SelectedPreferences::apply_intent(
    generated::PlatformPreferenceIntentRequest request) const {
  return intent(client_, std::move(request));
}

asio::awaitable<Result<generated::Preferences>> SelectedPreferences::update(PreferencesPatch patch) const {
  return patched(client_, std::move(patch));
}

asio::awaitable<Result<readings::LocaleReading>> SelectedPreferences::read_locale(bool rediscover) const {
  return bootstrap_read<readings::LocaleReading>(client_, rediscover, [](const PolicySnapshot& snapshot) {
    return readings::LocaleReading::read(snapshot, locale_of(snapshot.bootstrap().preferences()));
  });
}

asio::awaitable<setup::ContextPreference::Result> SelectedPreferences::read_context(bool rediscover) const {
  return bootstrap_read<readings::ContextReading>(client_, rediscover, [](const PolicySnapshot& snapshot) {
    return readings::ContextReading::read(snapshot, context_of(snapshot.bootstrap().preferences()));
  });
}

asio::awaitable<setup::ContextPreference::Result> SelectedPreferences::update(bool enabled,
                                                                              std::int64_t revision) const {
  PreferencesPatch patch;
  patch.revision = revision;
  patch.context_enabled = enabled;
  return patched_field<readings::ContextReading>(client_, std::move(patch), context_of);
}

asio::awaitable<setup::ProfessionPreference::Result> SelectedPreferences::read() const {
  return bootstrap_read<readings::ProfessionReading>(client_, false, [](const PolicySnapshot& snapshot) {
    return readings::ProfessionReading::read(snapshot, profession_of(snapshot.bootstrap().preferences()));
  });
}

asio::awaitable<setup::ProfessionPreference::Result> SelectedPreferences::update(generated::Profession profession,
                                                                                 std::int64_t revision) const {
  PreferencesPatch patch;
  patch.revision = revision;
  patch.profession = profession;
  return patched_field<readings::ProfessionReading>(client_, std::move(patch), profession_of);
}

}  // namespace velunor::features::settings::source

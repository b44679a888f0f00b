#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/features/settings/readings/preferences_reading.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::features::settings::source {

// How the settings screen reads and changes what the server keeps for the
// user. A core without a server connection has none, and the screen shows
// its no-service states.
class PreferencesSource {
 public:
  template <class T>
  using Result = std::expected<T, client::error::ClientError>;

  PreferencesSource() = default;
  PreferencesSource(const PreferencesSource&) = delete;
  PreferencesSource& operator=(const PreferencesSource&) = delete;
  virtual ~PreferencesSource() = default;

  // Whether per-application preferences are matched by their canonical
  // application key (true) or by their row identifier (false).
  virtual bool platform_identities() const = 0;
  // With `rediscover`, the server's support is discovered afresh first.
  virtual boost::asio::awaitable<Result<readings::PreferencesReading>> read(bool rediscover) const = 0;
  virtual boost::asio::awaitable<Result<protocol::generated::Preferences>> apply_intent(
      protocol::generated::PlatformPreferenceIntentRequest request) const = 0;
  virtual boost::asio::awaitable<Result<protocol::generated::Preferences>> update(
      client::preferences::PreferencesPatch patch) const = 0;
  virtual boost::asio::awaitable<Result<readings::LocaleReading>> read_locale(bool rediscover) const = 0;
};

}  // namespace velunor::features::settings::source

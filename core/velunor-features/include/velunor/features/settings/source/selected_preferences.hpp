#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <ostream>
#include <utility>

#include "velunor/client/caching_control/platform_control.hpp"
#include "velunor/features/settings/source/preferences_source.hpp"
#include "velunor/features/setup/ports.hpp"

namespace velunor::features::settings::source {

namespace detail {

// The settings read and the context port's read share their signature but
// not their answer; these give each a name of its own so that one object
// serves both.
class SettingsPort : public PreferencesSource {
 public:
  boost::asio::awaitable<Result<readings::PreferencesReading>> read(bool rediscover) const final {
    return read_settings(rediscover);
  }

 protected:
  virtual boost::asio::awaitable<Result<readings::PreferencesReading>> read_settings(bool rediscover) const = 0;
};

class ContextPort : public setup::ContextPreference {
 public:
  boost::asio::awaitable<Result> read(bool rediscover) const final { return read_context(rediscover); }

 protected:
  virtual boost::asio::awaitable<Result> read_context(bool rediscover) const = 0;
};

}  // namespace detail

// The one object through which settings and setup reach the preferences the
// server keeps: reads go through the platform bootstrap (recorded in the
// snapshot cache), changes through the platform update or the preference
// intent of the control client it shares with the rest of the core.
class SelectedPreferences final : public detail::SettingsPort,
                                  public detail::ContextPort,
                                  public setup::ProfessionPreference {
 public:
  explicit SelectedPreferences(client::caching_control::PlatformControlClient client) : client_(std::move(client)) {}

  bool platform_identities() const override { return true; }
  boost::asio::awaitable<PreferencesSource::Result<protocol::generated::Preferences>> apply_intent(
      protocol::generated::PlatformPreferenceIntentRequest request) const override;
  boost::asio::awaitable<PreferencesSource::Result<protocol::generated::Preferences>> update(
      client::preferences::PreferencesPatch patch) const override;
  boost::asio::awaitable<PreferencesSource::Result<readings::LocaleReading>> read_locale(
      bool rediscover) const override;

  boost::asio::awaitable<ContextPreference::Result> update(bool enabled, std::int64_t revision) const override;

  // Never rediscovers.
  boost::asio::awaitable<ProfessionPreference::Result> read() const override;
  boost::asio::awaitable<ProfessionPreference::Result> update(protocol::generated::Profession profession,
                                                              std::int64_t revision) const override;

  // The type name only.
  friend std::ostream& operator<<(std::ostream& out, const SelectedPreferences&) {
    return out << "SelectedPreferences";
  }

 protected:
  boost::asio::awaitable<PreferencesSource::Result<readings::PreferencesReading>> read_settings(
      bool rediscover) const override;
  boost::asio::awaitable<ContextPreference::Result> read_context(bool rediscover) const override;

 private:
  client::caching_control::PlatformControlClient client_;
};

}  // namespace velunor::features::settings::source

#include "velunor/protocol/views/preferences.hpp"

#include <utility>
#include <vector>

#include "velunor/protocol/views/application.hpp"

namespace velunor::protocol::views::preferences {
namespace {

using generated::AppPreference;
using generated::Preferences;

// The stored value of either response, once its entries are converted.
template <class Response>
std::expected<Preferences, runtime::DecodeError> stored_with(const Response& response,
                                                             std::vector<AppPreference> apps) {
  return Preferences::make(response.locale(), response.writing_style(), response.default_style(),
                           response.context_enabled(), std::move(apps), response.revision(), response.updated_at(),
                           response.profession(), response.profession_word_list());
}

// The entries in order, each application converted by `convert`; the first
// failure ends the conversion.
template <class Response, class Convert>
std::expected<std::vector<AppPreference>, runtime::DecodeError> converted_apps(const Response& response,
                                                                               Convert convert) {
  std::vector<AppPreference> apps;
  apps.reserve(response.apps().size());
  for (const auto& entry : response.apps()) {
    auto application = convert(entry.application());
    if (!application) return std::unexpected(std::move(application.error()));
    auto app = AppPreference::make(std::move(*application), entry.style(), entry.context_enabled());
    if (!app) return std::unexpected(std::move(app.error()));
    apps.push_back(std::move(*app));
  }
  return apps;
}

}  // namespace

std::expected<Preferences, runtime::DecodeError> stored(const generated::PreferencesResponse& response) {
  auto apps = converted_apps(response, [](const generated::PreferencesResponseAppsElementApplication& application) {
    return application::legacy_macos(application.bundle_id());
  });
  if (!apps) return std::unexpected(std::move(apps.error()));
  return stored_with(response, std::move(*apps));
}

std::expected<Preferences, runtime::DecodeError> stored(const generated::PlatformPreferencesResponse& response) {
  auto apps = converted_apps(
      response, [](const generated::PlatformApplication& application) { return application::legacy(application); });
  if (!apps) return std::unexpected(std::move(apps.error()));
  return stored_with(response, std::move(*apps));
}

std::expected<generated::PlatformPreferenceIntentRequest, runtime::DecodeError> from_intent(
    generated::PreferenceRevision revision, generated::PlatformPreferenceIntent command) {
  return generated::PlatformPreferenceIntentRequest::make(std::move(revision), std::move(command), {});
}

}  // namespace velunor::protocol::views::preferences

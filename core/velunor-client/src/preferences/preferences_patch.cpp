#include "velunor/client/preferences/preferences_patch.hpp"

#include <utility>
#include <variant>

#include "velunor/protocol/views/application.hpp"

namespace velunor::client::preferences {

namespace generated = protocol::generated;
using error::ClientError;

namespace {

std::unexpected<ClientError> refused() {
  return std::unexpected(ClientError::local(error::LocalFailure::invalidInput));
}

std::expected<generated::UpdatePreferencesRequestAppsElement, ClientError> legacy_entry(
    const generated::AppPreference& entry) {
  const auto* mac = std::get_if<generated::ApplicationMacosPayload>(&entry.application().value());
  if (mac == nullptr) return refused();
  auto application = generated::UpdatePreferencesRequestAppsElementApplication::make(mac->bundle_id());
  if (!application) return refused();
  auto element = generated::UpdatePreferencesRequestAppsElement::make(std::move(*application), entry.style(),
                                                                      entry.context_enabled());
  if (!element) return refused();
  return std::move(*element);
}

std::expected<generated::PlatformUpdatePreferencesRequestChangesAppsElement, ClientError> platform_entry(
    const generated::AppPreference& entry) {
  auto application = protocol::views::application::selected(entry.application());
  if (!application) return refused();
  auto element = generated::PlatformUpdatePreferencesRequestChangesAppsElement::make(
      std::move(*application), entry.style(), entry.context_enabled(), {});
  if (!element) return refused();
  return std::move(*element);
}

// Each entry converted in order; the first refusal ends the conversion.
template <class Element, class Convert>
std::expected<std::optional<std::vector<Element>>, ClientError> converted(
    const std::optional<std::vector<generated::AppPreference>>& apps, Convert convert) {
  if (!apps) return std::optional<std::vector<Element>>();
  std::vector<Element> elements;
  elements.reserve(apps->size());
  for (const auto& entry : *apps) {
    auto element = convert(entry);
    if (!element) return std::unexpected(std::move(element.error()));
    elements.push_back(std::move(*element));
  }
  return std::optional<std::vector<Element>>(std::move(elements));
}

}  // namespace

std::expected<generated::UpdatePreferencesRequest, ClientError> PreferencesPatch::legacy() const {
  auto elements = converted<generated::UpdatePreferencesRequestAppsElement>(apps, legacy_entry);
  if (!elements) return std::unexpected(std::move(elements.error()));
  auto expected_revision = generated::PreferenceRevision::make(revision);
  if (!expected_revision) return refused();
  auto request = generated::UpdatePreferencesRequest::make(std::move(*expected_revision), locale, writing_style,
                                                           default_style, context_enabled, std::move(*elements),
                                                           profession, profession_word_list);
  if (!request) return refused();
  return std::move(*request);
}

std::expected<generated::PlatformUpdatePreferencesRequest, ClientError> PreferencesPatch::platform() const {
  std::optional<generated::PlatformUpdatePreferencesRequestChangesWritingStyle> style;
  if (writing_style) {
    auto made = generated::PlatformUpdatePreferencesRequestChangesWritingStyle::make(
        writing_style->remove_disfluencies(), writing_style->add_punctuation(),
        writing_style->apply_spoken_corrections(), writing_style->tidy_grammar(), writing_style->numbers_as_digits(),
        writing_style->allow_emoji(), writing_style->profanity(), {});
    if (!made) return refused();
    style = std::move(*made);
  }
  auto elements = converted<generated::PlatformUpdatePreferencesRequestChangesAppsElement>(apps, platform_entry);
  if (!elements) return std::unexpected(std::move(elements.error()));
  auto changes = generated::PlatformUpdatePreferencesRequestChanges::make(locale, std::move(style), default_style,
                                                                          context_enabled, std::move(*elements),
                                                                          profession, profession_word_list, {});
  if (!changes) return refused();
  auto expected_revision = generated::PreferenceRevision::make(revision);
  if (!expected_revision) return refused();
  auto request =
      generated::PlatformUpdatePreferencesRequest::make(std::move(*expected_revision), std::move(*changes), {});
  if (!request) return refused();
  return std::move(*request);
}

}  // namespace velunor::client::preferences

#include "velunor/ffi/screens/content/templates_screen.hpp"

#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/features/settings/source/selected_preferences.hpp"
#include "velunor/features/templates/templates_client_source.hpp"
#include "velunor/ffi/screens/settings/app_bridges.hpp"

namespace velunor::ffi::screens::content {

namespace {

// The library over the templates client, answering the profession from the
// preferences recorded with the last snapshot or, without a record, from
// the server's preferences.
std::shared_ptr<const features::templates::TemplatesSource> joined_templates_source(const core::ClientParts& client) {
  namespace templates = features::templates;
  const client::caching_control::PlatformControlClient platform(client.caching, client.platform_support);
  auto library = std::make_shared<const templates::TemplatesClientSource>(
      client::templates::TemplatesClient(client.control, client.credentials),
      std::make_shared<const client::ports::SystemIdentifierSource>());
  return std::make_shared<const templates::WithProfession>(
      std::move(library), std::make_shared<const templates::PlatformRecordedPreferences>(platform),
      std::make_shared<const features::settings::source::SelectedPreferences>(platform));
}

}  // namespace

std::shared_ptr<TemplatesScreen> TemplatesScreen::spawn(const async::RuntimeHandle& runtime,
                                                        const std::optional<core::ClientParts>& client,
                                                        const ScreenParts& parts,
                                                        std::shared_ptr<generated::AppChooser> chooser,
                                                        std::shared_ptr<generated::AppNames> names,
                                                        features::templates::VoiceTry preview) {
  features::templates::TemplatesServices services{
      std::make_shared<settings::ChooserBridge>(std::move(chooser)),
      std::make_shared<settings::NamesBridge>(std::move(names)),
      client ? joined_templates_source(*client) : nullptr,
      std::move(preview),
  };
  auto host = std::make_shared<const features::templates::TemplatesHost>(
      features::templates::TemplatesHost::spawn(runtime, std::move(services), parts.ports(), *parts.context));
  return std::shared_ptr<TemplatesScreen>(new TemplatesScreen(std::move(host)));
}

}  // namespace velunor::ffi::screens::content

#include "velunor/ffi/screens/content/snippets_screen.hpp"

#include "velunor/features/snippets/snippets_client_source.hpp"

namespace velunor::ffi::screens::content {

// The number of snippets one listing request asks for.
constexpr std::uint64_t snippets_page_size = 100;

std::shared_ptr<SnippetsScreen> SnippetsScreen::spawn(const async::RuntimeHandle& runtime,
                                                      const std::optional<core::ClientParts>& client,
                                                      const ScreenParts& parts) {
  features::snippets::SnippetsServices services;
  services.page_size = snippets_page_size;
  services.sheet = parts.context->platform() == protocol::generated::Platform::ios;
  if (client) {
    services.clock = client->clock;
    services.source = std::make_shared<const features::snippets::SnippetsClientSource>(
        client::snippets::SnippetsClient(client->control, client->credentials));
  } else {
    services.clock = std::make_shared<const async::SystemClientClock>();
  }
  auto host = std::make_shared<const features::snippets::SnippetsHost>(
      features::snippets::SnippetsHost::spawn(runtime, std::move(services), parts.ports(), *parts.context));
  return std::shared_ptr<SnippetsScreen>(new SnippetsScreen(std::move(host)));
}

}  // namespace velunor::ffi::screens::content

#include "velunor/ffi/screens/content/dictionary_screen.hpp"

#include "velunor/features/dictionary/dictionary_client_source.hpp"

namespace velunor::ffi::screens::content {

// The number of entries one listing request asks for.
constexpr std::uint64_t listing_page_size = 100;

std::shared_ptr<DictionaryScreen> DictionaryScreen::spawn(const async::RuntimeHandle& runtime,
                                                          const std::optional<core::ClientParts>& client,
                                                          const ScreenParts& parts) {
  features::dictionary::DictionaryServices services;
  services.page_size = listing_page_size;
  if (client) {
    services.clock = client->clock;
    services.source = std::make_shared<const features::dictionary::DictionaryClientSource>(
        client::dictionary::DictionaryClient(client->control, client->credentials));
  } else {
    services.clock = std::make_shared<const async::SystemClientClock>();
  }
  auto host = std::make_shared<const features::dictionary::DictionaryHost>(
      features::dictionary::DictionaryHost::spawn(runtime, std::move(services), parts.ports(), *parts.context));
  return std::shared_ptr<DictionaryScreen>(new DictionaryScreen(std::move(host)));
}

}  // namespace velunor::ffi::screens::content

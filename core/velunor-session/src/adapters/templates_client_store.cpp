#include "velunor/session/adapters/templates_client_store.hpp"

#include <sstream>

// GCC 12 mistakes the coroutine frames' sized delete for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::session::adapters {

std::string TemplatesClientStore::debug() const {
  std::ostringstream out;
  out << "TemplatesClientStore { client: " << *client_ << " }";
  return out.str();
}

boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, client::error::ClientError>>
TemplatesClientStore::library() {
  const auto client = client_;
  auto reading = client->library();
  co_return co_await std::move(reading);
}

boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, client::templates::SaveError>>
TemplatesClientStore::save(protocol::generated::TemplateLibrary library) {
  const auto client = client_;
  auto saving = client->save(std::move(library));
  co_return co_await std::move(saving);
}

}  // namespace velunor::session::adapters

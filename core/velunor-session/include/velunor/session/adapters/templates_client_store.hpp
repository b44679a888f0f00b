#pragma once

#include <memory>
#include <string>

#include "velunor/client/templates/templates_client.hpp"
#include "velunor/session/ports/template_library_store.hpp"

namespace velunor::session::adapters {

// The session's template library over the templates client: reads and saves
// go to the server as they are; the client already re-reads the library
// after a revision conflict.
class TemplatesClientStore final : public ports::TemplateLibraryStore {
 public:
  explicit TemplatesClientStore(std::shared_ptr<const client::templates::TemplatesClient> client)
      : client_(std::move(client)) {}

  // TemplatesClientStore { client: TemplatesClient { .. } }
  std::string debug() const override;
  boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, client::error::ClientError>> library()
      override;
  boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, client::templates::SaveError>> save(
      protocol::generated::TemplateLibrary library) override;

 private:
  std::shared_ptr<const client::templates::TemplatesClient> client_;
};

}  // namespace velunor::session::adapters

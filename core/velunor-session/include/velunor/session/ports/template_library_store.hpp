#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/templates/templates_client.hpp"
#include "velunor/protocol/generated/template_library.hpp"

namespace velunor::session::ports {

// The user's template library on the server, as the session's learning reads
// and saves it. A save refused because the library moved on answers the
// library the server holds now.
class TemplateLibraryStore {
 public:
  virtual ~TemplateLibraryStore() = default;
  virtual std::string debug() const = 0;

  virtual boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, client::error::ClientError>>
  library() = 0;
  virtual boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, client::templates::SaveError>>
  save(protocol::generated::TemplateLibrary library) = 0;
};

}  // namespace velunor::session::ports

#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/http/response.hpp"
#include "velunor/client/signed_request.hpp"

namespace velunor::client::http {

using error::ClientError;
using SendResult = std::expected<HttpResponse, ClientError>;

// The way every control request leaves the core: one signed request in, the
// server's answer or a ClientError out. Shared between threads; any number of
// sends may run at once.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  virtual boost::asio::awaitable<SendResult> send(SignedRequest request) const = 0;
  // The same, also putting the answer's correlation into `cell` (when given
  // and still empty) before the answer is judged, so that a refused answer
  // still reports its identifiers. This form ignores the cell.
  virtual boost::asio::awaitable<SendResult> send_observed(SignedRequest request,
                                                           std::shared_ptr<CorrelationCell> cell) const;
};

}  // namespace velunor::client::http

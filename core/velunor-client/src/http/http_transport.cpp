#include "velunor/client/http/http_transport.hpp"

namespace velunor::client::http {

boost::asio::awaitable<SendResult> HttpTransport::send_observed(SignedRequest request,
                                                                std::shared_ptr<CorrelationCell> cell) const {
  cell.reset();
  co_return co_await send(std::move(request));
}

}  // namespace velunor::client::http

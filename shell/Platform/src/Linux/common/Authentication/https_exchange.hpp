#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorPlatform::Linux {

// What the service answered: the status and the body, which may carry
// tokens.
struct HttpsAnswer {
  unsigned status = 0;
  VelunorShellSupport::SecretBytes body;
};

// One POST at a time per call to an HTTPS origin ("https://host[:port]"),
// on a thread of its own, each on a fresh connection that is closed after
// its answer. A request that has not been answered when the time limit has
// passed on the host clock is cut off. The certificate must name the host and chain to the given
// authority when there is one, else to the system's trust store.
class HttpsExchange {
 public:
  HttpsExchange(std::string_view origin, std::optional<std::string> authorityPem, HostClock& clock,
                std::chrono::milliseconds timeLimit);
  ~HttpsExchange();
  HttpsExchange(const HttpsExchange&) = delete;
  HttpsExchange& operator=(const HttpsExchange&) = delete;

  // The answer, or the URL loading error number of why there is none. The
  // awaiting coroutine resumes on its own executor; cancelling it cuts the
  // request off.
  boost::asio::awaitable<std::expected<HttpsAnswer, std::int64_t>> post(
      std::string path, VelunorShellSupport::SecretBytes body, std::optional<VelunorShellSupport::SecretBytes> bearer);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux

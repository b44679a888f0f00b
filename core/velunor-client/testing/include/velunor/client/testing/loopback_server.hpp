#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velunor/client/testing/server_traffic.hpp"

namespace velunor::client::testing {

namespace detail {
class ServerCore;
}

// What the loopback test servers share: the address, the stall gate and the
// TLS client hellos seen. Each server listens on 127.0.0.1 at an ephemeral
// port and runs on a thread of its own.
class LoopbackServer {
 public:
  std::uint16_t port() const;
  // "<scheme>://127.0.0.1:<port>", with the TLS scheme when serving TLS.
  std::string origin() const;

  // Lets every stalled connection go on, and every later stall pass.
  void release();
  // Waits until `count` stalls were reached in all; false after a safety
  // timeout of several seconds (a failing test, never a passing one).
  bool wait_until_stalled(std::size_t count = 1);

  std::vector<ClientHello> client_hellos() const;

 protected:
  LoopbackServer(const char* plain_scheme, const char* tls_scheme)
      : plain_scheme_(plain_scheme), tls_scheme_(tls_scheme) {}
  ~LoopbackServer() = default;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void bind(detail::ServerCore& core) { core_ = &core; }
  detail::ServerCore& core() const { return *core_; }

 private:
  detail::ServerCore* core_ = nullptr;
  const char* plain_scheme_;
  const char* tls_scheme_;
};

}  // namespace velunor::client::testing

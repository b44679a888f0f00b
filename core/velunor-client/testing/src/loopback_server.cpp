#include "velunor/client/testing/loopback_server.hpp"

#include "server_core.hpp"

namespace velunor::client::testing {

std::uint16_t LoopbackServer::port() const { return core().port(); }

std::string LoopbackServer::origin() const { return core().origin(plain_scheme_, tls_scheme_); }

void LoopbackServer::release() { core().release(); }

bool LoopbackServer::wait_until_stalled(std::size_t count) { return core().wait_until_stalled(count); }

std::vector<ClientHello> LoopbackServer::client_hellos() const { return core().client_hellos(); }

}  // namespace velunor::client::testing

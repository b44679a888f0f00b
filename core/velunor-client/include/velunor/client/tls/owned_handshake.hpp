#pragma once

#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/tls/handshake_gate.hpp"

namespace velunor::client::tls {

// A connecting task spawned with a gate of its own, for a connection of type
// T. The owner races `task` against its deadline; when it stops waiting, for
// any reason, it calls `gate->abandon()` and aborts the task; a result that
// arrives while `gate->refused()` is set counts as timed out.
template <class T>
struct OwnedHandshake {
  async::JoinHandle<T> task;
  std::shared_ptr<HandshakeGate> gate;

  // Creates a gate with the expiry test and spawns `connect(gate)` on the
  // runtime; the connecting code attaches the gate to its connection
  // (attach_gate) before the TLS handshake, so the certificate check sees it.
  template <class Connect>
  static OwnedHandshake spawn(const async::RuntimeHandle& runtime, HandshakeGate::ExpiryTest expired, Connect connect) {
    auto gate = HandshakeGate::create(std::move(expired));
    return OwnedHandshake{runtime.spawn(run(std::move(connect), gate)), std::move(gate)};
  }

 private:
  // Holds the callable in this frame for the whole connection, so that a
  // capturing lambda coroutine's captures outlive its first suspension.
  template <class Connect>
  static boost::asio::awaitable<T> run(Connect connect, std::shared_ptr<HandshakeGate> gate) {
    co_return co_await connect(std::move(gate));
  }
};

}  // namespace velunor::client::tls

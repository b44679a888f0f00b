#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include <boost/system/error_code.hpp>
#include <openssl/types.h>

namespace velunor::client::tls {

// Carries a waiting caller's state to the certificate check of a handshake
// it started: a verdict that arrives after the caller gave up or after its
// deadline is refused, so no connection completes behind the caller's back.
// Shared by the caller and the connection; the flags are atomic.
class HandshakeGate {
 public:
  // `expired` answers true once the caller's deadline has passed; it is
  // called from the thread that runs the handshake and must not throw.
  using ExpiryTest = std::function<bool()>;

  static std::shared_ptr<HandshakeGate> create(ExpiryTest expired);
  explicit HandshakeGate(ExpiryTest expired);

  HandshakeGate(const HandshakeGate&) = delete;
  HandshakeGate& operator=(const HandshakeGate&) = delete;

  bool expired() const;
  // Set by the caller when it stops waiting, for any reason.
  void abandon() noexcept;
  bool abandoned() const noexcept;
  // Set by the certificate check when it refused a late verdict; a caller
  // that gets a result while this is set treats the attempt as timed out.
  bool refused() const noexcept;

  // The check after a certificate verdict: when the gate was abandoned or has
  // expired, marks it refused and answers true (the verdict must be dropped).
  bool refuse_late_verdict() noexcept;

 private:
  ExpiryTest expired_;
  std::atomic<bool> abandoned_{false};
  std::atomic<bool> refused_{false};
};

// A gate's place on one connection, for the length of its handshake: the
// connection holds the gate until this is destroyed, which takes it off
// again. The connection's own release is no safe place for that: a
// connection kept past its handshake may be freed after the TLS library's
// exit clean-up, which skips the extra-data release. Must not outlive the
// connection.
class [[nodiscard]] GateAttachment {
 public:
  GateAttachment() = default;
  explicit GateAttachment(SSL* connection) : connection_(connection) {}
  GateAttachment(GateAttachment&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
  GateAttachment& operator=(GateAttachment&& other) noexcept;
  GateAttachment(const GateAttachment&) = delete;
  GateAttachment& operator=(const GateAttachment&) = delete;
  ~GateAttachment();

 private:
  SSL* connection_ = nullptr;
};

// Puts the gate on one connection (the stream's native handle), before its
// handshake, until the returned attachment goes. Without a gate the
// certificate check gives the trust store's verdict alone.
GateAttachment attach_gate(SSL* connection, std::shared_ptr<HandshakeGate> gate);

// The gate on a connection, if any.
std::shared_ptr<HandshakeGate> gate_of(const SSL* connection);

// True for the handshake error of a refused late verdict, whose message is
// "handshake abandoned".
bool is_handshake_abandoned(const boost::system::error_code& error) noexcept;

}  // namespace velunor::client::tls

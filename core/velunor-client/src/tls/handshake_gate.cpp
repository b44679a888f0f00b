#include "velunor/client/tls/handshake_gate.hpp"

#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "tls/gated_verification.hpp"

namespace velunor::client::tls {
namespace {

// The gate travels with the connection in the connection's own extra-data
// slot, as a heap-held shared pointer that the attachment takes off after
// the handshake (the slot also frees it with a connection freed first). Per
// connection rather than per thread, so that handshakes on one thread never
// see each other's gates.
using GateSlot = std::shared_ptr<HandshakeGate>;

void free_slot(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) { delete static_cast<GateSlot*>(ptr); }

int copy_slot(CRYPTO_EX_DATA*, const CRYPTO_EX_DATA*, void** from, int, long, void*) {
  if (*from != nullptr) *from = new GateSlot(*static_cast<GateSlot*>(*from));
  return 1;
}

int gate_index() {
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, copy_slot, free_slot);
  return index;
}

// A library and reason of our own in the TLS library's error queue, so that
// the failed handshake reports "handshake abandoned" as its message.
constexpr int abandoned_reason = 1;
ERR_STRING_DATA abandoned_strings[] = {
    {ERR_PACK(0, 0, abandoned_reason), "handshake abandoned"},
    {0, nullptr},
};

int abandoned_library() {
  static const int library = [] {
    const int lib = ERR_get_next_error_library();
    ERR_load_strings(lib, abandoned_strings);
    return lib;
  }();
  return library;
}

}  // namespace

std::shared_ptr<HandshakeGate> HandshakeGate::create(ExpiryTest expired) {
  return std::make_shared<HandshakeGate>(std::move(expired));
}

HandshakeGate::HandshakeGate(ExpiryTest expired) : expired_(std::move(expired)) {}

bool HandshakeGate::expired() const { return expired_ && expired_(); }

void HandshakeGate::abandon() noexcept { abandoned_.store(true); }

bool HandshakeGate::abandoned() const noexcept { return abandoned_.load(); }

bool HandshakeGate::refused() const noexcept { return refused_.load(); }

bool HandshakeGate::refuse_late_verdict() noexcept {
  if (!abandoned() && !expired()) return false;
  refused_.store(true);
  return true;
}

namespace {

void replace_gate(SSL* connection, std::shared_ptr<HandshakeGate> gate) {
  const int index = gate_index();
  delete static_cast<GateSlot*>(SSL_get_ex_data(connection, index));
  SSL_set_ex_data(connection, index, gate ? new GateSlot(std::move(gate)) : nullptr);
}

}  // namespace

GateAttachment& GateAttachment::operator=(GateAttachment&& other) noexcept {
  if (this != &other) {
    if (connection_ != nullptr) replace_gate(connection_, nullptr);
    connection_ = std::exchange(other.connection_, nullptr);
  }
  return *this;
}

GateAttachment::~GateAttachment() {
  if (connection_ != nullptr) replace_gate(connection_, nullptr);
}

GateAttachment attach_gate(SSL* connection, std::shared_ptr<HandshakeGate> gate) {
  replace_gate(connection, std::move(gate));
  return GateAttachment(connection);
}

std::shared_ptr<HandshakeGate> gate_of(const SSL* connection) {
  const auto* slot = static_cast<const GateSlot*>(SSL_get_ex_data(connection, gate_index()));
  return slot != nullptr ? *slot : nullptr;
}

bool is_handshake_abandoned(const boost::system::error_code& error) noexcept {
  if (error.category() != boost::asio::error::get_ssl_category()) return false;
  const auto code = static_cast<unsigned long>(static_cast<unsigned int>(error.value()));
  return ERR_GET_LIB(code) == abandoned_library() && ERR_GET_REASON(code) == abandoned_reason;
}

namespace gated_verification {

int verify(X509_STORE_CTX* store, void*) {
  const auto* connection =
      static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  // Held for the whole check, so the gate outlives it whatever the caller does.
  const auto gate = connection != nullptr ? gate_of(connection) : nullptr;
  // The trust store's check runs in process (no network), on the thread that
  // drives the handshake.
  const int verdict = X509_verify_cert(store);
  if (gate && gate->refuse_late_verdict()) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    // Ours is the first error in the queue, so the handshake reports it.
    ERR_clear_error();
    ERR_raise(abandoned_library(), abandoned_reason);
    return 0;
  }
  return verdict;
}

}  // namespace gated_verification
}  // namespace velunor::client::tls

#pragma once

#include <openssl/types.h>

namespace velunor::client::tls::gated_verification {

// The certificate check installed on every client configuration: the trust
// store's verification of the chain and host name, then the connection's
// handshake gate, if any, which refuses a verdict that came too late.
int verify(X509_STORE_CTX* store, void* unused);

}  // namespace velunor::client::tls::gated_verification

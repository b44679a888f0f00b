#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/ports/identifier_source.hpp"

namespace velunor::client::testing {

// The configuration of a client of the loopback server at `origin`
// ("ws://", "http://" or "https://127.0.0.1:<port>"), retrying without
// waits so that a test clock needs no driving for them.
config::ClientConfiguration loopback_configuration(const std::string& origin);

// A desktop live client toward a loopback server: a device enrolled over
// the in-memory key signer and secure store, a signed-in identity, a real
// request signer and WebSocket connector that trusts only `ca_pem`, which
// `wrap`, when given, puts behind a connector of the caller's on `runtime`.
using ConnectorWrap = std::function<std::shared_ptr<const live::WebSocketConnector>(
    std::shared_ptr<const live::WebSocketConnector>, async::RuntimeHandle)>;
std::expected<live::DictationClient, error::ClientError> loopback_dictation_client(
    config::ClientConfiguration configuration, const std::string& ca_pem,
    std::shared_ptr<const async::ClientClock> clock, async::RuntimeHandle runtime,
    std::shared_ptr<const ports::IdentifierSource> identifiers, const ConnectorWrap& wrap = {});

}  // namespace velunor::client::testing

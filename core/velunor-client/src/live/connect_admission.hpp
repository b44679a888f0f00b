#pragma once

#include <expected>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/endpoints/catalogue.hpp"

namespace velunor::client::live::detail {

// Whether the live-connect endpoint may be signed with this client's
// credentials: it must take a device proof, and with the keyboard key it
// must also accept the keyboard proof. ProtocolViolation otherwise, before
// anything is signed or sent.
std::expected<void, error::ClientError> connect_admitted(const protocol::endpoints::EndpointDescriptor& descriptor,
                                                         bool keyboard_credentials);

}  // namespace velunor::client::live::detail

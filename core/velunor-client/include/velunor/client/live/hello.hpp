#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "velunor/client/config/client_configuration.hpp"
#include "velunor/protocol/copy/copy_platform.hpp"
#include "velunor/protocol/generated/server_hello.hpp"
#include "velunor/protocol/generated/versions.hpp"
#include "velunor/protocol/json/value.hpp"

namespace velunor::client::live {

// The only protocol version this client speaks on the live channel.
inline constexpr std::int64_t kLiveProtocolVersion = 1;

// Why a hello could not be built or an answer could not be read; the opener
// turns every one into a protocol violation.
struct HelloError {
  std::string reason;
  friend bool operator==(const HelloError&, const HelloError&) = default;
};

// The canonical JSON bytes of the client's first message for the
// configuration's platform: the hello of the legacy contract on `macos`,
// the platform hello otherwise.
std::expected<std::string, HelloError> opening_hello(const config::ClientConfiguration& configuration,
                                                     const protocol::generated::AgentCapabilities& capabilities);

// The server's answer to the hello: its hello (a platform hello rebuilt as
// the legacy one) or its refusal.
using HelloAnswer = std::variant<protocol::generated::ServerHello, protocol::generated::HelloRejected>;
std::expected<HelloAnswer, HelloError> answered_hello(protocol::copy::CopyPlatform platform, const std::string& text);

// Whether every capability the server accepted was offered.
bool subset(const protocol::generated::AgentCapabilities& accepted,
            const protocol::generated::AgentCapabilities& offered);

// Whether an endpoint's "keyboardProof" member admits the keyboard key: only
// the JSON string "accepted" does.
bool accepts_keyboard_proof(const protocol::json::JsonValue* keyboard_proof);

}  // namespace velunor::client::live

#include "velunor/client/live/hello.hpp"

#include <utility>

#include "velunor/protocol/generated/client_hello.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/generated/platform_handshake.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::live {

namespace generated = protocol::generated;
namespace schema = protocol::runtime::schema;
using protocol::copy::CopyPlatform;

namespace {

HelloError refused(const char* what, const protocol::runtime::DecodeError& error) {
  return HelloError{std::string(what) + ": " + error.display()};
}

generated::Platform wire_platform(CopyPlatform platform) {
  switch (platform) {
    case CopyPlatform::macos:
      return generated::Platform::macos;
    case CopyPlatform::windows:
      return generated::Platform::windows;
    case CopyPlatform::ios:
      return generated::Platform::ios;
  }
  return generated::Platform::ios;
}

std::expected<std::string, HelloError> platform_hello(const config::ClientConfiguration& configuration,
                                                      const generated::ProtocolVersion& version,
                                                      const generated::AgentCapabilities& offered) {
  auto capabilities = generated::PlatformClientHelloCapabilities::make(
      offered.audio_streaming(), offered.focused_element(), offered.read_selection(), offered.read_surrounding_text(),
      offered.insert_text(), offered.synthetic_keys(), offered.clipboard(), {});
  if (!capabilities) return std::unexpected(refused("capabilities refused", capabilities.error()));
  auto hello = generated::PlatformClientHello::make(
      version, configuration.agent_version, wire_platform(configuration.platform), std::move(*capabilities), {});
  if (!hello) return std::unexpected(refused("platform hello refused", hello.error()));
  return schema::canonical_bytes(*hello);
}

}  // namespace

std::expected<std::string, HelloError> opening_hello(const config::ClientConfiguration& configuration,
                                                     const generated::AgentCapabilities& capabilities) {
  auto version = generated::ProtocolVersion::make(kLiveProtocolVersion);
  if (!version) return std::unexpected(refused("protocol version refused", version.error()));
  if (configuration.platform != CopyPlatform::macos) return platform_hello(configuration, *version, capabilities);
  auto hello = generated::ClientHello::make(*version, configuration.agent_version, capabilities);
  if (!hello) return std::unexpected(refused("hello refused", hello.error()));
  return schema::canonical_bytes(*hello);
}

std::expected<HelloAnswer, HelloError> answered_hello(CopyPlatform platform, const std::string& text) {
  if (platform == CopyPlatform::macos) {
    auto answer = schema::decode_canonical<generated::ServerHandshake>(text);
    if (!answer) return std::unexpected(refused("handshake undecodable", answer.error()));
    return std::visit([](const auto& value) { return HelloAnswer(value); }, answer->value());
  }
  auto answer = schema::decode_canonical<generated::PlatformServerHandshake>(text);
  if (!answer) return std::unexpected(refused("platform handshake undecodable", answer.error()));
  if (const auto* rejected = std::get_if<generated::HelloRejected>(&answer->value())) return HelloAnswer(*rejected);
  // The platform contract's hello carries the same facts as the legacy one;
  // everything after the handshake works with the legacy form.
  const auto& hello = std::get<generated::PlatformServerHello>(answer->value());
  auto rebuilt = generated::ServerHello::make(hello.protocol_version(), hello.server_version(),
                                              hello.minimum_agent_version(), hello.accepted_capabilities());
  if (!rebuilt) return std::unexpected(refused("platform hello not rebuilt", rebuilt.error()));
  return HelloAnswer(std::move(*rebuilt));
}

bool subset(const generated::AgentCapabilities& accepted, const generated::AgentCapabilities& offered) {
  const auto implies = [](bool a, bool b) { return !a || b; };
  return implies(accepted.audio_streaming(), offered.audio_streaming()) &&
         implies(accepted.focused_element(), offered.focused_element()) &&
         implies(accepted.read_selection(), offered.read_selection()) &&
         implies(accepted.read_surrounding_text(), offered.read_surrounding_text()) &&
         implies(accepted.insert_text(), offered.insert_text()) &&
         implies(accepted.synthetic_keys(), offered.synthetic_keys()) &&
         implies(accepted.clipboard(), offered.clipboard());
}

bool accepts_keyboard_proof(const protocol::json::JsonValue* keyboard_proof) {
  if (keyboard_proof == nullptr) return false;
  const auto* units = keyboard_proof->if_string();
  return units != nullptr && *units == u"accepted";
}

}  // namespace velunor::client::live

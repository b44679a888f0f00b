#include "velunor/client/error/client_error.hpp"

#include <array>
#include <string_view>
#include <type_traits>

namespace velunor::client::error {

namespace {

namespace generated = protocol::generated;
namespace errors = protocol::errors;

// In the order of the session failure union.
constexpr std::array<std::string_view, 14> kSessionFailureNames{
    "InvalidProtocolMessage", "InvalidAudio",     "IncompatibleClient", "AuthenticationFailed", "AuthorizationFailed",
    "StaleContext",           "ProviderFailed",   "PayloadTooLarge",    "ContextTooLarge",      "DictationTooLong",
    "SessionLimitExceeded",   "ServerOverloaded", "SessionCancelled",   "OutcomeUnknown",
};
static_assert(kSessionFailureNames.size() == std::variant_size_v<generated::SessionFailure::Value>);

std::string_view incompatible_reason(const generated::HelloRejected& refusal) {
  using Reason = generated::IncompatibleClientReason;
  return refusal.error().reason().value() == Reason::agentVersionTooOld ? "agentVersionTooOld"
                                                                        : "unsupportedProtocolVersion";
}

std::string_view yes_no(bool value) noexcept { return value ? "true" : "false"; }

}  // namespace

bool marked_retryable(errors::ApiErrorCode code) noexcept {
  using enum errors::ApiErrorCode;
  switch (code) {
    case RateLimited:
    case ServiceUnavailable:
    case SessionLimitExceeded:
    case ServerOverloaded:
      return true;
    default:
      return false;
  }
}

std::string ClientError::display() const {
  std::string text = "velunor: ";
  std::visit(
      [&text](const auto& c) {
        using Case = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Case, Api>) {
          const auto code = errors::code(c.body);
          text += "api ";
          text += errors::name(code);
          text += " status=" + std::to_string(errors::status(code));
          text += " retryable=";
          text += yes_no(marked_retryable(code));
        } else if constexpr (std::is_same_v<Case, UpgradeRefused>) {
          text += "upgrade refused status=" + std::to_string(c.status) + " retryable=";
          text += yes_no(c.retryable);
        } else if constexpr (std::is_same_v<Case, Incompatible>) {
          text += "incompatible ";
          text += incompatible_reason(c.refusal);
        } else if constexpr (std::is_same_v<Case, Session>) {
          text += "session ";
          text += kSessionFailureNames[c.failure.value().index()];
        } else if constexpr (std::is_same_v<Case, Disconnected>) {
          text += "disconnected code=";
          text += c.code ? std::to_string(*c.code) : std::string("none");
          text += " frame=";
          text += c.frame ? close_frames::wire_name(*c.frame) : std::string_view("unknown");
        } else if constexpr (std::is_same_v<Case, OutcomeUnknown>) {
          text += "outcome unknown";
        } else if constexpr (std::is_same_v<Case, Indeterminate>) {
          text += "indeterminate ";
          text += operations::wire_name(c.operation);
        } else if constexpr (std::is_same_v<Case, Transport>) {
          text += "transport ";
          text += name(c.failure);
        } else if constexpr (std::is_same_v<Case, Cancelled>) {
          text += "cancelled";
        } else if constexpr (std::is_same_v<Case, ProtocolViolation>) {
          text += "protocol violation";
        } else if constexpr (std::is_same_v<Case, Local>) {
          text += "local ";
          text += name(c.failure);
        } else {
          static_assert(std::is_same_v<Case, Identity>);
          text += "identity ";
          text += name(c.failure);
        }
      },
      value_);
  return text;
}

}  // namespace velunor::client::error

#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/generated/client_requests.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/templates.hpp"
#include "velunor/protocol/generated/text_context.hpp"
#include "velunor/protocol/live/session_target.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_preferences.hpp"

// The first client event of a live session: what the dictation is about.
// A desktop field takes the legacy form, a keyboard-extension field the
// selected (platform) form. Every failure is the DecodeError of a
// validating constructor; a context or release made for another target
// only empties the texts.
namespace velunor::session::target {

// Whether the application policy allows all of the operations for a policy
// key.
using PolicyCheck = std::function<bool(std::string_view policy_key,
                                       std::span<const protocol::generated::ApplicationPolicyOperation> operations)>;

struct OpeningEvent {
  std::variant<protocol::generated::SessionStarted, protocol::generated::PlatformSessionStarted> value;

  const protocol::generated::SessionStarted* legacy() const noexcept {
    return std::get_if<protocol::generated::SessionStarted>(&value);
  }
  const protocol::generated::PlatformSessionStarted* selected() const noexcept {
    return std::get_if<protocol::generated::PlatformSessionStarted>(&value);
  }

  friend bool operator==(const OpeningEvent&, const OpeningEvent&) = default;
};

// What the opening needs besides the target: `clipboard` is set when the
// server accepted the clipboard capability.
struct OpeningInputs {
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  const CapturedContext& context;
  const ContextRelease& release;
  bool clipboard = false;
  const PolicyCheck& policy;
  protocol::generated::FieldState field = protocol::generated::FieldState::unknown;
  const std::optional<protocol::generated::TemplateDraft>& template_preview;
};

// The event in the form the target calls for.
std::expected<OpeningEvent, protocol::runtime::DecodeError> opening(const ClearedTarget& target,
                                                                    const OpeningInputs& inputs);
std::expected<protocol::generated::SessionStarted, protocol::runtime::DecodeError> legacy_opening(
    const ClearedTarget& target, const OpeningInputs& inputs);
std::expected<protocol::generated::PlatformSessionStarted, protocol::runtime::DecodeError> selected_opening(
    const ClearedTarget& target, const OpeningInputs& inputs);

// The target as the opening describes it: its application, what may be done
// in it as far as the route, the clipboard and the policy allow, and a
// secure state that is always `unknown`.
std::expected<protocol::live::SessionTarget, protocol::runtime::DecodeError> wire(const ClearedTarget& target,
                                                                                  bool clipboard,
                                                                                  const PolicyCheck& policy);

// The texts and selection range sent: empty texts without the release's
// `includeText`, no range for an unanchored context.
std::expected<protocol::generated::TextContext, protocol::runtime::DecodeError> text_context(
    const ClearedTarget& target, const CapturedContext& context, protocol::generated::RequestedOperation operation,
    const ContextRelease& release);

}  // namespace velunor::session::target

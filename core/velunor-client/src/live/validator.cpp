#include "velunor/client/live/validator.hpp"

#include <type_traits>
#include <utility>
#include <variant>

namespace velunor::client::live {

namespace generated = protocol::generated;
using error::ClientError;

namespace {

const generated::SessionId& anchor_session(const generated::DictationAction& action) {
  return std::visit([](const auto& kind) -> const generated::SessionId& { return kind.session_id(); }, action.value());
}

const generated::ActionId& action_id_of(const generated::DictationAction& action) {
  return std::visit([](const auto& kind) -> const generated::ActionId& { return kind.action_id(); }, action.value());
}

}  // namespace

SessionEventValidator::SessionEventValidator(generated::SessionId session_id) : session_id_(std::move(session_id)) {}

std::expected<bool, ClientError> SessionEventValidator::admit(const generated::ServerEvent& event) {
  const auto refused = std::unexpected(ClientError::protocol_violation());
  if (terminated_) return refused;
  if (event.protocol_version().value() != 1) return refused;
  if (event.session_id() != session_id_) return refused;
  const auto& sequence = event.sequence();
  if (!sequence || *sequence < 0 || static_cast<std::uint64_t>(*sequence) != next_sequence_) return refused;
  if (seen_.size() >= kMaxAdmittedEvents) return refused;
  std::string event_id = event.event_id().text();
  if (seen_.contains(event_id)) return refused;
  if (!allows(event.payload())) return refused;

  const bool terminal = record(event.payload());
  ++next_sequence_;
  seen_.insert(std::move(event_id));
  if (terminal) terminated_ = true;
  return terminal;
}

bool SessionEventValidator::allows(const generated::ServerPayload& payload) const {
  const bool open = accepted_ && !action_rejected_;
  return std::visit(
      [&](const auto& body) {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<Body, generated::SessionAccepted>) {
          return !accepted_ && next_sequence_ == 0;
        } else if constexpr (std::is_same_v<Body, generated::TranscriptPartial> ||
                             std::is_same_v<Body, generated::TranscriptFinal>) {
          return open && !transcript_final_;
        } else if constexpr (std::is_same_v<Body, generated::ActionPlanned>) {
          return open && !planned_action_ && anchor_session(body.action()) == session_id_;
        } else if constexpr (std::is_same_v<Body, generated::ActionRejected>) {
          return open && !planned_action_;
        } else if constexpr (std::is_same_v<Body, generated::SessionCompleted>) {
          if (!accepted_) return false;
          if (body.action_id() != planned_action_) return false;
          const bool rejected = body.outcome() == generated::SessionOutcome(generated::SessionOutcome::Rejected);
          return rejected == !body.action_id().has_value();
        } else {
          static_assert(std::is_same_v<Body, generated::SessionError>);
          return true;
        }
      },
      payload.value());
}

bool SessionEventValidator::record(const generated::ServerPayload& payload) {
  return std::visit(
      [&](const auto& body) {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<Body, generated::SessionAccepted>) {
          accepted_ = true;
        } else if constexpr (std::is_same_v<Body, generated::TranscriptFinal>) {
          transcript_final_ = true;
        } else if constexpr (std::is_same_v<Body, generated::ActionPlanned>) {
          planned_action_ = action_id_of(body.action());
        } else if constexpr (std::is_same_v<Body, generated::ActionRejected>) {
          action_rejected_ = true;
        } else if constexpr (std::is_same_v<Body, generated::SessionCompleted> ||
                             std::is_same_v<Body, generated::SessionError>) {
          return true;
        }
        return false;
      },
      payload.value());
}

}  // namespace velunor::client::live

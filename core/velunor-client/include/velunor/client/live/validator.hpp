#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/live_envelopes.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"

namespace velunor::client::live {

// Most server event ids one session admits; a server that sends more is
// broken or hostile.
inline constexpr std::size_t kMaxAdmittedEvents = 100000;

// The order and identity rules of one session's server events: numbered
// 0, 1, 2, ... without gaps, each event id once, all of this session and
// protocol version 1, opened by an acceptance, at most one final transcript,
// one planned or rejected action, and ended by a completion or an error.
class SessionEventValidator {
 public:
  explicit SessionEventValidator(protocol::generated::SessionId session_id);

  // Checks the event against the rules and, when it passes, records it:
  // true for an event that ends the session. ProtocolViolation otherwise,
  // and nothing is recorded.
  std::expected<bool, error::ClientError> admit(const protocol::generated::ServerEvent& event);

  const protocol::generated::SessionId& session_id() const noexcept { return session_id_; }
  const std::optional<protocol::generated::ActionId>& planned_action() const noexcept { return planned_action_; }
  std::uint64_t next_sequence() const noexcept { return next_sequence_; }
  bool accepted() const noexcept { return accepted_; }
  bool transcript_final() const noexcept { return transcript_final_; }
  bool action_rejected() const noexcept { return action_rejected_; }
  bool terminated() const noexcept { return terminated_; }

 private:
  // Whether the payload may come now; sets nothing.
  bool allows(const protocol::generated::ServerPayload& payload) const;
  // Records the payload's effect; true when it ends the session.
  bool record(const protocol::generated::ServerPayload& payload);

  protocol::generated::SessionId session_id_;
  std::optional<protocol::generated::ActionId> planned_action_;
  std::set<std::string> seen_;
  std::uint64_t next_sequence_ = 0;
  bool accepted_ = false;
  bool transcript_final_ = false;
  bool action_rejected_ = false;
  bool terminated_ = false;
};

}  // namespace velunor::client::live

#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/error_access.hpp"
#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/session/attempt/phase.hpp"

// How the inputs of an attempt that end it are mapped to its end: the
// terminal, what becomes of the live session and why the audio stops.
namespace velunor::session {

// What the end does to the attempt's live session: ask it to cancel, abort
// it with its reader now, or leave it to the server that ended it.
enum class LiveDisposal : std::uint8_t { Cancel, Abort, Leave };

struct Ending {
  DictationTerminal terminal;
  LiveDisposal live = LiveDisposal::Abort;
  audio::uplink::UplinkCancel uplink = audio::uplink::UplinkCancel::Disconnected;

  friend bool operator==(const Ending&, const Ending&) = default;
};

std::ostream& operator<<(std::ostream& out, LiveDisposal live);
std::ostream& operator<<(std::ostream& out, const Ending& ending);

// The worst account trouble met, only ever raised: 0 none, 1 signed out,
// 2 device not recognised, 3 account deletion pending, 4 not enrolled.
using AccountProblem = std::uint8_t;

// The account trouble a client error tells of, classified by its reason
// whatever carries it: a refused request or the live session's
// authorization failure. A revoked device signs the user out.
AccountProblem account_problem(const client::error::ClientError& error) noexcept;

namespace events {

// The failure a live session's failure becomes; `reason` is the reason of an
// authorization failure.
DictationFailure mapped(protocol::generated::SessionFailureCode code,
                        std::optional<protocol::generated::AuthorizationFailedReason> reason);
DictationFailure mapped(const protocol::generated::SessionFailure& failure);

}  // namespace events

namespace steps {

// What follows a failed opening: the account is checked first after a
// refused upgrade with status 401 or 403.
struct AccountCheck {
  std::uint16_t status = 0;
  friend bool operator==(const AccountCheck&, const AccountCheck&) = default;
};
std::variant<Ending, AccountCheck> opening_failed(const client::error::ClientError& error);

// The end after the account check that followed a refused upgrade; `error`
// is none when the check succeeded.
Ending account_read(std::uint16_t status, const std::optional<client::error::ClientError>& error);

Ending start_failed(const client::error::ClientError& error);

// The end when the event stream failed; an outcome left unknown counts as
// such only once the write was claimed.
Ending events_failed(const client::error::ClientError& error, bool lease_claimed);

// The stream of server events ended without the session's end.
Ending events_ended();
Ending session_completed(protocol::generated::SessionOutcome outcome);
// The server sent an error event.
Ending server_error();

// What the end of the attempt's audio does: nothing, the writing stage as
// at a release (the duration limit reached while the key is held), or the
// end of the attempt, with the capture's overflow noted as stall cause 2.
struct UplinkOutcome {
  std::optional<Ending> ending;
  bool writing = false;
  bool overflowed = false;
  friend bool operator==(const UplinkOutcome&, const UplinkOutcome&) = default;
};
UplinkOutcome uplink_ended(const audio::uplink::AudioUplinkEnd& end, bool key_held);

}  // namespace steps

}  // namespace velunor::session

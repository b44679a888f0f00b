#pragma once

#include <string_view>

#include "velunor/ffi/testing/value_cases/byte_layout.hpp"

// The client error's cases.
namespace velunor::ffi::value_cases::client_error {

inline constexpr std::string_view action_id = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A validation failure of the rule "required".
inline const Bytes api_required = bytes({{0, 0, 0, 1, 0, 0, 0, 8, 1}, text("required")});
inline const Bytes upgrade_refused_426{0, 0, 0, 2, 0x01, 0xAA, 0};
// The agent too old for the protocol versions 2 and 3, at least "2.0.0".
inline const Bytes incompatible_too_old = bytes(
    {{0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 3}, {1}, text("2.0.0")});
// The session's outcome unknown after a disconnection, without a session id.
inline const Bytes session_outcome_unknown = bytes({{0, 0, 0, 4, 0, 0, 0, 14, 1}, text("disconnected"), {0}});
// Neither code nor frame: two absent tags.
inline const Bytes disconnected_bare{0, 0, 0, 5, 0, 0};
inline const Bytes disconnected_session_ended = bytes({{0, 0, 0, 5, 1, 0x03, 0xE8, 1}, text("sessionEnded")});
inline const Bytes outcome_unknown = bytes({{0, 0, 0, 6}, text(action_id)});
inline const Bytes indeterminate_list_devices = bytes({{0, 0, 0, 7}, text("listDevices")});
inline const Bytes transport_timeout = bytes({{0, 0, 0, 8}, text("timeout")});
// The two cases without payload stand between Transport and Local.
inline const Bytes cancelled{0, 0, 0, 9};
inline const Bytes protocol_violation{0, 0, 0, 10};
inline const Bytes local_device_key_locked = bytes({{0, 0, 0, 11}, text("deviceKeyLocked")});
inline const Bytes identity_hosted_sign_in{0, 0, 0, 12, 0, 0, 0, 10};

}  // namespace velunor::ffi::value_cases::client_error

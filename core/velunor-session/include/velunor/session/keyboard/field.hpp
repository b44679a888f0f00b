#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velunor/client/error/client_error.hpp"
#include "velunor/session/target/facts.hpp"

// What the phone keyboard extension reads from the host field, as the codes
// a keyboard dictation sends, and the marker that ties a stored sign-in to
// one sign-in of the app.
namespace velunor::session::keyboard {

// The field's keyboard type and return key by their names, compared byte for
// byte, case-sensitively and untrimmed; a name that is none of the known
// ones is `other`. The two names are mapped independently.
target::KeyboardContext field(std::string_view keyboard_type, std::string_view return_key_kind);

// A fresh marker: a lowercase version 4 UUID made from the system's random
// bytes, or the Local failure when the system gives none.
std::expected<std::string, client::error::ClientError> new_marker();

}  // namespace velunor::session::keyboard

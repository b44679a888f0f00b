#pragma once

#include <optional>

#include "velunor/client/error/client_error.hpp"
#include "velunor/session/keyboard/values.hpp"

namespace velunor::session::keyboard {

// What the extension shows for a failure of the live dictation: a refusal
// for a key or account the server will not take, busy for another running
// session, offline for a lost channel, server for the rest; none for a
// cancelled call.
std::optional<KeyboardDictationEvent> of_failure(const client::error::ClientError& error);

}  // namespace velunor::session::keyboard

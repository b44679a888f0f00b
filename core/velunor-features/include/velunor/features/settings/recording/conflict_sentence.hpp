#pragma once

#include <optional>
#include <string>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"

namespace velunor::features::settings::recording {

// The sentence that says what the system already uses a refused key for.
// Every sentence names the conflict alone; the key is taken so that callers
// pass what the refusal holds.
std::string conflict_sentence(context::HoldKey key, generated::KeyConflict conflict);

// Where no key the person presses can be recorded, the sentence that says so
// and what they can do instead; none where a recording hears keys.
std::optional<std::string> unrecorded_sentence();

}  // namespace velunor::features::settings::recording

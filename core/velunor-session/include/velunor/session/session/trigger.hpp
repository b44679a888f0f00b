#pragma once

#include <cstdint>

// What the hold key reports: the intent of a hold and the state of its
// registration.
namespace velunor::session {

// What a hold asks for.
enum class HoldIntent : std::uint8_t { dictate, replaceSelection };

// The state of the hold key's registration as the shell reports it.
enum class TriggerStatus : std::uint8_t { registered, signedOut, unavailable };

}  // namespace velunor::session

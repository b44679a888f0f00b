#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "velunor/ffi/byte_reader.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/session/generated/keyboard_values.hpp"

// The phone keyboard extension's rules, answered by the core so the
// extension never repeats them.
namespace velunor::ffi::keyboard {

// The text to insert now into a field that opened with one keyboard and
// return key and now has another; none when one is single-line and the
// other is not.
std::optional<std::string> keyboard_insertion(const std::string& text,
                                              const session::generated::KeyboardFieldTypes& opened,
                                              const session::generated::KeyboardFieldTypes& now);

// The keyboard's user-facing texts.
generated::KeyboardDictationCopy keyboard_dictation_copy();

// Whether a stored sign-in still holds: an unread one always does, a signed-in
// one only for the very same marker, byte for byte.
bool keyboard_sign_in_keeps(const session::generated::KeyboardSignIn& sign_in,
                            const std::optional<std::string>& marker);

// A fresh sign-in marker; none when the system gives no random bytes.
std::optional<std::string> keyboard_sign_in_marker();

// What the extension shows for a failed key registration: 1 no client, 2 the
// key, 3 the server refused the device's proof, 4 the network, 5 anything
// else. Never 0.
std::uint8_t keyboard_key_failure_code(const session::generated::KeyboardKeyRegistrationError& failure);

// A key registration failure that the shell hands back to ask for its code.
// The core hands out server and session errors that no reader takes back
// in; of those only what the code tells apart is kept.
struct ReturnedKeyFailure {
  struct Server {
    bool device_proof_rejected = false;
  };
  std::variant<session::generated::KeyboardKeyRegistrationError, Server> value;
};
std::uint8_t keyboard_key_failure_code(const ReturnedKeyFailure& failure);
// Reads a returned failure as the error's own reader does, except that a
// client error's server and session cases are read through their mirrors.
std::optional<ReturnedKeyFailure> read_returned_key_failure(ByteReader& in);

}  // namespace velunor::ffi::keyboard

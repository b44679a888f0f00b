#pragma once

#include <expected>

#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

// The preferences responses of both contracts turned into the one stored
// `Preferences` value, and the request that carries a preference intent.
namespace velunor::protocol::views::preferences {

// The legacy response as stored: each entry's bundle id becomes a legacy
// macOS application, paired with the entry's style and context flag in
// order; the whole is validated again as `Preferences`. The first failure is
// returned.
std::expected<generated::Preferences, runtime::DecodeError> stored(const generated::PreferencesResponse& response);

// The platform response as stored: each entry's application converted into
// the legacy identity (a macOS one loses its additional members). The stored
// value must pass the `Preferences` rules again, on the legacy identities.
std::expected<generated::Preferences, runtime::DecodeError> stored(
    const generated::PlatformPreferencesResponse& response);

// The body that applies one intent against the revision it was made from,
// with no additional members: the form every caller sends.
std::expected<generated::PlatformPreferenceIntentRequest, runtime::DecodeError> from_intent(
    generated::PreferenceRevision revision, generated::PlatformPreferenceIntent command);

}  // namespace velunor::protocol::views::preferences

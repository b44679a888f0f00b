#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/protocol/generated/preference_updates.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::client::preferences {

// A change of the user's server-held preferences: the revision it was made
// against and the fields to change; an absent field is left out of the body.
struct PreferencesPatch {
  std::int64_t revision = 0;
  std::optional<protocol::generated::Locale> locale;
  std::optional<protocol::generated::WritingStyle> writing_style;
  std::optional<protocol::generated::AppStyle> default_style;
  std::optional<bool> context_enabled;
  std::optional<std::vector<protocol::generated::AppPreference>> apps;
  std::optional<protocol::generated::Profession> profession;
  std::optional<bool> profession_word_list;

  // The legacy request, which carries macOS bundle ids only: any other
  // application fails. Every refusal is Local(invalidInput), and the first
  // entry that fails ends the conversion.
  std::expected<protocol::generated::UpdatePreferencesRequest, error::ClientError> legacy() const;
  // The platform-contract request, for every kind of application, with no
  // additional members. Every refusal is Local(invalidInput).
  std::expected<protocol::generated::PlatformUpdatePreferencesRequest, error::ClientError> platform() const;

  friend bool operator==(const PreferencesPatch&, const PreferencesPatch&) = default;
};

}  // namespace velunor::client::preferences

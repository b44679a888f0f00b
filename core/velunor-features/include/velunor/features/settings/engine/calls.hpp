#pragma once

#include <cstdint>
#include <ostream>
#include <variant>

#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"

namespace velunor::features::settings::engine {

// A read of the account's preferences; with `rediscover`, the server's
// support is discovered afresh first.
struct PreferencesRead {
  bool rediscover = false;
  friend bool operator==(const PreferencesRead&, const PreferencesRead&) = default;
};

// What the account engine asks the server for: a read, a patch, or one
// preference intent with the revision it was made against.
using AccountRequest = std::variant<PreferencesRead, client::preferences::PreferencesPatch,
                                    protocol::generated::PlatformPreferenceIntentRequest>;
// What the locale engine asks the server for.
using LocaleRequest = std::variant<PreferencesRead, client::preferences::PreferencesPatch>;

// A server call of the account engine, numbered so that a late answer is
// told from the current one.
struct AccountCall {
  AccountRequest request;
  std::uint64_t generation = 0;
  friend bool operator==(const AccountCall&, const AccountCall&) = default;
};

struct LocaleCall {
  LocaleRequest request;
  std::uint64_t generation = 0;
  friend bool operator==(const LocaleCall&, const LocaleCall&) = default;
};

std::ostream& operator<<(std::ostream& out, const AccountCall& call);
std::ostream& operator<<(std::ostream& out, const LocaleCall& call);

}  // namespace velunor::features::settings::engine

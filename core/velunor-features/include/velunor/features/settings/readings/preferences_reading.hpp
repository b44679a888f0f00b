#pragma once

#include <ostream>

#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::features::settings::readings {

// What one read of the account gives the settings screen: the stored
// preferences and what the server lets this client do with them.
struct PreferencesReading {
  protocol::generated::Preferences preferences;
  // Preference intents may be sent: only a snapshot of the platform contract
  // that allows management can say so.
  bool intents = false;
  // Preference management is not read-only.
  bool writable = false;
  // Writing-tone presets are offered; never without intents.
  bool tones = false;

  static PreferencesReading of(const client::snapshots::PolicySnapshot& snapshot);

  friend bool operator==(const PreferencesReading&, const PreferencesReading&) = default;
  friend std::ostream& operator<<(std::ostream& out, const PreferencesReading& reading) {
    return out << "PreferencesReading { preferences: " << reading.preferences << ", intents: " << reading.intents
               << ", writable: " << reading.writable << ", tones: " << reading.tones << " }";
  }
};

}  // namespace velunor::features::settings::readings

#include "velunor/features/settings/readings/preferences_reading.hpp"

namespace velunor::features::settings::readings {

PreferencesReading PreferencesReading::of(const client::snapshots::PolicySnapshot& snapshot) {
  const auto& bootstrap = snapshot.bootstrap();
  const auto& capabilities = snapshot.capabilities();
  const bool managed = bootstrap.platform_answer() != nullptr && !bootstrap.management_read_only();
  const bool intents = managed && capabilities && capabilities->preference_intents();
  return PreferencesReading{
      .preferences = bootstrap.preferences(),
      .intents = intents,
      .writable = !bootstrap.management_read_only(),
      .tones = intents && capabilities->writing_tone_presets(),
  };
}

}  // namespace velunor::features::settings::readings

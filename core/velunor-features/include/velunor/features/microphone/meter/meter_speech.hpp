#pragma once

#include "velunor/features/generated/settings_ports.hpp"

namespace velunor::features::microphone::meter {

// How the level bar reads aloud: "Level" and a word for how loud the level
// is. A level that is no number reads "Loud".
generated::MeterSpeech meter_speech(float level);

}  // namespace velunor::features::microphone::meter

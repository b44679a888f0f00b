#include "velunor/features/microphone/meter/meter_speech.hpp"

namespace velunor::features::microphone::meter {

generated::MeterSpeech meter_speech(float level) {
  // The thresholds are the floats nearest to the decimals, so 0.05F itself is
  // already "Quiet"; NaN fails every comparison and falls through to "Loud".
  const char* value = "Loud";
  if (level < 0.05F) {
    value = "Nothing heard";
  } else if (level < 0.35F) {
    value = "Quiet";
  } else if (level < 0.7F) {
    value = "About halfway";
  }
  return {"Level", value};
}

}  // namespace velunor::features::microphone::meter

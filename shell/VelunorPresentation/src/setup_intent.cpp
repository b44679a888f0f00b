#include "VelunorPresentation/setup_intent.hpp"

namespace VelunorCore {

bool isCancel(const MicrophoneInputsIntent&) { return false; }

bool isCancel(const ProblemReportIntent& intent) {
  return std::holds_alternative<ProblemReportIntent::cancel>(intent.value) ||
         std::holds_alternative<ProblemReportIntent::back>(intent.value);
}

bool isCancel(const SettingsIntent&) { return false; }

bool isCancel(KeyRecordingIntent intent) { return intent == KeyRecordingIntent::cancel; }

}  // namespace VelunorCore

#include "VelunorPresentation/setup_intent.hpp"

#include <variant>

namespace VelunorCore {

bool isCancel(const MicrophoneInputsIntent&) { return false; }

bool isCancel(const ProblemReportIntent& intent) {
  return std::holds_alternative<ProblemReportIntent::cancel>(intent.value) ||
         std::holds_alternative<ProblemReportIntent::back>(intent.value);
}

bool isCancel(const SettingsIntent&) { return false; }

bool isCancel(KeyRecordingIntent intent) { return intent == KeyRecordingIntent::cancel; }

bool isCancel(HomeIntent) { return false; }

bool isCancel(AccountIntent) { return false; }

// "Not now" dismisses the offer to move the application, so Escape answers it.
bool isCancel(MoveWindowIntent intent) { return intent == MoveWindowIntent::notNow; }

bool isCancel(const DictionaryIntent& intent) {
  return std::holds_alternative<DictionaryIntent::cancel>(intent.value) ||
         std::holds_alternative<DictionaryIntent::keep>(intent.value);
}

bool isCancel(const SnippetsIntent& intent) {
  return std::holds_alternative<SnippetsIntent::cancel>(intent.value) ||
         std::holds_alternative<SnippetsIntent::keep>(intent.value) ||
         std::holds_alternative<SnippetsIntent::keepEditing>(intent.value);
}

// Only "Not now" puts the update off; quitting or retrying is a choice.
bool isCancel(UpdateWindowIntent intent) { return intent == UpdateWindowIntent::notNow; }

bool isCancel(const TemplatesIntent& intent) {
  return std::holds_alternative<TemplatesIntent::cancelDelete>(intent.value);
}

}  // namespace VelunorCore

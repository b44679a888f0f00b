#pragma once

#include <concepts>

#include "VelunorCore/generated/home_and_account.hpp"
#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorCore/generated/settings_ports.hpp"
#include "VelunorCore/generated/settings_screen.hpp"

// Whether an intent is its screen's cancel action, which a quiet control
// carrying it answers with the Escape key. Each intent type the kit draws
// has an overload beside its type, where argument lookup finds it.
namespace VelunorCore {
bool isCancel(const MicrophoneInputsIntent& intent);
bool isCancel(const ProblemReportIntent& intent);
bool isCancel(const SettingsIntent& intent);
bool isCancel(KeyRecordingIntent intent);
bool isCancel(HomeIntent intent);
bool isCancel(AccountIntent intent);
bool isCancel(MoveWindowIntent intent);
// A library pane's question is backed out of by cancel and keep, and the
// snippet editor's discard question by keep editing too.
bool isCancel(const DictionaryIntent& intent);
bool isCancel(const SnippetsIntent& intent);
bool isCancel(UpdateWindowIntent intent);
// The templates screen's question is backed out of only by cancelling the
// delete; going back leaves a page, which is not answering a question.
bool isCancel(const TemplatesIntent& intent);
}  // namespace VelunorCore

namespace VelunorPresentation {

// A screen's intent type as the shared controls carry it: compared for
// equality, and telling whether it cancels.
template <typename Intent>
concept SetupIntent = std::equality_comparable<Intent> && requires(const Intent& intent) {
  { isCancel(intent) } -> std::same_as<bool>;
};

}  // namespace VelunorPresentation

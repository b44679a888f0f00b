#include "velunor/features/preferences/stored_keys.hpp"

#include <array>
#include <cstddef>

namespace velunor::features::preferences {
namespace {

struct FlagRow {
  FlagColumn mac;
  FlagColumn iphone;
};

constexpr std::optional<std::string_view> none = std::nullopt;

// In the flags' case order.
constexpr std::array<FlagRow, flag_count> flag_rows{{
    // clipboardConsent
    {{"velunor.v1.clipboardFallbackConsent", true, false, false}, {"clipboardConsent", false, false, false}},
    // preferClipboard
    {{"velunor.v1.preferClipboardInsertion", true, false, false}, {none, false, false, false}},
    // privacySeen
    {{"velunor.setup.v1.privacySeen", false, false, false}, {"privacySeen", false, false, false}},
    // setupCompleted
    {{"velunor.setup.v1.completed", false, false, false}, {"setupCompleted", false, false, false}},
    // microphoneFallback
    {{"velunor.v1.microphoneFallback", true, true, false}, {none, true, true, false}},
    // barShowsWords
    {{"velunor.v1.barShowsWords", true, true, false}, {"showsWords", true, true, false}},
    // barHidesWhenIdle
    {{"velunor.v1.barHidesWhenIdle", false, false, false}, {none, false, false, false}},
    // sounds
    {{"velunor.v1.dictationSounds", false, false, false}, {"sounds", false, false, false}},
    // reliabilityDiagnostics
    {{"velunor.v1.reliabilityDiagnostics", true, true, false}, {"reliabilityDiagnostics", false, false, true}},
    // keyboardStepPassed
    {{none, false, false, false}, {"keyboardStepPassed", false, false, false}},
    // keyboardTrip
    {{none, false, false, false}, {"keyboardTrip", false, false, false}},
}};

constexpr OtherKeys mac_keys{
    .hold_key_list = "velunor.v1.holdToTalkKeys",
    .single_hold_key = "velunor.v1.holdToTalkKey",
    .bar_position = "velunor.v1.barPosition",
    .microphone_input = "velunor.v1.microphoneInput",
    .first_dictation = "velunor.setup.v1.firstDictation",
    .keyboard_dictations = none,
};

constexpr OtherKeys iphone_keys{
    .hold_key_list = none,
    .single_hold_key = none,
    .bar_position = none,
    .microphone_input = none,
    .first_dictation = "firstDictation",
    .keyboard_dictations = "keyboardDictations",
};

}  // namespace

FlagColumn column(PreferenceFlag flag, PreferenceKeys keys) noexcept {
  const auto index = static_cast<std::size_t>(flag) - 1;
  if (index >= flag_rows.size()) return {};
  return keys == PreferenceKeys::iphone ? flag_rows[index].iphone : flag_rows[index].mac;
}

const OtherKeys& other_keys(PreferenceKeys keys) noexcept {
  return keys == PreferenceKeys::iphone ? iphone_keys : mac_keys;
}

}  // namespace velunor::features::preferences

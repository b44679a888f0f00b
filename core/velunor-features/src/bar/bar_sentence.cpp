#include "velunor/features/bar/bar_sentence.hpp"

#include <type_traits>
#include <variant>

namespace velunor::features::bar {

std::string retry_line(std::string_view hold_key_name) {
  std::string line = "Try again, hold ";
  line += hold_key_name;
  return line;
}

std::string BarSentence::spoken(std::optional<std::string_view> hold_key_name) const {
  std::string text = headline;
  if (detail) {
    text += ". ";
    text += *detail;
  }
  if (!action && retry && hold_key_name) {
    text += ". ";
    text += retry_line(*hold_key_name);
  }
  return text;
}

std::string control_title(const BarIntent& intent) {
  return std::visit(
      [](const auto& which) -> std::string {
        using I = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<I, BarIntent::openMicrophoneSettings> ||
                      std::is_same_v<I, BarIntent::openAccessibilitySettings>) {
          return "Open Settings";
        } else if constexpr (std::is_same_v<I, BarIntent::signIn>) {
          return "Sign in";
        } else if constexpr (std::is_same_v<I, BarIntent::update>) {
          return "How to update";
        } else if constexpr (std::is_same_v<I, BarIntent::useClipboard>) {
          return "Use the clipboard";
        } else if constexpr (std::is_same_v<I, BarIntent::appSettings>) {
          return "App settings";
        } else if constexpr (std::is_same_v<I, BarIntent::copyText>) {
          return "Copy text";
        } else if constexpr (std::is_same_v<I, BarIntent::dismissRecovery>) {
          return "Dismiss";
        } else if constexpr (std::is_same_v<I, BarIntent::learningStop>) {
          return "Stop";
        } else if constexpr (std::is_same_v<I, BarIntent::learningKeep>) {
          return "Keep";
        } else {
          return {};
        }
      },
      intent.value);
}

}  // namespace velunor::features::bar

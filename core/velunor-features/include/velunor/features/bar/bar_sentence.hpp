#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/features/bar/records.hpp"

namespace velunor::features::bar {

// What a notice of the bar says and offers.
struct BarSentence {
  std::string headline;
  std::optional<std::string> detail;
  // The notice shows the microphone-off symbol instead of the warning one.
  bool microphone = false;
  // The notice takes the lost tone instead of the neutral one.
  bool lost = false;
  // The notice may offer to try again with the hold key.
  bool retry = false;
  // The notice's button.
  std::optional<BarIntent> action;

  // Headline, detail and (without an action, when a retry is offered and a
  // key is named) the retry line, joined with ". ".
  std::string spoken(std::optional<std::string_view> hold_key_name) const;

  friend bool operator==(const BarSentence&, const BarSentence&) = default;
};

// "Try again, hold " and the key's name.
std::string retry_line(std::string_view hold_key_name);

// The title of a control that sends the intent; empty for intents that never
// sit on a button.
std::string control_title(const BarIntent& intent);

}  // namespace velunor::features::bar

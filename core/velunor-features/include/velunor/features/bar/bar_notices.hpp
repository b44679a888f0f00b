#pragma once

#include <optional>
#include <string>

#include "velunor/features/bar/bar_sentence.hpp"
#include "velunor/session/attempt/phase.hpp"

namespace velunor::features::bar {

// The target would not take the text the way it was sent.
struct BarUnsupported {
  std::optional<std::string> application;
  // Offer to turn the clipboard fallback on.
  bool clipboard_helps = false;
  // The target takes text only through the clipboard editor path.
  bool paste_target = false;

  BarSentence sentence() const;

  friend bool operator==(const BarUnsupported&, const BarUnsupported&) = default;
};

// A replacement the session would not start or could not finish.
struct BarReplacementRefused {
  std::optional<std::string> application;
  session::ReplacementRefusal refusal = session::ReplacementRefusal::NoSelection;

  std::string headline() const;

  friend bool operator==(const BarReplacementRefused&, const BarReplacementRefused&) = default;
};

}  // namespace velunor::features::bar

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/features/bar/bar_failure.hpp"
#include "velunor/features/bar/bar_held_template.hpp"
#include "velunor/features/bar/bar_notices.hpp"
#include "velunor/features/bar/bar_replacing.hpp"
#include "velunor/features/bar/bar_sentence.hpp"
#include "velunor/features/bar/records.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/session/reliability/warning_report.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::bar {

// What the bar draws, before it becomes the display record. The rest frames
// are Hidden and Dormant; the dictation frames Listening, Writing and
// Previewing; the end frames report how an attempt ended; the template frames
// are TemplateFrame and TemplateNoteFrame.
struct BarDrawn {
  struct Hidden {
    friend bool operator==(const Hidden&, const Hidden&) = default;
  };
  struct Dormant {
    friend bool operator==(const Dormant&, const Dormant&) = default;
  };
  struct Listening {
    std::optional<BarPartial> partial;
    std::optional<std::string> hold_key_name;
    std::optional<BarReplacing> replacing;
    friend bool operator==(const Listening&, const Listening&) = default;
  };
  struct Writing {
    std::optional<BarReplacing> replacing;
    bool cancelable = false;
    friend bool operator==(const Writing&, const Writing&) = default;
  };
  struct Previewing {
    std::optional<std::string> wording;
    BarReplacing replacing;
    bool cancelable = false;
    friend bool operator==(const Previewing&, const Previewing&) = default;
  };
  struct Failure {
    BarFailure code;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  struct Refusal {
    std::optional<std::string> application;
    std::string headline;
    // Offer the per-application settings.
    bool app_settings = false;
    // The reason diagnostics record for the refusal.
    protocol::generated::ReliabilityWarningDetail warning = protocol::generated::ReliabilityWarningDetail::none;
    friend bool operator==(const Refusal&, const Refusal&) = default;
  };
  struct ClipboardNotRestored {
    friend bool operator==(const ClipboardNotRestored&, const ClipboardNotRestored&) = default;
  };
  struct Unsupported {
    BarUnsupported unsupported;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  struct ReplacementRefused {
    BarReplacementRefused refused;
    friend bool operator==(const ReplacementRefused&, const ReplacementRefused&) = default;
  };
  struct ReplacementFailure {
    BarFailure code;
    friend bool operator==(const ReplacementFailure&, const ReplacementFailure&) = default;
  };
  // Selections cannot be typed over, but the replace shortcut is set: the
  // caps of that shortcut, its added modifier first.
  struct ReplaceHint {
    std::vector<std::string> chips;
    friend bool operator==(const ReplaceHint&, const ReplaceHint&) = default;
  };
  struct TemplateFrame {
    BarHeldTemplate held;
    friend bool operator==(const TemplateFrame&, const TemplateFrame&) = default;
  };
  struct TemplateNoteFrame {
    BarTemplateNoteKind note;
    friend bool operator==(const TemplateNoteFrame&, const TemplateNoteFrame&) = default;
  };

  velunor::protocol::OneOf<Hidden, Dormant, Listening, Writing, Previewing, Failure, Refusal, ClipboardNotRestored,
                           Unsupported, ReplacementRefused, ReplacementFailure, ReplaceHint, TemplateFrame,
                           TemplateNoteFrame>
      value;

  bool is_rest() const noexcept;
  bool is_dictation() const noexcept;
  bool is_end() const noexcept;
  bool is_template() const noexcept;

  // The notice's content for the frames drawn as a notice; none otherwise.
  std::optional<BarSentence> sentence() const;

  // The warning the frame leaves with the attempt's end.
  session::reliability::ReliabilityWarningReport reliability_warning() const;

  template <typename Case>
  bool is() const noexcept {
    return std::holds_alternative<Case>(value);
  }

  friend bool operator==(const BarDrawn&, const BarDrawn&) = default;
};

// What assistive technology announces for the frame: nothing for the rest and
// dictation frames; a notice's spoken sentence, with the retry line when a
// hold key is named.
std::optional<std::string> announcement_of(const BarDrawn& drawn, std::optional<std::string_view> hold_key_name);

}  // namespace velunor::features::bar

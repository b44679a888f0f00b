#pragma once

#include <optional>
#include <string>

#include "velunor/features/bar/bar_drawn.hpp"
#include "velunor/features/bar/records.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/ports/observer.hpp"

// How the end of an attempt becomes a frame of the bar.
namespace velunor::features::bar {

// A completed attempt: Hidden for a success, otherwise the frame that says
// what went wrong. A clipboard that could not be put back is reported over
// any outcome.
BarDrawn completed(protocol::generated::SessionOutcome outcome,
                   const std::optional<session::ports::DictationSummary>& summary,
                   const std::optional<BarClipboardReport>& report, bool clipboard_consent);

// A hold that did not start a dictation; `application` is the summary's
// application name.
BarDrawn refused(const session::DictationRefusal& refusal, const std::optional<std::string>& application);

// The frame of an attempt that replaced a selection: failures say that
// nothing was replaced, and an unsupported target refuses the replacement
// (naming `application` when the frame names none).
BarDrawn for_replacement(BarDrawn drawn, const std::optional<std::string>& application);

}  // namespace velunor::features::bar

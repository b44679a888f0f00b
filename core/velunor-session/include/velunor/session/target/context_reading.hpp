#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_preferences.hpp"
#include "velunor/session/target/context_reads.hpp"

namespace velunor::session::ports {
class FocusedTarget;
}

// Reading the text around the insertion point of an admitted field, within
// the protocol's context limits and never splitting a grapheme cluster.
// Every read failure becomes a gap inside the returned context, never an
// error; a read of the wrong length, a range that moved between the two
// range reads or text with unpaired surrogates never yields partial text.
namespace velunor::session::target {

// The largest selection read, in UTF-16 units, and how far around the
// anchor the read window reaches on each side.
inline constexpr std::int64_t max_selection_units = 12000;
inline constexpr std::int64_t window_margin_units = 2256;

// Reads the context of the target through the reader, for the operation;
// with `anchor_only` only the selection's digest and word count are kept.
// Blocking: makes up to six reader calls, at most one of them `text`.
// A secure field, or a recheck answering `secure`, ends the read before any
// text is read (gap `secureRecheck` carrying the secure verdict).
CapturedContext read_context(ports::ContextReads& reads, const ContextTarget& target,
                             protocol::generated::RequestedOperation operation, bool anchor_only);

// The session's one context capture of an admission: `foreignGrant` for a
// grant made for another target, `alreadyCaptured` when this admission's
// context was captured before (the port is then not called), else the
// port's capture. Blocking.
CapturedContext capture_context(ports::FocusedTarget& port, const ClearedTarget& target,
                                protocol::generated::RequestedOperation operation, const ContextGrant& grant);

// The context for replacing the selection that an insert found (the
// earlier context's gap is `selectionNotCaret`), captured at most once per
// admission; always for `replaceSelection`. Blocking.
CapturedContext capture_replacement_over(ports::FocusedTarget& port, const ClearedTarget& target,
                                         const CapturedContext& earlier, const ContextGrant& grant);

// Text the shell already holds, read without accessibility calls.
struct HeldText {
  // The UTF-16 code units of the whole field.
  std::u16string units;
  std::optional<Utf16Range> range;
  std::optional<std::int64_t> document_length;

  // A copy of the units from start up to, not including, end; none when
  // either is negative, end precedes start or end lies past the units.
  std::optional<std::u16string> text(std::int64_t start, std::int64_t end) const;
};

// A reader over held text: always trusted, never secure.
std::shared_ptr<ports::ContextReads> held_context_reads(std::u16string units, std::optional<Utf16Range> range,
                                                        std::optional<std::int64_t> document_length);

struct WordCount {
  // The pieces between runs of Unicode White_Space that hold at least one
  // letter or number: punctuation alone is no word.
  static std::uint64_t full_count(std::string_view text);
};

}  // namespace velunor::session::target

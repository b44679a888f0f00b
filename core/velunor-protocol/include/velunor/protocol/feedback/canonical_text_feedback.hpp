#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/runtime/context.hpp"

// Which rule refuses a text the user typed, told by running the very checks
// the wire types apply (from the root check table) rather than a copy of
// them. The dictionary client's phrase input and the problem report composer
// ask before they build the wire value.
namespace velunor::protocol::feedback {

// The rule that refused the text; the numbers are fixed.
enum class CanonicalTextFeedback : std::uint8_t {
  WellFormed = 0,       // text.wellFormed
  TrimmedNonEmpty = 1,  // text.trimmedNonEmpty
  NoControls = 2,       // text.noControls
  ScalarMax = 3,        // text.scalarMax
  NonBlank = 4,         // text.nonBlank
  Utf8Max = 5,          // text.utf8Max
};

const char* name(CanonicalTextFeedback feedback) noexcept;
std::ostream& operator<<(std::ostream& out, CanonicalTextFeedback feedback);

// Something that should not happen: the table lacks the type, a refusing rule
// has no feedback value, or the rule engine could not evaluate a check. A
// short English sentence; callers treat it like an invalid text.
struct FeedbackFailure {
  std::string message;

  friend bool operator==(const FeedbackFailure&, const FeedbackFailure&) = default;
};

std::ostream& operator<<(std::ostream& out, const FeedbackFailure& failure);

// No feedback when the text passes every check, else the first refusing rule.
using Feedback = std::expected<std::optional<CanonicalTextFeedback>, FeedbackFailure>;

// `text` is UTF-8; `well_formed` says whether the caller's text was well
// formed. When it is false the single unit U+D800 is examined instead, which
// the well-formedness rule refuses.

// A dictionary phrase, by the checks of "DictionaryPhrase".
Feedback dictionary(std::string_view text, bool well_formed);
// The same mapping over a given check list.
Feedback dictionary_with_checks(std::string_view text, bool well_formed, const std::vector<runtime::Check>& checks);
// A problem report description, by the checks of "ProblemReportDescription".
Feedback description(std::string_view text, bool well_formed);

// The rule id of the first check that refuses the text, walking groups depth
// first in order; none when every check passes.
std::expected<std::optional<std::string>, FeedbackFailure> first_failure(std::string_view text, bool well_formed,
                                                                         const std::vector<runtime::Check>& checks);

}  // namespace velunor::protocol::feedback

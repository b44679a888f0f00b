#pragma once

#include <stdexcept>

namespace velunor::audio {

// A caller broke a rule that captured audio can never break (a second end, a
// sample after the flush). It unwinds to the boundary, which reports it as an
// internal error; expected failures are values, never this.
class BrokenInvariant : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Throws BrokenInvariant with a short lower-case sentence naming the rule.
[[noreturn]] void broken_invariant(const char* sentence);

}  // namespace velunor::audio

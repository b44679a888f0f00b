#pragma once

#include <cstdint>
#include <ostream>
#include <variant>

#include "velunor/async/duration.hpp"

// How one practice dictation of the setup flow went, in the small fixed
// vocabulary its starter understands. Case orders are the ones the values
// cross the boundary in.
namespace velunor::session::practice {

// Why a practice dictation did not write.
enum class PracticeFailure : std::uint8_t {
  untrusted,
  offline,
  unavailable,
  nothingHeard,
  elsewhere,
  moved,
  microphoneBlocked,
};

// What a practice dictation wrote.
struct PracticeResult {
  std::uint32_t words = 0;
  async::Duration duration;
  friend bool operator==(const PracticeResult&, const PracticeResult&) = default;
};

struct PracticeOutcome {
  struct Inserted {
    PracticeResult result;
    friend bool operator==(const Inserted&, const Inserted&) = default;
  };
  struct Failed {
    PracticeFailure failure = PracticeFailure::unavailable;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Inserted, Failed> value;
  friend bool operator==(const PracticeOutcome&, const PracticeOutcome&) = default;
};

struct PracticeProgress {
  struct Listening {
    friend bool operator==(const Listening&, const Listening&) = default;
  };
  struct Writing {
    friend bool operator==(const Writing&, const Writing&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct Finished {
    PracticeOutcome outcome;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  std::variant<Listening, Writing, Cancelled, Finished> value;

  static PracticeProgress inserted(std::uint32_t words, async::Duration duration) {
    return {Finished{{PracticeOutcome::Inserted{{words, duration}}}}};
  }
  static PracticeProgress failed(PracticeFailure failure) { return {Finished{{PracticeOutcome::Failed{failure}}}}; }

  friend bool operator==(const PracticeProgress&, const PracticeProgress&) = default;
};

// untrusted
std::ostream& operator<<(std::ostream& out, PracticeFailure failure);
// PracticeResult { words: 2, duration: 1.5s }
std::ostream& operator<<(std::ostream& out, const PracticeResult& result);
// Inserted(PracticeResult { .. }), Failed(offline)
std::ostream& operator<<(std::ostream& out, const PracticeOutcome& outcome);
// Listening, Writing, Cancelled, Finished(Failed(elsewhere))
std::ostream& operator<<(std::ostream& out, const PracticeProgress& progress);

}  // namespace velunor::session::practice

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/settings_screen.hpp"

namespace velunor::features::settings::recording {

// A key event with the time the sheet received it, on the opener's client
// clock.
struct SampledKey {
  generated::KeyEvent event;
  async::Duration at;
};

// What the sheet answers: a chosen key, listen-again (which stays inside the
// sheet), or cancelled.
struct RecordingAnswer {
  enum class Kind : std::uint8_t { chosen, listenAgain, cancelled };
  Kind kind;
  std::optional<context::HoldKey> key;
  friend bool operator==(const RecordingAnswer&, const RecordingAnswer&) = default;
};

// The caps of a key combination the sheet cannot use.
std::vector<std::string> chord_caps(const generated::RecordedKey::other& chord);

// The sheet's logic: from listening, a key held long enough is captured and
// then used, a key that clashes or repeats a chosen one is refused; every
// path ends in one final answer, after which nothing changes.
class KeyRecordingModel {
 public:
  struct Listening {
    bool too_short = false;
  };
  struct Holding {
    context::HoldKey key;
    async::Duration pressed;
  };
  struct Conflict {
    generated::KeyConflict conflict;
    context::HoldKey key;
  };
  struct Unusable {
    generated::RecordedKey::other chord;
  };
  struct Duplicate {
    context::HoldKey key;
  };
  struct Refused {
    std::variant<Conflict, Unusable, Duplicate> reason;
  };
  struct Captured {
    context::HoldKey key;
  };
  using Phase = std::variant<Listening, Holding, Refused, Captured>;

  explicit KeyRecordingModel(std::vector<context::HoldKey> others) : others_(std::move(others)) {}

  // The key of a sample that can only be applied with a conflict reading:
  // a hold key going down while listening or holding, or the space chord of
  // the modifier a duplicate refusal names.
  std::optional<context::HoldKey> needs_reading(const SampledKey& sample) const;
  bool is_other(context::HoldKey key) const;
  // A pressed key that is already chosen.
  void refuse_duplicate(context::HoldKey key);
  // Applies a sample; a hold key going down comes with its reading.
  std::vector<RecordingAnswer> apply(const SampledKey& sample, std::optional<generated::KeyConflict> conflict);
  std::vector<RecordingAnswer> intent(generated::KeyRecordingIntent intent);
  // Ends with cancelled unless already finished.
  std::vector<RecordingAnswer> cancel();

  bool finished() const noexcept { return finished_; }
  const Phase& phase() const noexcept { return phase_; }
  generated::KeyRecordingState state() const;

 private:
  std::vector<RecordingAnswer> finish(std::optional<context::HoldKey> key);

  Phase phase_ = Listening{};
  std::vector<context::HoldKey> others_;
  bool finished_ = false;
};

}  // namespace velunor::features::settings::recording

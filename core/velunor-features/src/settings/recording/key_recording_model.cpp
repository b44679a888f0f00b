#include "velunor/features/settings/recording/key_recording_model.hpp"

#include <algorithm>
#include <utility>

#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::features::settings::recording {

namespace {

using generated::ChordKey;
using generated::ChordModifier;
using generated::KeyPhase;
using generated::RecordedKey;
using K = context::HoldKey;
using Answer = RecordingAnswer;

using velunor::protocol::Cases;

// Whether `key` is the space combination of the modifier a refused key is.
bool space_chord_of(K key, K modifier) {
  if (key == K::optionSpace) return modifier == K::rightOption || modifier == K::leftOption;
  if (key == K::controlSpace) return modifier == K::rightControl || modifier == K::leftControl;
  if (key == K::shiftSpace) return modifier == K::leftShift || modifier == K::rightShift;
  return false;
}

bool down(const SampledKey& sample) { return sample.event.phase == KeyPhase::down; }

generated::RecordingControl cancel_control() {
  return {
      "keyRecording.cancel", "Cancel", {generated::ControlRole::secondary{}}, generated::KeyRecordingIntent::cancel};
}

}  // namespace

std::vector<std::string> chord_caps(const RecordedKey::other& chord) {
  const auto holds = [&](ChordModifier modifier) {
    return std::ranges::find(chord.modifiers, modifier) != chord.modifiers.end();
  };
  std::vector<std::string> caps;
  const auto& words = protocol::copy::words();
  if (holds(ChordModifier::control)) caps.emplace_back(words.control);
  if (holds(ChordModifier::option)) caps.emplace_back(words.option);
  if (holds(ChordModifier::shift)) caps.emplace_back(words.shift);
  if (holds(ChordModifier::command)) caps.emplace_back(words.command);
  if (!chord.key) {
    if (holds(ChordModifier::function) && !words.fn.empty()) caps.emplace_back(words.fn);
    return caps;
  }
  switch (*chord.key) {
    case ChordKey::space:
      caps.emplace_back("space");
      break;
    case ChordKey::return_:
      caps.emplace_back(words.return_key);
      break;
    case ChordKey::escape:
      caps.emplace_back("esc");
      break;
    case ChordKey::tab:
      caps.emplace_back("tab");
      break;
    case ChordKey::delete_:
      caps.emplace_back(words.delete_key);
      break;
    case ChordKey::other:
      caps.emplace_back("another key");
      break;
  }
  return caps;
}

bool KeyRecordingModel::is_other(K key) const { return std::ranges::find(others_, key) != others_.end(); }

std::optional<K> KeyRecordingModel::needs_reading(const SampledKey& sample) const {
  const auto* hold = std::get_if<RecordedKey::hold>(&sample.event.key.value);
  if (hold == nullptr || !down(sample) || finished_) return std::nullopt;
  if (std::holds_alternative<Listening>(phase_) || std::holds_alternative<Holding>(phase_)) return hold->key;
  if (const auto* refused = std::get_if<Refused>(&phase_)) {
    const auto* duplicate = std::get_if<Duplicate>(&refused->reason);
    if (duplicate != nullptr && space_chord_of(hold->key, duplicate->key)) return hold->key;
  }
  return std::nullopt;
}

void KeyRecordingModel::refuse_duplicate(K key) {
  if (!finished_) phase_ = Refused{Duplicate{key}};
}

std::vector<Answer> KeyRecordingModel::finish(std::optional<K> key) {
  if (finished_) return {};
  finished_ = true;
  if (key) return {Answer{Answer::Kind::chosen, key}};
  return {Answer{Answer::Kind::cancelled, std::nullopt}};
}

std::vector<Answer> KeyRecordingModel::cancel() { return finish(std::nullopt); }

std::vector<Answer> KeyRecordingModel::apply(const SampledKey& sample, std::optional<generated::KeyConflict> conflict) {
  if (finished_) return {};
  const bool pressed = down(sample);
  const bool open = std::holds_alternative<Listening>(phase_) || std::holds_alternative<Holding>(phase_);
  return std::visit(Cases{
                        [&](const RecordedKey::escape&) -> std::vector<Answer> {
                          if (!pressed) return {};
                          return finish(std::nullopt);
                        },
                        [&](const RecordedKey::hold& hold) -> std::vector<Answer> {
                          if (pressed) {
                            if (!needs_reading(sample)) return {};
                            if (is_other(hold.key)) {
                              phase_ = Refused{Duplicate{hold.key}};
                            } else if (conflict) {
                              phase_ = Refused{Conflict{*conflict, hold.key}};
                            } else {
                              phase_ = Holding{hold.key, sample.at};
                            }
                            return {};
                          }
                          const auto* holding = std::get_if<Holding>(&phase_);
                          if (holding == nullptr || holding->key != hold.key) return {};
                          // A release stamped before its press is as short as one at once.
                          const auto held = sample.at.checked_sub(holding->pressed);
                          if (held && held->seconds() >= 1) {
                            phase_ = Captured{hold.key};
                          } else {
                            phase_ = Listening{true};
                          }
                          return {};
                        },
                        [&](const RecordedKey::return_&) -> std::vector<Answer> {
                          if (!pressed) return {};
                          if (open) {
                            phase_ = Refused{Unusable{RecordedKey::other{{}, ChordKey::return_}}};
                            return {};
                          }
                          if (std::holds_alternative<Refused>(phase_)) {
                            phase_ = Listening{};
                            return {Answer{Answer::Kind::listenAgain, std::nullopt}};
                          }
                          return finish(std::get<Captured>(phase_).key);
                        },
                        [&](const RecordedKey::other& chord) -> std::vector<Answer> {
                          if (pressed && open) phase_ = Refused{Unusable{chord}};
                          return {};
                        },
                    },
                    sample.event.key.value);
}

std::vector<Answer> KeyRecordingModel::intent(generated::KeyRecordingIntent intent) {
  if (finished_) return {};
  switch (intent) {
    case generated::KeyRecordingIntent::cancel:
      return finish(std::nullopt);
    case generated::KeyRecordingIntent::tryAnother:
      if (!std::holds_alternative<Refused>(phase_)) return {};
      phase_ = Listening{};
      return {Answer{Answer::Kind::listenAgain, std::nullopt}};
    case generated::KeyRecordingIntent::use:
      break;
  }
  const auto* captured = std::get_if<Captured>(&phase_);
  if (captured == nullptr) return {};
  return finish(captured->key);
}

generated::KeyRecordingState KeyRecordingModel::state() const {
  generated::KeyRecordingState state;
  state.heading = "Press the key you want to hold";
  state.body = "Hold it for a second so Velunor can tell it apart from a tap.";
  // The keys in the words of this keyboard; a key the system never hears is
  // not offered.
  const auto& words = protocol::copy::words();
  state.supported_keys = protocol::copy::worded(
      words.fn.empty() ? "Use left or right {shift}, {command}, {option}, {control}, F1–F20, {option} space, "
                         "{control} space or {shift} space."
                       : "Use Fn, left or right {shift}, {command}, {option}, {control}, F1–F20, {option} "
                         "space, {control} space or {shift} space.");
  state.function_key_hint = std::string(words.function_key_hint);
  state.controls.push_back(cancel_control());
  state.finished = finished_;
  const generated::RecordingControl try_another{"keyRecording.tryAnother",
                                                "Try another key",
                                                {generated::ControlRole::primary{}},
                                                generated::KeyRecordingIntent::tryAnother};
  std::visit(Cases{
                 [&](const Listening& p) {
                   if (p.too_short) state.hint = "Hold it a little longer";
                 },
                 [&](const Holding& p) { state.caps = context::caps(p.key); },
                 [&](const Refused& p) {
                   std::visit(Cases{
                                  [&](const Conflict& r) {
                                    state.caps = context::caps(r.key);
                                    state.chip = {conflict_sentence(r.key, r.conflict), true};
                                  },
                                  [&](const Duplicate& r) {
                                    state.caps = context::caps(r.key);
                                    state.chip = {"This shortcut is already added.", true};
                                  },
                                  [&](const Unusable& r) {
                                    state.caps = chord_caps(r.chord);
                                    // The refusal says why: the keys it can use.
                                    state.chip = {"Velunor can't use this key. " + state.supported_keys, true};
                                  },
                              },
                              p.reason);
                   state.controls.push_back(try_another);
                 },
                 [&](const Captured& p) {
                   state.caps = context::caps(p.key);
                   state.chip = {"That's your talk key", false};
                   state.controls.push_back({"keyRecording.use",
                                             "Use this key",
                                             {generated::ControlRole::primary{}},
                                             generated::KeyRecordingIntent::use});
                 },
             },
             phase_);
  return state;
}

}  // namespace velunor::features::settings::recording

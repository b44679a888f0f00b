#include <array>
#include <string>
#include <string_view>

#include "VelunorAgent/Recording/key_recorder.hpp"
#include "key_streams.hpp"

namespace VelunorAgent::testing {
namespace {

using K = HoldToTalkKey;
using M = KeyModifiers;
using Recorded = KeyRecorder::Outcome;

// The table is plain constant data: what was typed and what the recorder
// answers, one row per event; a new name starts a new recording.
enum class Typing { changed, down, repeat, up };
enum class Answer { silent, pressed, released, unsupported, escape, confirm };
constexpr int noCode = -1;

struct Row {
  std::string_view recording;
  M::RawValue initial;
  Typing typing;
  std::uint16_t code;
  ModifierFlags flags;
  Answer answer;
  K::Case key;
  M::RawValue modifiers;
  int chordCode;
};

constexpr M::RawValue cmd = 1, opt = 2, shf = 8, fnc = 16;

constexpr std::array rows{
    Row{"fn pressed and released", 0, Typing::changed, 63, fnHeld, Answer::pressed, K::fn, 0, noCode},
    Row{"fn pressed and released", 0, Typing::changed, 63, 0, Answer::released, K::fn, 0, noCode},
    Row{"left option, then space", 0, Typing::changed, 58, leftOptionHeld, Answer::pressed, K::leftOption, 0, noCode},
    Row{"left option, then space", 0, Typing::down, 49, leftOptionHeld, Answer::pressed, K::optionSpace, 0, noCode},
    Row{"left option, then space", 0, Typing::repeat, 49, leftOptionHeld, Answer::silent, K::fn, 0, noCode},
    Row{"left option, then space", 0, Typing::up, 49, leftOptionHeld, Answer::released, K::optionSpace, 0, noCode},
    Row{"left option, then space", 0, Typing::changed, 58, 0, Answer::silent, K::fn, 0, noCode},
    Row{"command and K", 0, Typing::changed, 55, leftCommandHeld, Answer::pressed, K::leftCommand, 0, noCode},
    Row{"command and K", 0, Typing::down, letterK, leftCommandHeld, Answer::unsupported, K::fn, cmd, letterK},
    Row{"command and K", 0, Typing::up, letterK, leftCommandHeld, Answer::silent, K::fn, 0, noCode},
    Row{"command and K", 0, Typing::changed, 55, 0, Answer::silent, K::fn, 0, noCode},
    Row{"escape alone", 0, Typing::down, 53, 0, Answer::escape, K::fn, 0, noCode},
    Row{"escape alone", 0, Typing::up, 53, 0, Answer::silent, K::fn, 0, noCode},
    Row{"escape with shift", 0, Typing::changed, 56, leftShiftHeld, Answer::pressed, K::leftShift, 0, noCode},
    Row{"escape with shift", 0, Typing::down, 53, leftShiftHeld, Answer::unsupported, K::fn, shf, 53},
    Row{"escape with shift", 0, Typing::up, 53, leftShiftHeld, Answer::silent, K::fn, 0, noCode},
    Row{"escape with shift", 0, Typing::changed, 56, 0, Answer::silent, K::fn, 0, noCode},
    Row{"return alone, caps lock on", 0, Typing::down, 36, Flag::capsLock, Answer::confirm, K::fn, 0, noCode},
    Row{"return alone, caps lock on", 0, Typing::up, 36, Flag::capsLock, Answer::silent, K::fn, 0, noCode},
    Row{"started with shift held, then command", shf, Typing::changed, 55, leftShiftHeld | leftCommandHeld,
        Answer::silent, K::fn, 0, noCode},
    Row{"started with shift held, then command", shf, Typing::changed, 55, leftShiftHeld, Answer::silent, K::fn, 0,
        noCode},
    Row{"started with shift held, then command", shf, Typing::changed, 56, 0, Answer::unsupported, K::fn, cmd | shf,
        noCode},
    Row{"a key-down repeat answers nothing", 0, Typing::down, letterA, 0, Answer::unsupported, K::fn, 0, letterA},
    Row{"a key-down repeat answers nothing", 0, Typing::repeat, letterA, 0, Answer::silent, K::fn, 0, noCode},
    Row{"a key-down repeat answers nothing", 0, Typing::up, letterA, 0, Answer::silent, K::fn, 0, noCode},
    Row{"right command spoiled by shift", 0, Typing::changed, 54, rightCommandHeld, Answer::pressed, K::rightCommand, 0,
        noCode},
    Row{"right command spoiled by shift", 0, Typing::changed, 56, rightCommandHeld | leftShiftHeld, Answer::unsupported,
        K::fn, cmd | shf, noCode},
    Row{"right command spoiled by shift", 0, Typing::changed, 56, rightCommandHeld, Answer::silent, K::fn, 0, noCode},
    Row{"right command spoiled by shift", 0, Typing::changed, 54, 0, Answer::silent, K::fn, 0, noCode},
    Row{"a new supported key takes over at once", 0, Typing::down, f5Key, Flag::function, Answer::pressed, K::f5, 0,
        noCode},
    Row{"a new supported key takes over at once", 0, Typing::changed, 58, leftOptionHeld, Answer::pressed,
        K::leftOption, 0, noCode},
    Row{"a new supported key takes over at once", 0, Typing::up, f5Key, leftOptionHeld | Flag::function, Answer::silent,
        K::fn, 0, noCode},
    Row{"a new supported key takes over at once", 0, Typing::changed, 58, 0, Answer::released, K::leftOption, 0,
        noCode},
    Row{"option and shift alone", 0, Typing::changed, 58, leftOptionHeld, Answer::pressed, K::leftOption, 0, noCode},
    Row{"option and shift alone", 0, Typing::changed, 56, leftOptionHeld | leftShiftHeld, Answer::unsupported, K::fn,
        opt | shf, noCode},
    Row{"option and shift alone", 0, Typing::changed, 58, leftShiftHeld, Answer::silent, K::fn, 0, noCode},
    Row{"option and shift alone", 0, Typing::changed, 56, 0, Answer::silent, K::fn, 0, noCode},
};
static_assert(fnc == M::function.rawValue());

KeyEventSnapshot eventOf(const Row& row) {
  switch (row.typing) {
    case Typing::changed:
      return changed(row.code, row.flags);
    case Typing::down:
      return down(row.code, row.flags);
    case Typing::repeat:
      return repeat(row.code, row.flags);
    case Typing::up:
      break;
  }
  return up(row.code, row.flags);
}

std::optional<Recorded> answerOf(const Row& row) {
  switch (row.answer) {
    case Answer::silent:
      return std::nullopt;
    case Answer::pressed:
      return Recorded{Recorded::pressed{row.key}};
    case Answer::released:
      return Recorded{Recorded::released{row.key}};
    case Answer::unsupported: {
      KeyChord chord{M(row.modifiers), std::nullopt};
      if (row.chordCode != noCode) chord.keyCode = static_cast<std::uint16_t>(row.chordCode);
      return Recorded{Recorded::unsupported{chord}};
    }
    case Answer::escape:
      return Recorded{Recorded::escape{}};
    case Answer::confirm:
      break;
  }
  return Recorded{Recorded::confirm{}};
}

TEST(KeyRecorder, AnswersTheRecordingScreen) {
  std::optional<KeyRecorder> recorder;
  std::string_view recording;
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const auto& row = rows[index];
    if (row.recording != recording) {
      if (recorder) {
        EXPECT_EQ(recorder->current, std::nullopt) << recording;
        EXPECT_TRUE(recorder->lone.isEmpty()) << recording;
      }
      recording = row.recording;
      recorder.emplace(M(row.initial));
      EXPECT_EQ(recorder->matchers.size(), 32u);
    }
    SCOPED_TRACE(std::string(recording) + ", row " + std::to_string(index));
    EXPECT_EQ(recorder->handle(eventOf(row)), answerOf(row));
  }
}

}  // namespace
}  // namespace VelunorAgent::testing

#include "recognition/phrase_cutter.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/noisy_speech.hpp"

namespace velunor::service::recognition {
namespace {

// Audio of tones at a level (dBFS) and of silence, piece by piece, and a
// room's white noise at its own level under them.
struct Piece {
  double seconds;
  double level;  // -inf for digital silence
  double noise = -INFINITY;
};

std::vector<std::int16_t> audio_of(const std::vector<Piece>& pieces) {
  std::size_t total = 0;
  for (const auto& piece : pieces) total += static_cast<std::size_t>(piece.seconds * 16000);
  const auto noise = testing::white_noise(total, 1);
  std::vector<std::int16_t> out;
  for (const auto& piece : pieces) {
    const auto count = static_cast<std::size_t>(piece.seconds * 16000);
    const auto amplitude = [](double level) {
      return std::isinf(level) ? 0.0 : 32768.0 * std::pow(10.0, level / 20.0);
    };
    const double tone = amplitude(piece.level) * std::sqrt(2.0);
    const double room = amplitude(piece.noise);
    for (std::size_t i = 0; i < count; ++i) {
      const double at = static_cast<double>(out.size());
      out.push_back(static_cast<std::int16_t>(std::clamp(
          tone * std::sin(2.0 * M_PI * 440.0 * at / 16000.0) + room * noise[out.size()], -32768.0, 32767.0)));
    }
  }
  return out;
}

std::vector<std::size_t> cuts_of(const std::vector<std::int16_t>& audio, std::size_t chunk) {
  PhraseCutter cutter;
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0; at < audio.size(); at += chunk) {
    const auto more = cutter.accept(std::span(audio).subspan(at, std::min(chunk, audio.size() - at)));
    cuts.insert(cuts.end(), more.begin(), more.end());
  }
  return cuts;
}

constexpr double kSilence = -INFINITY;

TEST(PhraseCutter, EndsPhrasesInTheMiddleOfPausesAndNowhereElse) {
  struct Case {
    std::string_view what;
    std::vector<Piece> pieces;
    std::vector<std::size_t> cuts;
  };
  // A pause is found 300 ms after speech stops; the phrase ends 150 ms
  // before that.
  const std::vector<Case> cases{
      {"a pause between two phrases", {{2, -20}, {0.5, kSilence}, {2, -20}}, {34'400}},
      {"speech after silence", {{1, kSilence}, {2, -20}, {0.5, kSilence}, {1, -20}}, {50'400}},
      {"a pause too short", {{2, -20}, {0.2, kSilence}, {2, -20}}, {}},
      {"a first phrase under a second", {{0.5, -20}, {0.5, kSilence}, {2, -20}}, {}},
      {"soft speech between the levels is still speech", {{2, -20}, {1, -50}, {0.5, kSilence}, {1, -20}}, {50'400}},
      {"noise that never reaches the start level", {{3, -60}}, {}},
      {"two pauses", {{1.5, -20}, {0.4, kSilence}, {1.5, -20}, {0.4, kSilence}, {1, -20}}, {26'400, 56'800}},
      {"a phrase that runs to 25 s", {{27, -20}}, {400'000}},
      // A noisy room's floor is found within half a second of its steady
      // noise, so a short command with the room heard around it ends 300 ms
      // after its speech, as in a quiet room, rather than taking all of
      // the noise after it for speech too.
      {"a command in a noisy room", {{1.5, kSilence, -30}, {0.4, -12, -30}, {2.5, kSilence, -30}}, {32'800}},
      // The room's noise is found after the speech too, when it did not
      // come first: the noise heard as speech up to then ends the phrase.
      {"noise only after the speech", {{1.4, -20}, {2, kSilence, -30}}, {28'000}},
  };
  for (const auto& c : cases) {
    const auto audio = audio_of(c.pieces);
    // However the audio is cut into chunks, the phrases end in one place.
    for (const std::size_t chunk : {std::size_t{1600}, std::size_t{333}, audio.size()})
      EXPECT_EQ(cuts_of(audio, chunk), c.cuts) << c.what << " in chunks of " << chunk;
  }
}

TEST(PhraseCutter, TellsWhetherSpeechCameSinceTheLastPhraseAndStartsAgain) {
  PhraseCutter cutter;
  EXPECT_FALSE(cutter.speech_pending());
  (void)cutter.accept(audio_of({{2, -20}}));
  EXPECT_TRUE(cutter.speech_pending());
  EXPECT_EQ(cutter.accept(audio_of({{0.5, kSilence}})).size(), 1u);
  EXPECT_FALSE(cutter.speech_pending());
  cutter.reset();
  // Offsets count from the new utterance's start.
  (void)cutter.accept(audio_of({{1.2, -20}}));
  EXPECT_EQ(cutter.accept(audio_of({{0.5, kSilence}})), (std::vector<std::size_t>{21'600}));
  // Speech that goes on past a phrase ended at its longest is the next
  // phrase's.
  cutter.reset();
  EXPECT_EQ(cutter.accept(audio_of({{25.5, -20}})).size(), 1u);
  EXPECT_TRUE(cutter.speech_pending());
  // A noisy room's noise alone is no speech once its floor is found.
  cutter.reset();
  (void)cutter.accept(audio_of({{1, kSilence, -30}}));
  EXPECT_FALSE(cutter.speech_pending());
}

TEST(PhraseCutter, TellsWhereTheLastSpeechEnded) {
  struct Case {
    std::string_view what;
    std::vector<Piece> pieces;
    std::size_t speech_end;
  };
  const std::vector<Case> cases{
      {"nothing heard", {{1, kSilence}}, 0},
      {"speech, then silence", {{1, kSilence}, {1.5, -20}, {0.2, kSilence}}, 40'000},
      {"soft speech goes on from speech", {{1, -20}, {0.5, -50}, {1, kSilence}}, 24'000},
      {"soft speech after a pause is not speech", {{1, -20}, {0.5, kSilence}, {0.5, -53}}, 16'000},
      // A far microphone's voice: its loudest frames set how soft its
      // speech may be, down to 30 dB below the least start level.
      {"a far voice's soft speech goes on from its loudest",
       {{0.5, kSilence}, {1, -48}, {0.5, -75}, {1, kSilence}},
       32'000},
      {"a sound too faint for the most gain is not speech", {{0.5, kSilence}, {1, -85}, {0.5, kSilence}}, 0},
      {"speech past the phrase it ended", {{1.5, -20}, {0.5, kSilence}, {0.6, -20}, {0.1, kSilence}}, 41'600},
      {"a noisy room's noise before and after the speech is not speech",
       {{1.5, kSilence, -30}, {0.4, -12, -30}, {0.5, kSilence, -30}},
       30'400},
      {"nor is the noise of a room heard only after it", {{1.4, -20}, {2, kSilence, -30}}, 22'400},
  };
  for (const auto& c : cases) {
    const auto audio = audio_of(c.pieces);
    for (const std::size_t chunk : {std::size_t{1600}, std::size_t{333}, audio.size()}) {
      PhraseCutter cutter;
      for (std::size_t at = 0; at < audio.size(); at += chunk)
        (void)cutter.accept(std::span(audio).subspan(at, std::min(chunk, audio.size() - at)));
      EXPECT_EQ(cutter.speech_end(), c.speech_end) << c.what << " in chunks of " << chunk;
    }
  }
}

}  // namespace
}  // namespace velunor::service::recognition

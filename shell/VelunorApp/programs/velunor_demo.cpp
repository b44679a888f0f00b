// The whole application as a program: the scripted peer on one loopback
// origin, the simulated desktop with a text editor whose empty field has
// focus, the application launched through its real entry over the testing
// core, and a scripted user who adds this Mac to the account in the setup
// window and then holds fn for the length of the spoken sample. Prints the
// connection lines, the text written, what the field reads back and the
// time from the key's release to the verified write; exits 0 only when the
// field holds the peer's planned text. It needs no network, no desktop and
// no window.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "velunor/audio/testing/wav_file.hpp"

namespace {

using VelunorApp::harness::WholeApp;
using VelunorCore::CoreEvent;

constexpr std::string_view kPartial = "hello from";
constexpr std::string_view kFinal = "hello from velunor";
constexpr std::string_view kPlanned = "Hello from Velunor.";

struct Sample {
  std::vector<float> mono;
  double rate = 0;
  std::string told;
};

// The spoken sample made at build time, mixed down to one channel; a second
// of a quiet tone in a build without it.
std::optional<Sample> sample() {
#ifdef VELUNOR_SPEECH_SAMPLE
  const auto wav = velunor::audio::testing::read_wav(VELUNOR_SPEECH_SAMPLE);
  if (!wav) {
    std::cerr << "the speech sample " << VELUNOR_SPEECH_SAMPLE << " is missing or unreadable" << std::endl;
    return std::nullopt;
  }
  Sample made{{}, static_cast<double>(wav->rate),
              "the spoken sample \"" + std::string(kPlanned) + "\" (" + VELUNOR_SPEECH_SAMPLE + ")"};
  for (std::size_t at = 0; at + wav->channels <= wav->interleaved.size(); at += wav->channels) {
    float sum = 0;
    for (std::uint32_t channel = 0; channel < wav->channels; ++channel) sum += wav->interleaved[at + channel];
    made.mono.push_back(sum / static_cast<float>(wav->channels));
  }
  return made;
#else
  Sample made{std::vector<float>(16000), 16000, "a second of a 440 Hz tone (espeak-ng was not installed at build time)"};
  for (std::size_t s = 0; s < made.mono.size(); ++s) {
    made.mono[s] = 0.2F * std::sin(2.0F * 3.14159265F * 440.0F * static_cast<float>(s) / 16000.0F);
  }
  return made;
#endif
}

int failed(const std::string& why) {
  std::cout << "the dictation failed: " << why << std::endl;
  return 1;
}

}  // namespace

int main() {
  std::cout << "Velunor: the whole application, one dictation through the boundary" << std::endl;
  auto spoken = sample();
  if (!spoken) return 1;
  const auto length = std::chrono::duration<double>(static_cast<double>(spoken->mono.size()) / spoken->rate);
  std::cout << "  microphone  " << spoken->told << std::endl;

  WholeApp app(VelunorApp::harness::Timing::real, std::move(spoken->mono), spoken->rate);
  app.scriptDictation(kPartial, kFinal, kPlanned);
  app.completeSetup();
  if (!app.signIn()) return failed("the account could not sign in");
  std::cout << "  peer        http://127.0.0.1:" << app.peer_.port() << " (control calls and the live channel)"
            << std::endl;
  std::cout << "  field       the editor's empty field has focus" << std::endl;
  app.launch();
  if (!app.setUp()) return failed("setup never armed the session");
  std::cout << "  armed       this Mac added to the account in the setup window, fn registered" << std::endl;

  app.microphone_.runInRealTime(true);
  std::cout << "  key down    fn, held for " << std::lround(length.count() * 1000) << " ms" << std::endl;
  app.pressFn();
  app.serveFor(std::chrono::duration_cast<std::chrono::nanoseconds>(length));
  std::cout << "  key up" << std::endl;
  app.releaseFn();
  const auto released = std::chrono::steady_clock::now();
  // The core reports the write's outcome once it has read the field back.
  const bool reported = app.serveUntil([&] { return app.actionReported(); });
  const auto verified = std::chrono::steady_clock::now() - released;
  const auto ended = app.await(WholeApp::is<CoreEvent::attemptEnded>());
  app.microphone_.runInRealTime(false);
  if (!ended) return failed("the attempt never ended");

  for (const auto& line : app.log_.lines()) {
    if (line.category == "DictationConnection") std::cout << "  connection  " << line.text << std::endl;
  }
  const auto readBack = VelunorAgent::utf8Repairing(app.field_.text());
  std::cout << "  written     \"" << kPlanned << "\"" << std::endl;
  std::cout << "  read back   \"" << readBack << "\"" << std::endl;
  if (reported) {
    std::printf("  latency     %.1f ms from the key's release to the verified write\n",
                std::chrono::duration<double, std::milli>(verified).count());
  }
  if (readBack != kPlanned) return failed("the field does not hold the planned text");
  std::cout << "done: the dictation was written and verified" << std::endl;
  return 0;
}

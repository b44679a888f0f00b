// The whole application as a program: the scripted peer on one loopback
// origin, the simulated desktop with a text editor whose empty field has
// focus, the application launched through its real entry over the testing
// core, and a scripted user who adds this computer to the account in the
// setup window and then holds fn for the length of the spoken sample.
// Prints the connection lines where they happen, then what the run's own
// records tell: the peer's final transcript, the text that reached the
// field and by which road, the client's verification, what the field reads
// back and the time from the key's release to the verified write; exits 0
// only when the field holds the peer's planned text. It needs no network,
// no desktop and no window.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorApp/harness/dictation_report.hpp"
#include "VelunorApp/harness/whole_app.hpp"
#include "velunor/audio/testing/wav_file.hpp"
#include "velunor/program/arguments.hpp"

namespace {

using VelunorApp::harness::DictationReport;
using VelunorApp::harness::WholeApp;
using VelunorCore::CoreEvent;

constexpr std::string_view kPartial = "hello from";
constexpr std::string_view kFinal = "hello from velunor";
constexpr std::string_view kPlanned = "Hello from Velunor.";

constexpr std::string_view kUsage =
    "usage: velunor-demo [--help]\n"
    "Runs the whole application once inside this program, on a simulated desktop: a text\n"
    "editor's empty field has focus, a scripted user holds fn while the built-in microphone\n"
    "plays a spoken sample, and the words are written into the field. No window, key,\n"
    "microphone, clipboard or keyring of this computer is used, and there is no dictation\n"
    "service: a scripted peer on loopback answers \"hello from velunor\" whatever the\n"
    "microphone plays. Exits 0 when the field holds the text the peer planned.\n";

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
  Sample made{{},
              static_cast<double>(wav->rate),
              "the spoken sample \"" + std::string(kPlanned) + "\" (" +
                  std::filesystem::path(VELUNOR_SPEECH_SAMPLE).filename().string() + " in the build)"};
  for (std::size_t at = 0; at + wav->channels <= wav->interleaved.size(); at += wav->channels) {
    float sum = 0;
    for (std::uint32_t channel = 0; channel < wav->channels; ++channel) sum += wav->interleaved[at + channel];
    made.mono.push_back(sum / static_cast<float>(wav->channels));
  }
  return made;
#else
  Sample made{std::vector<float>(16000), 16000,
              "a second of a 440 Hz tone (espeak-ng was not installed at build time)"};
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

// Prints the connection lines the log gained since the last call.
void printConnectionLines(const WholeApp& app, std::size_t& seen) {
  for (const auto& line : VelunorApp::harness::connectionLinesSince(app, seen)) std::cout << line << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = velunor::program::answer_arguments(argc, argv, kUsage)) return *answered;
  std::cout << "Velunor demo: the whole application, one dictation on a simulated desktop inside this program"
            << std::endl;
  std::cout << "  (no window, key, microphone, clipboard or keyring of this computer is used)" << std::endl;
  auto spoken = sample();
  if (!spoken) return 1;
  const auto length = std::chrono::duration<double>(static_cast<double>(spoken->mono.size()) / spoken->rate);
  std::cout << "  microphone  " << spoken->told << std::endl;

  WholeApp app(VelunorApp::harness::Timing::real, std::move(spoken->mono), spoken->rate);
  app.scriptDictation(kPartial, kFinal, kPlanned);
  app.completeSetup();
  if (!app.signIn()) return failed("the account could not sign in");
  std::cout << "  peer        a scripted peer on http://127.0.0.1:" << app.peer_.port()
            << " (control calls and the live channel)," << std::endl;
  std::cout << "              not a dictation service: it answers \"" << kFinal << "\" whatever the microphone plays"
            << std::endl;
  std::cout << "  field       the editor's empty field has focus" << std::endl;
  std::size_t seen = 0;
  app.launch();
  printConnectionLines(app, seen);
  if (!app.setUp()) return failed("setup never armed the session");
  std::cout << "  armed       this computer added to the account in the setup window, fn registered" << std::endl;
  printConnectionLines(app, seen);

  app.microphone_.runInRealTime(true);
  std::cout << "  key down    fn, held for " << std::lround(length.count() * 1000) << " ms" << std::endl;
  app.pressFn();
  app.serveFor(std::chrono::duration_cast<std::chrono::nanoseconds>(length));
  printConnectionLines(app, seen);
  std::cout << "  key up" << std::endl;
  app.releaseFn();
  const auto released = std::chrono::steady_clock::now();
  // The core reports the write's outcome once it has read the field back.
  const bool reported = app.serveUntil([&] { return app.actionReported(); });
  const auto verified = std::chrono::steady_clock::now() - released;
  const auto ended = app.await(WholeApp::is<CoreEvent::attemptEnded>());
  app.microphone_.runInRealTime(false);
  printConnectionLines(app, seen);
  if (!ended) return failed("the attempt never ended");

  const auto report = DictationReport::of(app, app.field_);
  for (const auto& line : report.lines()) std::cout << line << std::endl;
  if (reported) {
    std::printf("  latency     %.1f ms from the key's release to the verified write\n",
                std::chrono::duration<double, std::milli>(verified).count());
  }
  if (report.readBack != kPlanned) return failed("the field does not hold the planned text");
  std::cout << "done: the dictation was written and verified" << std::endl;
  return 0;
}

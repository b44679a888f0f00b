// One whole dictation over the live channel, as a program: the real core
// pieces (the session, the capture and uplink, the live client with its
// request signer and TLS) against the scripted dictation peer on loopback
// TLS, with a spoken sample as the microphone and an in-memory text field.
// Prints each phase as it happens, the text written and read back, and what
// the client added to the time after the key went up.

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "velunor/audio/testing/wav_file.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/program/arguments.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/testing/live_dictation_rig.hpp"

namespace {

using namespace velunor;
using session::DictationPhase;
using session::LatencyMark;
using session::ports::SessionEvent;
using Buffers = std::vector<std::pair<audio::pcm::PcmBuffer, std::optional<audio::Duration>>>;

constexpr std::string_view kPartial = "hello from";
constexpr std::string_view kFinal = "hello from velunor";
constexpr std::string_view kPlanned = "Hello from Velunor.";

constexpr std::string_view kUsage =
    "usage: velunor_dictation_road [--help]\n"
    "The core's own example of one dictation, without the shell: the session, the capture\n"
    "and the live client with its TLS against a scripted peer on loopback, a spoken sample\n"
    "as the microphone and a text field in memory. The peer is scripted: it answers\n"
    "\"hello from velunor\" whatever the microphone plays. Prints each phase as it happens,\n"
    "the text written and read back; exits 0 when the field holds the planned text.\n";

// Prints every phase as it is published and keeps the events for waiting.
class PrintingObserver final : public session::ports::SessionObserver {
 public:
  std::string debug() const override { return "PrintingObserver"; }
  void notify(SessionEvent event) override {
    if (const auto* phase = std::get_if<SessionEvent::Phase>(&event.value)) print(phase->phase);
    {
      const std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }

  // The first event from `from` on that matches; none after a minute.
  template <class Match>
  std::optional<SessionEvent> wait(Match match) {
    std::unique_lock lock(mutex_);
    std::optional<SessionEvent> found;
    changed_.wait_for(lock, std::chrono::minutes(1), [&] {
      for (; seen_ < events_.size(); ++seen_) {
        if (match(events_[seen_])) {
          found = events_[seen_++];
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  static void print(const DictationPhase& phase) {
    std::ostringstream line;
    line << "  phase  " << phase;
    if (const auto* listening = std::get_if<DictationPhase::Listening>(&phase.value); listening && listening->partial) {
      line << "  partial: \"" << protocol::text::utf8_from_utf16(*listening->partial) << '"';
    }
    if (const auto* writing = std::get_if<DictationPhase::Writing>(&phase.value); writing && writing->final_text) {
      line << "  final text: \"" << protocol::text::utf8_from_utf16(*writing->final_text) << '"';
    }
    std::cout << line.str() << std::endl;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SessionEvent> events_;
  std::size_t seen_ = 0;
};

// The spoken sample as buffers of a tenth of a second; none when the file is
// missing or not a 16-bit PCM WAV file.
std::optional<Buffers> wav_buffers(const std::string& path) {
  const auto wav = audio::testing::read_wav(path);
  if (!wav) return std::nullopt;
  const auto format = audio::pcm::PcmFormat::create(wav->channels, false, wav->rate);
  if (!format) return std::nullopt;
  const auto& samples = wav->interleaved;
  const auto channels = wav->channels;
  Buffers buffers;
  const std::size_t per_buffer = static_cast<std::size_t>(wav->rate / 10) * channels;
  for (std::size_t start = 0; start < samples.size(); start += per_buffer) {
    std::vector<float> part(
        samples.begin() + static_cast<std::ptrdiff_t>(start),
        samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), start + per_buffer)));
    const auto frames = static_cast<std::uint32_t>(part.size() / channels);
    part.resize(static_cast<std::size_t>(frames) * channels);
    if (frames == 0) break;
    auto buffer = audio::pcm::PcmBuffer::create(*format, frames, std::move(part));
    if (!buffer) return std::nullopt;
    buffers.emplace_back(std::move(*buffer), std::nullopt);
  }
  return buffers;
}

#ifndef VELUNOR_SPEECH_SAMPLE
// A second of a quiet 440 Hz tone at 16 kHz, for a build without the sample.
Buffers tone() {
  Buffers buffers;
  const auto format = audio::pcm::PcmFormat::create(1, false, 16000).value();
  for (int b = 0; b < 10; ++b) {
    std::vector<float> samples(1600);
    for (std::size_t s = 0; s < samples.size(); ++s) {
      samples[s] =
          0.2F * std::sin(2.0F * 3.14159265F * 440.0F * static_cast<float>(b * 1600 + static_cast<int>(s)) / 16000.0F);
    }
    buffers.emplace_back(audio::pcm::PcmBuffer::create(format, 1600, std::move(samples)).value(), std::nullopt);
  }
  return buffers;
}
#endif

double millis(std::optional<async::Duration> span) {
  return span ? static_cast<double>(span->to_chrono().count()) / 1e6 : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = program::answer_arguments(argc, argv, kUsage)) return *answered;
  std::cout << "Velunor: one dictation over the live channel" << std::endl;
#ifdef VELUNOR_SPEECH_SAMPLE
  auto speech = wav_buffers(VELUNOR_SPEECH_SAMPLE);
  if (!speech) {
    std::cerr << "the speech sample " << VELUNOR_SPEECH_SAMPLE << " is missing or unreadable" << std::endl;
    return 1;
  }
  std::cout << "  microphone  the spoken sample \"Hello from Velunor.\" ("
            << std::filesystem::path(VELUNOR_SPEECH_SAMPLE).filename().string() << " in the build)" << std::endl;
#else
  std::optional<Buffers> speech = tone();
  std::cout << "  microphone  a second of a 440 Hz tone (espeak-ng was not installed at build time)" << std::endl;
#endif

  auto observer = std::make_shared<PrintingObserver>();
  session::testing::LiveDictationRig rig(true, std::make_shared<async::SystemClientClock>(), observer);
  std::cout << "  peer        " << rig.peer.origin() << " (TLS, a certificate authority made for this run)"
            << std::endl;
  std::cout << "  field       \"" << protocol::text::utf8_from_utf16(rig.field->units()) << "\", caret at 6"
            << std::endl;
  rig.peer.push(client::testing::DictationScript::whole(kPartial, kFinal, kPlanned).script());

  const auto is_phase = [](auto wanted) {
    return [wanted](const SessionEvent& event) {
      const auto* phase = std::get_if<SessionEvent::Phase>(&event.value);
      return phase != nullptr && wanted(phase->phase);
    };
  };
  const auto idle_armed = is_phase([](const DictationPhase& phase) {
    const auto* idle = std::get_if<DictationPhase::Idle>(&phase.value);
    return idle != nullptr && idle->armed;
  });
  rig.session->registration_changed(session::TriggerStatus::registered);
  if (!observer->wait(idle_armed)) return 1;

  std::cout << "  key down" << std::endl;
  rig.session->hold_began(session::HoldIntent::dictate, 1);
  if (!observer->wait(is_phase(
          [](const DictationPhase& p) { return std::holds_alternative<DictationPhase::Listening>(p.value); }))) {
    return 1;
  }
  // The microphone plays the sample at its own pace, a tenth of a second at a time.
  for (auto& buffer : *speech) {
    rig.microphone->push({buffer});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::cout << "  key up" << std::endl;
  const auto key_up = std::chrono::steady_clock::now();
  rig.session->hold_ended();
  if (!rig.microphone->await_closes(1)) return 1;
  if (rig.microphone->closes().back().with_drain) rig.microphone->drained();
  const auto end = observer->wait(
      [](const SessionEvent& event) { return std::holds_alternative<SessionEvent::AttemptEnd>(event.value); });
  if (!end || !observer->wait(idle_armed)) return 1;

  const auto& record = std::get<SessionEvent::AttemptEnd>(end->value).end;
  const std::string text = protocol::text::utf8_from_utf16(rig.field->units());
  const auto& marks = record.latency;
  std::cout << "  written     \"" << kPlanned << "\" at the caret" << std::endl;
  std::cout << "  read back   \"" << text << "\"" << std::endl;
  const auto verified = rig.await_execution(0);
  if (!verified) return 1;
  std::printf(
      "  latency     %.1f ms from key up to the verified write (client-added, with a peer that answers at\n"
      "              once), of which %.1f ms from the end of audio to the planned action's arrival\n",
      static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(*verified - key_up).count()) / 1000.0,
      millis(marks.between(LatencyMark::audioEnded, LatencyMark::actionReceived)));
  const bool applied = record.terminal == session::DictationTerminal{protocol::generated::SessionOutcome::Applied};
  const bool written = text == "Hello " + std::string(kPlanned);
  std::cout << (applied && written ? "done: the dictation was written and verified" : "the dictation failed")
            << std::endl;
  return applied && written ? 0 : 1;
}

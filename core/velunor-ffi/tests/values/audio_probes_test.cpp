// The probes a live tap makes: the record of what an uplink sent, the PCM
// probe against the capture pipeline run directly, and the audio probe's
// runtime: its refusals once it stops and its teardown when it is let go.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <mutex>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "velunor/async/spawned.hpp"
#include "velunor/audio/broken_invariant.hpp"
#include "velunor/audio/capture/pipeline.hpp"
#include "velunor/ffi/ports/capture_sink.hpp"
#include "velunor/ffi/testing/audio_probes.hpp"
#include "velunor/ffi/testing/live_tap.hpp"
#include "velunor/session/ports/platform.hpp"

namespace velunor::ffi::testing::audio_probes_test {

namespace asio = boost::asio;
using audio::capture::AudioCaptureFailure;
using audio::framing::AudioChunk;
using audio::microphone::MicrophoneAuthorization;
using audio::microphone::MicrophoneInputFailure;
using Bytes = std::vector<std::uint8_t>;

AudioChunk chunk(std::size_t bytes, bool final = false, std::uint8_t fill = 1) {
  return AudioChunk{Bytes(bytes, fill), 0, final};
}

TEST(ProbeRecord, TalliesTheChunksAndJudgesTheirShape) {
  const struct {
    const char* name;
    std::vector<AudioChunk> chunks;
    generated::ProbeSent sent;
  } cases[] = {
      {"nothing sent", {}, {0, 0, 0, true, 0, 0, true, false}},
      {"whole chunks, then a shorter final one",
       {chunk(3200), chunk(3200), chunk(1600, true)},
       {3, 8000, 0, true, 1, 0, true, true}},
      {"a short chunk first", {chunk(1600), chunk(3200)}, {2, 4800, 0, false, 0, 0, false, true}},
      {"a short final chunk first", {chunk(1600, true), chunk(3200)}, {2, 4800, 0, true, 1, 0, false, true}},
      {"an empty final chunk", {chunk(3200), chunk(0, true)}, {2, 3200, 0, true, 1, 1, false, true}},
      {"an odd chunk", {chunk(3199, true)}, {1, 3199, 0, true, 1, 0, false, true}},
      {"an oversized chunk", {chunk(3202)}, {1, 3202, 0, false, 0, 0, false, true}},
      {"all zero audio", {chunk(3200, false, 0), chunk(320, true, 0)}, {2, 3520, 0, true, 1, 0, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRecord record;
    for (const auto& sent : c.chunks) record.record(sent);
    EXPECT_EQ(record.sent(), c.sent);
    EXPECT_EQ(record.summary(), std::nullopt);
  }
}

// ---- The PCM probe ----

// Interleaved float samples of two tones, one per channel.
std::vector<float> tones(std::uint32_t frames, std::uint32_t channels, double rate) {
  std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      samples[i * channels + c] =
          0.4f * static_cast<float>(std::sin(2.0 * std::numbers::pi * (440.0 + 110.0 * c) * i / rate));
    }
  }
  return samples;
}

Bytes bytes_of(const std::vector<float>& samples) {
  Bytes bytes(samples.size() * sizeof(float));
  if (!bytes.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

Bytes payloads(const std::vector<AudioChunk>& chunks) {
  Bytes bytes;
  for (const auto& made : chunks) bytes.insert(bytes.end(), made.bytes.begin(), made.bytes.end());
  return bytes;
}

TEST(PcmProbe, GivesTheBytesThePipelineMakesOfTheSameInput) {
  const struct {
    const char* name;
    double rate;
    std::uint32_t channels;
    std::vector<std::uint32_t> buffers;  // frames per buffer
  } cases[] = {
      {"48 kHz stereo", 48000, 2, {480, 4800, 1024, 7}},
      {"44.1 kHz mono", 44100, 1, {441, 4410, 100, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PcmProbe probe;
    audio::capture::AudioCapturePipeline direct;
    Bytes from_probe;
    Bytes from_pipeline;
    for (const auto frames : c.buffers) {
      const auto samples = tones(frames, c.channels, c.rate);
      const auto consumed = probe.consume(bytes_of(samples), frames, c.rate, c.channels, false);
      ASSERT_TRUE(consumed);
      from_probe.insert(from_probe.end(), consumed->begin(), consumed->end());
      const auto format = audio::pcm::PcmFormat::create(c.channels, false, c.rate);
      auto buffer = audio::pcm::PcmBuffer::create(*format, frames, samples);
      const auto chunks = direct.consume(*buffer);
      ASSERT_TRUE(chunks);
      const auto made = payloads(*chunks);
      from_pipeline.insert(from_pipeline.end(), made.begin(), made.end());
    }
    const auto last = probe.finish();
    from_probe.insert(from_probe.end(), last.begin(), last.end());
    const auto rest = payloads(direct.finish());
    from_pipeline.insert(from_pipeline.end(), rest.begin(), rest.end());
    EXPECT_FALSE(from_probe.empty());
    EXPECT_EQ(from_probe, from_pipeline);
  }
}

TEST(PcmProbe, RefusesWhatMakesNoBufferWithoutTouchingThePipeline) {
  PcmProbe probe;
  const auto samples = bytes_of(tones(160, 1, 16000));
  const struct {
    const char* name;
    Bytes samples;
    std::uint32_t frames;
    double rate;
    std::uint32_t channels;
  } cases[] = {
      {"7 bytes", Bytes(7, 0), 1, 16000, 1},
      {"9 channels", bytes_of(tones(10, 9, 16000)), 10, 16000, 9},
      {"no channel", samples, 160, 16000, 0},
      {"44100.5 Hz", samples, 160, 44100.5, 1},
      {"a frame count that does not match", samples, 161, 16000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(probe.consume(c.samples, c.frames, c.rate, c.channels, false), std::nullopt);
  }
  // Less than one chunk comes out only at the finish.
  const auto consumed = probe.consume(samples, 160, 16000, 1, false);
  ASSERT_TRUE(consumed);
  EXPECT_TRUE(consumed->empty());
  EXPECT_EQ(probe.consume(bytes_of(tones(160, 2, 16000)), 160, 16000, 2, false), std::nullopt)
      << "a format other than the first buffer's";
  EXPECT_EQ(probe.finish().size(), 320u) << "the 160 samples of the first buffer, and nothing of the refusals";
  EXPECT_THROW((void)probe.finish(), audio::BrokenInvariant);
  EXPECT_THROW((void)probe.consume(samples, 160, 16000, 1, false), audio::BrokenInvariant);
}

// ---- The audio probe ----

template <typename T>
T awaited(AsyncWork<T> call) {
  return async::awaited_on(call.runtime.executor(), std::move(call.work));
}

// Opens by keeping the sink; the test plays buffers into it.
class HeldMicrophone final : public generated::MicCapture {
 public:
  std::optional<AudioCaptureFailure> prepare(const std::string&) override {
    std::lock_guard lock(mutex_);
    ++prepares_;
    return std::nullopt;
  }
  bool is_prepared(const std::string&) override { return false; }
  std::optional<AudioCaptureFailure> open_input(const std::string&,
                                                const std::shared_ptr<ports::CaptureSink>& sink) override {
    std::lock_guard lock(mutex_);
    ++opens_;
    sink_ = sink;
    return std::nullopt;
  }
  void close(const std::optional<std::shared_ptr<ports::CaptureDrain>>& drained) override {
    std::lock_guard lock(mutex_);
    ++closes_;
    sink_.reset();
    if (drained) (*drained)->signal();
  }

  // 100 ms of a tone at 16 kHz.
  void play() {
    std::shared_ptr<ports::CaptureSink> sink;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    ASSERT_TRUE(sink);
    auto samples = tones(1600, 1, 16000);
    sink->running();
    sink->captured(std::move(samples), 1600, 16000, 1, false, std::nullopt);
  }
  int calls() const {
    std::lock_guard lock(mutex_);
    return prepares_ + opens_;
  }
  int closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<ports::CaptureSink> sink_;
  int prepares_ = 0;
  int opens_ = 0;
  int closes_ = 0;
};

class CountingClock final : public generated::CaptureClock {
 public:
  double now() override {
    std::lock_guard lock(mutex_);
    return seconds_ += 0.01;
  }

 private:
  std::mutex mutex_;
  double seconds_ = 100.0;
};

class Granted final : public generated::MicrophonePermission {
 public:
  MicrophoneAuthorization status() override { return MicrophoneAuthorization::Authorized; }
  void request(const std::shared_ptr<generated::MicrophoneRequestReply>& reply) override {
    reply->finish(MicrophoneAuthorization::Authorized);
  }
};

const AudioProbe::Failure kMissing = AudioCaptureFailure{
    AudioCaptureFailure::Input{MicrophoneInputFailure{MicrophoneInputFailure::ChosenInputMissing{}}}};
const AudioProbe::Failure kUnavailable =
    AudioCaptureFailure{AudioCaptureFailure::Input{MicrophoneInputFailure{MicrophoneInputFailure::InputUnavailable{}}}};

struct Probe : ::testing::Test {
  std::shared_ptr<AudioProbe> made() {
    auto probe =
        make_audio_probe({microphone, std::make_shared<CountingClock>(), std::make_shared<Granted>()}, std::nullopt);
    EXPECT_TRUE(probe);
    if (probe) runtimes.push_back(probe->runtime());
    return probe;
  }
  // No thread of a probe runs on once its test has ended.
  void TearDown() override {
    for (const auto& runtime : runtimes) (void)runtime->shutdown_and_join();
  }
  // Waits until the runtime has been shut down and every thread of it ended.
  static void joined(const std::shared_ptr<async::CoreRuntime>& runtime) {
    auto stopped = runtime->stopped();
    asio::io_context context;
    auto done =
        async::spawned(context.get_executor(), [](async::watch::Receiver<bool> watching) -> asio::awaitable<void> {
          while (!watching.borrow_and_update()) {
            if (!co_await watching.changed()) co_return;
          }
        }(stopped));
    context.run();
    done.get();
    EXPECT_TRUE(runtime->shutdown_and_join());
  }

  std::shared_ptr<HeldMicrophone> microphone = std::make_shared<HeldMicrophone>();
  std::vector<std::shared_ptr<async::CoreRuntime>> runtimes;
};

TEST_F(Probe, AFreshProbeHasSentNothing) {
  const auto probe = made();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->sent(), (generated::ProbeSent{0, 0, 0, true, 0, 0, true, false}));
  EXPECT_EQ(probe->started(), std::nullopt);
  EXPECT_EQ(probe->summary(), std::nullopt);
  EXPECT_EQ(probe->runtime()->thread_name(), "velunor-core");
}

TEST_F(Probe, AnInputThatIsNoIdentifierNeverReachesTheMicrophone) {
  const auto probe = made();
  ASSERT_TRUE(probe);
  for (const std::string& input : {std::string(), std::string("usb\nmic"), std::string("\u200fusb")}) {
    SCOPED_TRACE(input);
    EXPECT_EQ(awaited(probe->prepare(input)), kMissing);
    EXPECT_EQ(awaited(probe->start(input)), kMissing);
  }
  EXPECT_EQ(microphone->calls(), 0);
  EXPECT_EQ(awaited(probe->prepare("built-in")), std::nullopt);
  EXPECT_EQ(microphone->calls(), 1);
}

TEST_F(Probe, OnceItsRuntimeStopsEveryCallAnswersAtOnce) {
  const auto probe = made();
  ASSERT_TRUE(probe);
  probe->runtime()->shutdown();
  EXPECT_EQ(awaited(probe->prepare("built-in")), kUnavailable);
  EXPECT_EQ(awaited(probe->start("built-in")), kUnavailable);
  awaited(probe->finish());
  awaited(probe->cancel());
  EXPECT_EQ(microphone->calls(), 0);
  joined(probe->runtime());
}

TEST_F(Probe, ASecondStartIsAnUnavailableInput) {
  const auto probe = made();
  ASSERT_TRUE(probe);
  EXPECT_EQ(awaited(probe->start("built-in")), std::nullopt);
  EXPECT_EQ(awaited(probe->start("built-in")), kUnavailable) << "the uplink takes one capture in its life";
  awaited(probe->cancel());
}

TEST_F(Probe, LettingGoMidCaptureCancelsTheUplinkAndStopsItsRuntime) {
  const auto tap = live_tap(false);
  auto probe = made();
  ASSERT_TRUE(probe);
  tap->uplink_watch()->made(std::make_shared<audio::uplink::AudioUplink>(probe->uplink()));
  ASSERT_EQ(awaited(probe->start("built-in")), std::nullopt);
  microphone->play();
  EXPECT_EQ(tap->queue_state(), std::optional<std::string>("open"));
  EXPECT_EQ(tap->unsent_bytes(), 3200) << "nothing is bound yet: the chunk waits in the queue";
  EXPECT_EQ(tap->held_chunks(), 1);

  const auto runtime = probe->runtime();
  probe.reset();
  joined(runtime);
  EXPECT_EQ(tap->uplink_end(), std::optional<std::string>("cancelled.user"));
  EXPECT_EQ(tap->queue_state(), std::optional<std::string>("discarded"));
  EXPECT_EQ(microphone->closes(), 1);
}

}  // namespace velunor::ffi::testing::audio_probes_test

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/capture/pipeline.hpp"
#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/harness/test_objects.hpp"

// The audio probes a live tap makes: the real capture and uplink over the
// shell's microphone ports with a recording transport, and the capture
// pipeline fed with raw PCM.
namespace velunor::ffi::testing {

// Where the probe's uplink sends: it tallies the chunks and keeps the
// capture's summary.
class ProbeRecord final : public audio::uplink::UplinkTransport, public audio::uplink::AudioUplinkObserver {
 public:
  std::string debug_form() const override { return "ProbeRecord"; }

  boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> send(
      audio::framing::AudioChunk chunk) override;
  boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> end_audio() override;
  void abort() override {}

  void started(const audio::capture::CaptureStartReport&) override {}
  void capture_finished(const audio::capture::CaptureSummary& summary) override;
  void audio_ended() override {}

  // One chunk into the tally: counts, sizes and the shape of the sequence
  // (whole 3200-byte chunks, then at most one shorter even one).
  void record(const audio::framing::AudioChunk& chunk);
  generated::ProbeSent sent() const;
  std::optional<audio::capture::CaptureSummary> summary() const;

 private:
  mutable std::mutex mutex_;
  generated::ProbeSent sent_{0, 0, 0, true, 0, 0, true, false};
  std::optional<audio::capture::CaptureSummary> summary_;
  bool chunking_ = false;
};

struct AudioProbePorts {
  std::shared_ptr<generated::MicCapture> microphone;
  std::shared_ptr<generated::CaptureClock> clock;
  std::shared_ptr<generated::MicrophonePermission> permission;
};

// The capture controller and one audio uplink on a runtime of the probe's
// own. Releasing the last reference cancels the uplink and stops the
// runtime in the background.
class AudioProbe final : public harness::CoreAudioProbeObject, public std::enable_shared_from_this<AudioProbe> {
 public:
  using Failure = std::optional<audio::capture::AudioCaptureFailure>;

  AudioProbe(std::shared_ptr<async::CoreRuntime> runtime, std::shared_ptr<audio::capture::CaptureController> capture,
             audio::uplink::AudioUplink uplink, std::shared_ptr<ProbeRecord> record)
      : runtime_(std::move(runtime)),
        capture_(std::move(capture)),
        uplink_(std::move(uplink)),
        record_(std::move(record)) {}
  AudioProbe(const AudioProbe&) = delete;
  AudioProbe& operator=(const AudioProbe&) = delete;
  ~AudioProbe() override;

  AsyncWork<Failure> prepare(std::string input) override;
  AsyncWork<Failure> start(std::string input) override;
  AsyncWork<void> finish() override;
  AsyncWork<void> cancel() override;
  void open() override;
  generated::ProbeSent sent() override { return record_->sent(); }
  std::optional<audio::capture::CaptureStartReport> started() override { return uplink_.start_report(); }
  std::optional<audio::capture::CaptureSummary> summary() override { return record_->summary(); }

  const audio::uplink::AudioUplink& uplink() const noexcept { return uplink_; }
  const std::shared_ptr<async::CoreRuntime>& runtime() const noexcept { return runtime_; }

 private:
  AsyncWork<Failure> on_pool(std::move_only_function<Failure()> work);
  AsyncWork<void> on_pool_ignoring(std::move_only_function<void()> work);

  std::shared_ptr<async::CoreRuntime> runtime_;
  std::shared_ptr<audio::capture::CaptureController> capture_;
  audio::uplink::AudioUplink uplink_;
  std::shared_ptr<ProbeRecord> record_;
};

// None when the probe's runtime cannot be built. The dictation limit is
// `dictation_ms` when given, else the protocol's.
std::shared_ptr<AudioProbe> make_audio_probe(AudioProbePorts ports, std::optional<std::uint32_t> dictation_ms);

// Float PCM, read little-endian as on this machine, through one capture
// pipeline; the answers are the PCM bytes of the chunks it made.
class PcmProbe final : public harness::CorePcmProbeObject {
 public:
  std::optional<std::vector<std::uint8_t>> consume(std::vector<std::uint8_t> samples, std::uint32_t frames,
                                                   double sample_rate, std::uint32_t channels,
                                                   bool non_interleaved) override;
  // A second finish, or a consume after it, is a broken invariant of the
  // pipeline and throws.
  std::vector<std::uint8_t> finish() override;

 private:
  std::mutex mutex_;
  audio::capture::AudioCapturePipeline pipeline_;
};

}  // namespace velunor::ffi::testing

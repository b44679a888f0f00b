#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <velunor/async/mpsc.hpp>
#include <velunor/async/runtime_handle.hpp>

#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/capture/port.hpp"
#include "velunor/audio/capture/types.hpp"
#include "velunor/audio/duration_cap.hpp"
#include "velunor/audio/level/ballistics.hpp"
#include "velunor/audio/level/meter_sink.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/audio/pcm/format.hpp"
#include "velunor/audio/capture/pipeline.hpp"
#include "velunor/audio/capture/queue.hpp"

namespace velunor::audio::capture {

class CaptureController;

// What a capture reports to the uplink that watches it. Dropping it while the
// capture still runs stops the capture and discards its unsent audio.
class CaptureEvents {
 public:
  CaptureEvents(async::mpsc::Receiver<AudioCaptureEvent> receiver, std::weak_ptr<CaptureSink> sink) noexcept
      : receiver_(std::move(receiver)), sink_(std::move(sink)) {}
  CaptureEvents(CaptureEvents&& other) noexcept;
  CaptureEvents& operator=(CaptureEvents&&) = delete;
  ~CaptureEvents();

  // The next event, or none once the capture's event queue closed.
  boost::asio::awaitable<std::optional<AudioCaptureEvent>> next() { return receiver_.receive(); }

 private:
  async::mpsc::Receiver<AudioCaptureEvent> receiver_;
  std::weak_ptr<CaptureSink> sink_;
  bool moved_ = false;
};

// The microphone operations the session and the uplink use.
class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  // None when no capture is current or it feeds another queue; otherwise
  // whether the current capture has received its first buffer.
  virtual std::optional<bool> accepted_frames_for(const std::shared_ptr<UnsentAudioQueue>& queue) = 0;
  virtual std::expected<void, AudioCaptureFailure> prepare(const microphone::MicrophoneInputId& input) = 0;
  virtual void unprepare() = 0;
  virtual std::expected<CaptureEvents, AudioCaptureFailure> start(const microphone::MicrophoneInputId& input,
                                                                  std::shared_ptr<UnsentAudioQueue> queue,
                                                                  std::shared_ptr<level::LevelSender> level_sender) = 0;
  virtual void finish() = 0;
  virtual void cancel() = 0;
  virtual void cancel_for(const std::shared_ptr<UnsentAudioQueue>& queue) = 0;
};

// One capture: the object the shell's microphone feeds from its audio thread.
// It conditions, frames and meters each buffer, enforces the dictation length
// limit and admits the chunks into the uplink's queue. It ends exactly once;
// afterwards every call is ignored (`running` still records the device start).
class CaptureSink : public std::enable_shared_from_this<CaptureSink> {
 public:
  struct Setup {
    async::RuntimeHandle runtime;
    std::weak_ptr<CaptureController> controller;
    Duration started_at;
    CaptureConfiguration configuration;
    std::shared_ptr<UnsentAudioQueue> queue;
    std::shared_ptr<CaptureClock> clock;
    std::uint64_t run = 0;
    bool prepared = false;
    // The longest capture, in place of the protocol's dictation limit.
    std::optional<std::int64_t> max_dictation_ms;
  };
  CaptureSink(Setup setup, async::mpsc::Sender<AudioCaptureEvent> events,
              std::shared_ptr<level::LevelSender> level_sender);

  // One buffer, with the capture time of its first frame when known.
  void captured(const pcm::PcmBuffer& buffer, std::optional<Duration> first_frame_time);
  void running();
  void failed(const AudioCaptureFailure& failure);

  std::uint64_t run() const noexcept { return setup_.run; }
  const std::shared_ptr<UnsentAudioQueue>& queue() const noexcept { return setup_.queue; }
  bool first_buffer_seen() const;
  bool ended() const;

 private:
  friend class CaptureController;
  friend class CaptureDrain;
  friend class CaptureEvents;
  struct Ending;
  struct AfterUnlock {
    std::optional<QueueWaiter> waiter;
    bool release_due = false;
    std::optional<float> level;
  };

  void signal();
  void request_finish();
  void cancel();
  void close(const AudioCaptureFailure& failure);
  void events_dropped();

  // Under the sink lock.
  AfterUnlock end_locked(const Ending& ending);
  AfterUnlock finished_locked(CaptureEndedBy ended_by, Duration now);
  AfterUnlock admit_locked(std::uint64_t bytes, std::vector<framing::AudioChunk> chunks);
  void stop_locked();
  // Without any lock.
  void after_unlock(AfterUnlock after);

  const Setup setup_;
  const std::uint64_t max_samples_;
  mutable std::mutex mutex_;
  std::optional<AudioCapturePipeline> pipeline_;
  AudioDurationCap cap_;
  TimestampContinuity continuity_;
  std::optional<Duration> device_started_;
  std::optional<Duration> finish_requested_at_;
  std::optional<async::mpsc::Sender<AudioCaptureEvent>> events_;
  level::LevelBallistics ballistics_;
  std::shared_ptr<level::MeterSink> meter_;
  bool first_buffer_seen_ = false;
  bool ended_ = false;
};

// The core's side of the microphone: at most one capture is current; a new
// start replaces it. The microphone port is called under the controller lock.
class CaptureController final : public AudioCapture, public std::enable_shared_from_this<CaptureController> {
 public:
  struct Ports {
    std::shared_ptr<microphone::MicrophonePermission> permission;
    std::shared_ptr<MicCapture> microphone;
    std::shared_ptr<CaptureClock> clock;
  };
  // `max_dictation_ms`, when given, bounds each capture in place of the
  // protocol's dictation limit (a test harness's short dictations).
  static std::shared_ptr<CaptureController> create(async::RuntimeHandle runtime, CaptureConfiguration configuration,
                                                   Ports ports,
                                                   std::optional<std::int64_t> max_dictation_ms = std::nullopt);
  CaptureController(async::RuntimeHandle runtime, CaptureConfiguration configuration, Ports ports,
                    std::optional<std::int64_t> max_dictation_ms = std::nullopt);

  std::optional<bool> accepted_frames_for(const std::shared_ptr<UnsentAudioQueue>& queue) override;
  std::expected<void, AudioCaptureFailure> prepare(const microphone::MicrophoneInputId& input) override;
  void unprepare() override;
  std::expected<CaptureEvents, AudioCaptureFailure> start(const microphone::MicrophoneInputId& input,
                                                          std::shared_ptr<UnsentAudioQueue> queue,
                                                          std::shared_ptr<level::LevelSender> level_sender) override;
  void finish() override;
  void cancel() override;
  void cancel_for(const std::shared_ptr<UnsentAudioQueue>& queue) override;

  // Closes the microphone of a capture that ended by itself, unless another
  // capture has become current meanwhile.
  void release(std::uint64_t run);

  // "CaptureController { running: false, runs: 0, configuration: ... }"
  std::string debug_form() const;

 private:
  void cancel_locked();

  async::RuntimeHandle runtime_;
  CaptureConfiguration configuration_;
  Ports ports_;
  std::optional<std::int64_t> max_dictation_ms_;
  mutable std::mutex mutex_;
  std::shared_ptr<CaptureSink> current_;
  std::uint64_t runs_ = 0;
};

}  // namespace velunor::audio::capture

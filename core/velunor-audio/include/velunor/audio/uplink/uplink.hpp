#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <velunor/async/runtime_handle.hpp>
#include <velunor/async/watch.hpp>

#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/capture/types.hpp"
#include "velunor/audio/framing/chunk.hpp"
#include "velunor/audio/capture/queue.hpp"

namespace velunor::audio::uplink {

// Why an uplink was cancelled. CaptureCancelled is the uplink's own: its
// capture was discarded.
enum class UplinkCancel : std::uint8_t { User, HoldCancelled, Disconnected, SessionEnded, CaptureCancelled };

struct UplinkFailure {
  // More audio waited unsent than the protocol allows; `streaming` tells
  // whether a transport was bound at the time.
  struct UnsentAudio {
    capture::SessionFailure failure;
    bool streaming = false;
    friend bool operator==(const UnsentAudio&, const UnsentAudio&) = default;
  };
  struct Capture {
    capture::AudioCaptureFailure failure;
    friend bool operator==(const Capture&, const Capture&) = default;
  };
  // A send or the end of the audio failed.
  struct Transport {
    friend bool operator==(const Transport&, const Transport&) = default;
  };
  // A chunk came out of order.
  struct InternalGap {
    friend bool operator==(const InternalGap&, const InternalGap&) = default;
  };
  std::variant<UnsentAudio, Capture, Transport, InternalGap> value;
  friend bool operator==(const UplinkFailure&, const UplinkFailure&) = default;
};

// How the audio of one attempt ended; an uplink records exactly one.
struct AudioUplinkEnd {
  struct Finished {
    capture::CaptureEndedBy ended_by;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  struct Cancelled {
    UplinkCancel reason;
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct Failed {
    UplinkFailure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Finished, Cancelled, Failed> value;
  friend bool operator==(const AudioUplinkEnd&, const AudioUplinkEnd&) = default;
};

// "Finished(Release)", "Cancelled(User)", "Failed(UnsentAudio(streaming: true))".
std::string debug_form(const AudioUplinkEnd& end);

// A send or an end of the audio that did not go through.
struct UplinkTransportFailure {
  friend bool operator==(const UplinkTransportFailure&, const UplinkTransportFailure&) = default;
};

// Port (implemented by the session over the live session): where the audio
// goes. Never two sends at once; sequences 0, 1, 2, … in order.
class UplinkTransport {
 public:
  virtual ~UplinkTransport() = default;
  virtual std::string debug_form() const = 0;
  virtual boost::asio::awaitable<std::expected<void, UplinkTransportFailure>> send(framing::AudioChunk chunk) = 0;
  // Once, after the last chunk was handed over.
  virtual boost::asio::awaitable<std::expected<void, UplinkTransportFailure>> end_audio() = 0;
  // The uplink ended abnormally: stop at once.
  virtual void abort() = 0;
};

// Port (implemented by the session's attempt); called from the uplink's
// tasks, never under a lock.
class AudioUplinkObserver {
 public:
  virtual ~AudioUplinkObserver() = default;
  virtual std::string debug_form() const = 0;
  virtual void started(const capture::CaptureStartReport& report) = 0;
  virtual void capture_finished(const capture::CaptureSummary& summary) = 0;
  virtual void audio_ended() = 0;
};

class UplinkShared;

// Carries one attempt's audio from its capture to a transport. Every way it
// ends goes through one conclusion, which records the first end, stops what
// still runs and publishes the end. Copies share one uplink.
class AudioUplink {
 public:
  static AudioUplink create(std::shared_ptr<capture::AudioCapture> capture, capture::ProtocolLimits limits,
                            async::RuntimeHandle runtime, std::shared_ptr<AudioUplinkObserver> observer = nullptr);
  static AudioUplink with_queue(std::shared_ptr<capture::AudioCapture> capture,
                                std::shared_ptr<capture::UnsentAudioQueue> queue, async::RuntimeHandle runtime,
                                std::shared_ptr<AudioUplinkObserver> observer = nullptr);

  // Starts this uplink's capture; a second start is a broken invariant.
  std::expected<void, capture::AudioCaptureFailure> start(const microphone::MicrophoneInputId& input,
                                                          std::shared_ptr<level::LevelSender> level_sender = nullptr);
  // Binds the transport and starts sending; ignored once ended or bound.
  void open(std::shared_ptr<UplinkTransport> transport);
  void finish();
  void cancel(UplinkCancel reason);

  std::optional<AudioUplinkEnd> end() const;
  std::optional<capture::CaptureStartReport> start_report() const;
  std::optional<bool> accepted_frames() const;
  capture::UnsentAudioSnapshot snapshot() const;
  const std::shared_ptr<capture::UnsentAudioQueue>& queue() const;
  // Sees none until the uplink concludes, then its end.
  async::watch::Receiver<std::optional<AudioUplinkEnd>> end_changes() const;
  // Sets what is called once the capture's start report is recorded and
  // once the uplink has ended, on the thread that recorded it, with no lock
  // held: a reader waiting for either blocks on that call instead of
  // sampling the uplink. Null, the default, calls nothing.
  void listen_changes(void (*changed)());

 private:
  explicit AudioUplink(std::shared_ptr<UplinkShared> shared) noexcept : shared_(std::move(shared)) {}
  std::shared_ptr<UplinkShared> shared_;
};

}  // namespace velunor::audio::uplink

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/capture/types.hpp"
#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/generated/audio_ports.hpp"
#include "velunor/ffi/generated/test_dictation.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/session/ports/live_session.hpp"
#include "velunor/session/ports/session_account.hpp"

// The clocks and the scripted dictation server a test harness makes across
// the boundary and hands back in a core's test block, the live tap it puts in
// a core's configuration, and the audio probes the tap makes. Only the
// testing core library implements them; the product core refuses to make one.
namespace velunor::client::live {
class WebSocketConnector;
}  // namespace velunor::client::live

namespace velunor::session::ports {
class UplinkWatch;
}  // namespace velunor::session::ports

namespace velunor::ffi::generated {
struct ProbeSent;
}  // namespace velunor::ffi::generated

namespace velunor::ffi::harness {

// A manual clock: time moves only when the harness advances it.
class TestClockObject {
 public:
  virtual ~TestClockObject() = default;
  virtual void advance(async::Duration by) = 0;
  virtual async::Duration now() = 0;
  // Sleeps waiting on the clock, saturated at the largest u32.
  virtual std::uint32_t pending_sleepers() = 0;
};

// A wall clock the harness sets.
class TestWallClockObject {
 public:
  virtual ~TestWallClockObject() = default;
  virtual void set(std::int64_t milliseconds) = 0;
};

// The scripted dictation server: in a test core it is both the session's
// live-session opener and its account. The harness scripts the peer and
// reads back what the session sent to the latest session it opened.
class TestDictationServerObject {
 public:
  virtual ~TestDictationServerObject() = default;

  // `canonical` is the JSON of one server payload.
  virtual std::expected<void, generated::TestLiveError> emit(std::vector<std::uint8_t> canonical) = 0;
  virtual std::expected<void, generated::TestLiveError> fail(generated::TestLiveFailure failure) = 0;
  virtual void hold(std::optional<protocol::generated::Preferences> preferences,
                    std::optional<async::Duration> confirmed_ago) = 0;
  virtual void admit() = 0;
  virtual void set_immediate(bool immediate) = 0;
  virtual void set_open_failure(std::optional<generated::TestLiveFailure> failure) = 0;

  virtual std::uint32_t opened_count() = 0;
  virtual std::uint32_t evidence_reads() = 0;
  virtual std::vector<std::uint8_t> sent_audio() = 0;
  virtual std::uint32_t audio_frames() = 0;
  virtual std::uint32_t audio_ended() = 0;
  virtual std::uint32_t cancelled() = 0;
  virtual std::uint32_t aborted() = 0;
  virtual std::vector<std::string> started() = 0;
  virtual std::vector<protocol::generated::ActionResult> action_results() = 0;

  // The server in its two roles for the core's dictation session.
  virtual std::shared_ptr<session::ports::LiveSessionOpening> opening() const = 0;
  virtual std::shared_ptr<session::ports::SessionAccount> account() const = 0;
};

// Runs the capture controller and an audio uplink of its own over the
// shell's microphone ports and records what the uplink would have sent.
class CoreAudioProbeObject {
 public:
  virtual ~CoreAudioProbeObject() = default;
  virtual AsyncWork<std::optional<audio::capture::AudioCaptureFailure>> prepare(std::string input) = 0;
  virtual AsyncWork<std::optional<audio::capture::AudioCaptureFailure>> start(std::string input) = 0;
  virtual AsyncWork<void> finish() = 0;
  virtual AsyncWork<void> cancel() = 0;
  virtual void open() = 0;
  virtual generated::ProbeSent sent() = 0;
  virtual std::optional<audio::capture::CaptureStartReport> started() = 0;
  virtual std::optional<audio::capture::CaptureSummary> summary() = 0;
};

// Float PCM through a fresh capture pipeline; the answers are the bytes of
// the chunks it made.
class CorePcmProbeObject {
 public:
  virtual ~CorePcmProbeObject() = default;
  // None for arguments that make no buffer and for a buffer the pipeline
  // refuses.
  virtual std::optional<std::vector<std::uint8_t>> consume(std::vector<std::uint8_t> samples, std::uint32_t frames,
                                                           double sample_rate, std::uint32_t channels,
                                                           bool non_interleaved) = 0;
  virtual std::vector<std::uint8_t> finish() = 0;
};

// Between a test core's live client and its WebSocket connector. The harness
// drives and reads it through the boundary; the core wraps its connector in
// it and makes it the session's uplink watch.
class LiveTapObject {
 public:
  virtual ~LiveTapObject() = default;

  // The core's side.
  virtual bool replayed() const = 0;
  // Each channel's reading pump is a task of `runtime`, so that the
  // runtime's shutdown ends it; without one, it runs on the executor the
  // channel was opened on.
  virtual std::shared_ptr<const client::live::WebSocketConnector> connector(
      std::shared_ptr<const client::live::WebSocketConnector> inner, std::optional<async::RuntimeHandle> runtime) = 0;
  virtual std::shared_ptr<session::ports::UplinkWatch> uplink_watch() = 0;

  // The harness's side.
  virtual std::optional<std::shared_ptr<CoreAudioProbeObject>> audio_probe(
      std::shared_ptr<generated::MicCapture> microphone, std::shared_ptr<generated::CaptureClock> clock,
      std::shared_ptr<generated::MicrophonePermission> permission, std::optional<std::uint32_t> dictation_ms) = 0;
  virtual std::shared_ptr<CorePcmProbeObject> pcm_probe() = 0;
  virtual void hold() = 0;
  virtual void release() = 0;
  virtual void forward() = 0;
  virtual void sever() = 0;
  virtual void hold_events(bool hold) = 0;
  virtual void hold_acceptance(bool hold) = 0;
  virtual bool accepted() = 0;
  virtual bool acceptance_held() = 0;
  virtual bool finished() = 0;
  virtual bool in_flight() = 0;
  virtual bool is_holding() = 0;
  virtual bool sent_context_text() = 0;
  virtual std::uint32_t aborted() = 0;
  virtual std::uint32_t ended_audio() = 0;
  virtual std::uint32_t opened() = 0;
  virtual std::uint32_t results_sent() = 0;
  virtual std::uint32_t sent_chunks() = 0;
  virtual std::int64_t held_chunks() = 0;
  virtual std::int64_t high_water_bytes() = 0;
  virtual std::int64_t unsent_bytes() = 0;
  virtual std::uint64_t sent_bytes() = 0;
  virtual std::string server() = 0;
  virtual std::optional<std::string> queue_state() = 0;
  virtual std::optional<std::string> session_id() = 0;
  virtual std::optional<std::string> uplink_end() = 0;
};

// The constructors the boundary calls; without the test harness they throw
// "velunor: test harness not built".
std::shared_ptr<TestClockObject> make_test_clock();
std::shared_ptr<TestWallClockObject> make_test_wall_clock(std::int64_t milliseconds);
std::shared_ptr<TestDictationServerObject> make_test_dictation_server();
std::shared_ptr<LiveTapObject> make_live_tap(bool replayed);

}  // namespace velunor::ffi::harness

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velunor/async/client_clock.hpp"
#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/session/attempt/phase.hpp"
#include "velunor/session/ports/live_session.hpp"
#include "velunor/session/reliability/attempt_end.hpp"
#include "velunor/session/session/command.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/facts.hpp"

// The checks a hold passes while it begins, and the two joints of an
// attempt's audio: the uplink's reports to the loop and its sends over the
// live session.
namespace velunor::session {

namespace hold {

// How the application policy judges writing into the target for the intent:
// none when it does not refuse. Without an access nothing is refused; a
// policy key that cannot be built counts as unavailable.
std::optional<reliability::PolicyRefusal> policy_refused(const client::policy::ApplicationPolicyAccess* access,
                                                         const target::TargetFacts& facts, HoldIntent intent);

// The target refusal of a hold the policy refused.
target::TargetRefusal policy_refusal(std::optional<std::string> application_name);

// Whether a context captured for replacing may be replaced.
std::optional<DictationRefusal> refusal_replacing(const target::CapturedContext& context,
                                                  std::optional<std::string> application_name);

// The refusal of a dictation whose context found the field secure on a
// recheck; none for any other context.
std::optional<target::TargetRefusal> secure_recheck_refusal(const target::CapturedContext& context,
                                                            std::optional<std::string> application_name);

// What a capture that failed to start makes of the microphone failure.
DictationMicrophoneFailure microphone_failure(const audio::capture::AudioCaptureFailure& failure);

}  // namespace hold

// The uplink's reports of one attempt, posted to the loop.
class AttemptUplink final : public audio::uplink::AudioUplinkObserver {
 public:
  AttemptUplink(DictationAttemptId attempt, Poster poster, std::shared_ptr<const async::ClientClock> clock)
      : attempt_(attempt), poster_(std::move(poster)), clock_(std::move(clock)) {}

  // AttemptUplink { attempt: .., poster: Poster { sender: .. }, clock: .. }
  std::string debug_form() const override;
  void started(const audio::capture::CaptureStartReport& report) override;
  void capture_finished(const audio::capture::CaptureSummary& summary) override;
  void audio_ended() override;

 private:
  DictationAttemptId attempt_;
  Poster poster_;
  std::shared_ptr<const async::ClientClock> clock_;
};

// Sends one attempt's audio over its live session. Every failed send is a
// transport failure to the uplink; the error itself goes nowhere.
class LiveUplinkTransport final : public audio::uplink::UplinkTransport {
 public:
  explicit LiveUplinkTransport(std::shared_ptr<ports::LiveSession> live) : live_(std::move(live)) {}

  // LiveUplinkTransport { live: .. }
  std::string debug_form() const override;
  boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> send(
      audio::framing::AudioChunk chunk) override;
  boost::asio::awaitable<std::expected<void, audio::uplink::UplinkTransportFailure>> end_audio() override;
  void abort() override;

 private:
  std::shared_ptr<ports::LiveSession> live_;
};

}  // namespace velunor::session

#pragma once

#include <memory>
#include <optional>
#include <variant>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/capture/port.hpp"
#include "velunor/audio/microphone/inputs.hpp"
#include "velunor/audio/microphone/permission.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/session/ports/live_session.hpp"
#include "velunor/session/ports/observer.hpp"
#include "velunor/session/ports/platform.hpp"
#include "velunor/session/ports/session_account.hpp"
#include "velunor/session/ports/template_library_store.hpp"
#include "velunor/session/ports/text_inserter.hpp"
#include "velunor/session/target/focused_target.hpp"

// The ports the dictation session is built from: the shell's side, the
// server's side, and the set the session loop owns once both are joined.
namespace velunor::session {

class SessionPlatform;
class SessionClient;
struct SessionPorts;
SessionPorts compose(SessionPlatform platform, SessionClient client, const async::RuntimeHandle& runtime);

// The shell's microphone and the clock that stamps its audio; the session
// builds the capture controller over them.
struct MicrophoneSource {
  std::shared_ptr<audio::capture::MicCapture> microphone;
  std::shared_ptr<audio::capture::CaptureClock> clock;
};

// A microphone to capture from, or a ready capture used as it is.
using CaptureSource = std::variant<MicrophoneSource, std::shared_ptr<audio::capture::AudioCapture>>;

class SessionPlatform {
 public:
  // The required ports; every other port has its default.
  static SessionPlatform make(CaptureSource capture,
                              std::shared_ptr<audio::microphone::MicrophonePermission> permission,
                              std::shared_ptr<audio::microphone::MicrophoneInputs> inputs,
                              std::shared_ptr<ports::FocusedTarget> target);

  SessionPlatform with_inserter(std::shared_ptr<ports::TextInserter> inserter) &&;
  SessionPlatform with_prefs(std::shared_ptr<ports::LocalPrefs> prefs) &&;
  SessionPlatform with_disruptions(std::shared_ptr<ports::SystemDisruptions> disruptions) &&;
  SessionPlatform with_observer(std::shared_ptr<ports::SessionObserver> observer) &&;
  SessionPlatform with_uplink_watch(std::shared_ptr<ports::UplinkWatch> watch) &&;

 private:
  friend SessionPorts compose(SessionPlatform platform, SessionClient client, const async::RuntimeHandle& runtime);
  SessionPlatform() = default;

  CaptureSource capture_;
  std::shared_ptr<audio::microphone::MicrophonePermission> permission_;
  std::shared_ptr<audio::microphone::MicrophoneInputs> inputs_;
  std::shared_ptr<ports::FocusedTarget> target_;
  std::shared_ptr<ports::TextInserter> inserter_;
  std::shared_ptr<ports::LocalPrefs> prefs_;
  std::shared_ptr<ports::SystemDisruptions> disruptions_;
  std::shared_ptr<ports::SessionObserver> observer_;
  std::shared_ptr<ports::UplinkWatch> uplink_watch_;
};

class SessionClient {
 public:
  // The required ports; the system's clocks, no application policy.
  static SessionClient make(std::shared_ptr<ports::LiveSessionOpening> opening,
                            std::shared_ptr<ports::SessionAccount> account);

  SessionClient with_clock(std::shared_ptr<async::ClientClock> clock) &&;
  SessionClient with_wall_clock(std::shared_ptr<async::WallClock> wall_clock) &&;
  SessionClient with_application_policy(std::shared_ptr<client::policy::ApplicationPolicyAccess> policy) &&;
  // The template library that switches are learned into; none: no learning.
  SessionClient with_templates(std::shared_ptr<ports::TemplateLibraryStore> templates) &&;

  const protocol::generated::constants::ProtocolLimits& limits() const noexcept { return limits_; }

 private:
  friend SessionPorts compose(SessionPlatform platform, SessionClient client, const async::RuntimeHandle& runtime);
  SessionClient() = default;

  std::shared_ptr<ports::LiveSessionOpening> opening_;
  std::shared_ptr<ports::SessionAccount> account_;
  std::shared_ptr<async::ClientClock> clock_;
  std::shared_ptr<async::WallClock> wall_clock_;
  std::shared_ptr<client::policy::ApplicationPolicyAccess> policy_;
  std::shared_ptr<ports::TemplateLibraryStore> templates_;
  protocol::generated::constants::ProtocolLimits limits_;
};

// The joined ports the session loop owns.
struct SessionPorts {
  std::shared_ptr<audio::microphone::MicrophonePermission> permission;
  std::shared_ptr<audio::microphone::MicrophoneInputs> inputs;
  std::shared_ptr<audio::capture::AudioCapture> capture;
  std::shared_ptr<ports::LocalPrefs> prefs;
  std::shared_ptr<ports::FocusedTarget> target;
  std::shared_ptr<ports::LiveSessionOpening> opening;
  std::shared_ptr<ports::SessionAccount> account;
  std::shared_ptr<ports::TextInserter> inserter;
  std::shared_ptr<ports::SystemDisruptions> disruptions;
  // The session clock: every mark, watchdog and hold time is read from it.
  std::shared_ptr<async::ClientClock> clock;
  std::shared_ptr<ports::SessionObserver> observer;
  std::shared_ptr<async::WallClock> wall_clock;
  std::shared_ptr<client::policy::ApplicationPolicyAccess> policy;
  std::shared_ptr<ports::UplinkWatch> uplink_watch;
  // None: switches are not learned.
  std::shared_ptr<ports::TemplateLibraryStore> templates;
};

// Joins both sides; a microphone source gets a capture controller with a
// start budget of 150 ms and the protocol's limits.
SessionPorts compose(SessionPlatform platform, SessionClient client, const async::RuntimeHandle& runtime);

}  // namespace velunor::session

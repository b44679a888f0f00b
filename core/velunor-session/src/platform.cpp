#include "velunor/session/platform.hpp"

#include <utility>

#include "velunor/session/ports/declined_inserter.hpp"

namespace velunor::session {

SessionPlatform SessionPlatform::make(CaptureSource capture,
                                      std::shared_ptr<audio::microphone::MicrophonePermission> permission,
                                      std::shared_ptr<audio::microphone::MicrophoneInputs> inputs,
                                      std::shared_ptr<ports::FocusedTarget> target) {
  SessionPlatform platform;
  platform.capture_ = std::move(capture);
  platform.permission_ = std::move(permission);
  platform.inputs_ = std::move(inputs);
  platform.target_ = std::move(target);
  platform.inserter_ = std::make_shared<ports::DeclinedInserter>();
  platform.prefs_ = std::make_shared<ports::DefaultPrefs>();
  platform.disruptions_ = std::make_shared<ports::NoDisruptions>();
  platform.observer_ = std::make_shared<ports::NoopObserver>();
  return platform;
}

SessionPlatform SessionPlatform::with_inserter(std::shared_ptr<ports::TextInserter> inserter) && {
  inserter_ = std::move(inserter);
  return std::move(*this);
}

SessionPlatform SessionPlatform::with_prefs(std::shared_ptr<ports::LocalPrefs> prefs) && {
  prefs_ = std::move(prefs);
  return std::move(*this);
}

SessionPlatform SessionPlatform::with_disruptions(std::shared_ptr<ports::SystemDisruptions> disruptions) && {
  disruptions_ = std::move(disruptions);
  return std::move(*this);
}

SessionPlatform SessionPlatform::with_observer(std::shared_ptr<ports::SessionObserver> observer) && {
  observer_ = std::move(observer);
  return std::move(*this);
}

SessionPlatform SessionPlatform::with_uplink_watch(std::shared_ptr<ports::UplinkWatch> watch) && {
  uplink_watch_ = std::move(watch);
  return std::move(*this);
}

SessionClient SessionClient::make(std::shared_ptr<ports::LiveSessionOpening> opening,
                                  std::shared_ptr<ports::SessionAccount> account) {
  SessionClient client;
  client.opening_ = std::move(opening);
  client.account_ = std::move(account);
  client.clock_ = std::make_shared<async::SystemClientClock>();
  client.wall_clock_ = std::make_shared<async::SystemWallClock>();
  return client;
}

SessionClient SessionClient::with_clock(std::shared_ptr<async::ClientClock> clock) && {
  clock_ = std::move(clock);
  return std::move(*this);
}

SessionClient SessionClient::with_wall_clock(std::shared_ptr<async::WallClock> wall_clock) && {
  wall_clock_ = std::move(wall_clock);
  return std::move(*this);
}

SessionClient SessionClient::with_application_policy(
    std::shared_ptr<client::policy::ApplicationPolicyAccess> policy) && {
  policy_ = std::move(policy);
  return std::move(*this);
}

SessionClient SessionClient::with_templates(std::shared_ptr<ports::TemplateLibraryStore> templates) && {
  templates_ = std::move(templates);
  return std::move(*this);
}

SessionPorts compose(SessionPlatform platform, SessionClient client, const async::RuntimeHandle& runtime) {
  std::shared_ptr<audio::capture::AudioCapture> capture;
  if (auto* source = std::get_if<MicrophoneSource>(&platform.capture_)) {
    capture = audio::capture::CaptureController::create(
        runtime, audio::capture::CaptureConfiguration{client.limits_, audio::Duration::from_millis(150)},
        {platform.permission_, std::move(source->microphone), std::move(source->clock)});
  } else {
    capture = std::get<std::shared_ptr<audio::capture::AudioCapture>>(std::move(platform.capture_));
  }
  return SessionPorts{
      std::move(platform.permission_), std::move(platform.inputs_),       std::move(capture),
      std::move(platform.prefs_),      std::move(platform.target_),       std::move(client.opening_),
      std::move(client.account_),      std::move(platform.inserter_),     std::move(platform.disruptions_),
      std::move(client.clock_),        std::move(platform.observer_),     std::move(client.wall_clock_),
      std::move(client.policy_),       std::move(platform.uplink_watch_), std::move(client.templates_)};
}

}  // namespace velunor::session

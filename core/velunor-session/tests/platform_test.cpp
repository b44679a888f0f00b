#include "velunor/session/platform.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "target_test_support.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/audio/testing/fake_microphone.hpp"
#include "velunor/session/ports/declined_inserter.hpp"
#include "velunor/session/testing/recording_observer.hpp"
#include "velunor/session/testing/test_dictation_server.hpp"

namespace velunor::session {
namespace {

class NoInputs final : public audio::microphone::MicrophoneInputs {
 public:
  std::string debug_form() const override { return "NoInputs"; }
  audio::microphone::MicrophoneInputList available() override { return {}; }
  void start(std::shared_ptr<audio::microphone::InputsListener>) override {}
  void stop() override {}
};

struct Rig {
  std::shared_ptr<async::CoreRuntime> runtime = *async::CoreRuntime::with_workers(1, "platform-test");
  std::shared_ptr<audio::testing::FakePermission> permission = std::make_shared<audio::testing::FakePermission>();
  std::shared_ptr<audio::testing::FakeMicrophone> microphone = std::make_shared<audio::testing::FakeMicrophone>();
  std::shared_ptr<audio::testing::FakeCaptureClock> capture_clock =
      std::make_shared<audio::testing::FakeCaptureClock>();
  std::shared_ptr<NoInputs> inputs = std::make_shared<NoInputs>();
  std::shared_ptr<testing::InMemoryField> field = testing::InMemoryField::make(testing::desktop_target());
  std::shared_ptr<testing::TestDictationServer> server = testing::TestDictationServer::make();

  ~Rig() { runtime->shutdown(); }

  SessionPlatform platform(CaptureSource capture) {
    return SessionPlatform::make(std::move(capture), permission, inputs, field);
  }
  SessionClient client() { return SessionClient::make(server, server); }
};

template <typename T, typename P>
bool is(const std::shared_ptr<P>& port) {
  return dynamic_cast<const T*>(port.get()) != nullptr;
}

TEST(SessionPlatform, TheRequiredPortsAloneGetEveryDefault) {
  Rig rig;
  const SessionPorts ports =
      compose(rig.platform(MicrophoneSource{rig.microphone, rig.capture_clock}), rig.client(), rig.runtime->handle());
  EXPECT_TRUE(is<audio::capture::CaptureController>(ports.capture));
  EXPECT_TRUE(is<ports::DeclinedInserter>(ports.inserter));
  EXPECT_TRUE(is<ports::DefaultPrefs>(ports.prefs));
  EXPECT_TRUE(is<ports::NoDisruptions>(ports.disruptions));
  EXPECT_TRUE(is<ports::NoopObserver>(ports.observer));
  EXPECT_TRUE(is<async::SystemClientClock>(ports.clock));
  EXPECT_TRUE(is<async::SystemWallClock>(ports.wall_clock));
  EXPECT_EQ(ports.policy, nullptr);
  EXPECT_EQ(ports.uplink_watch, nullptr);
  EXPECT_EQ(ports.target, rig.field);
  EXPECT_EQ(ports.opening, rig.server);
  EXPECT_EQ(ports.account, rig.server);
}

TEST(SessionPlatform, AReadyCaptureIsUsedAsItIsAndTheLastReplacementWins) {
  Rig rig;
  const std::shared_ptr<audio::capture::AudioCapture> ready =
      audio::capture::CaptureController::create(rig.runtime->handle(), audio::capture::CaptureConfiguration{},
                                                {rig.permission, rig.microphone, rig.capture_clock});
  const auto first = std::make_shared<testing::RecordingObserver>();
  const auto second = std::make_shared<testing::RecordingObserver>();
  const auto clock = std::make_shared<async::TestClock>();
  const SessionPorts ports = compose(rig.platform(ready).with_observer(first).with_observer(second),
                                     rig.client().with_clock(clock), rig.runtime->handle());
  EXPECT_EQ(ports.capture, ready);
  EXPECT_EQ(ports.observer, second);
  EXPECT_EQ(ports.clock, clock);
}

}  // namespace
}  // namespace velunor::session

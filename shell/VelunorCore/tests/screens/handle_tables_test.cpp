// The shell's handle tables once a core has let go of everything: every
// screen, observer and port the shell lent it is out of its table again.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/session_ports_objects.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "run_awaitable.hpp"
#include "screen_ports/microphone_ports.hpp"
#include "screens/screen_fixture.hpp"

namespace VelunorCore::testing::screens::handle_tables {
namespace {

// The entries of each table the content screens, their ports and the core's
// own ports are lent through.
std::map<std::string, std::size_t> tables() {
  std::map<std::string, std::size_t> sizes;
#define VELUNOR_TABLE(Port) sizes[#Port] = BoundaryConverter<std::shared_ptr<Port>>::handleMap().size();
  VELUNOR_TABLE(LinkOpener)
  VELUNOR_TABLE(PermissionStatus)
  VELUNOR_TABLE(ScreenObserver)
  VELUNOR_TABLE(Formatter)
  VELUNOR_TABLE(Navigator)
  VELUNOR_TABLE(ScratchSheet)
  VELUNOR_TABLE(LevelMeter)
  VELUNOR_TABLE(LevelObserver)
  VELUNOR_TABLE(MicrophoneChoice)
  VELUNOR_TABLE(MicCapture)
  VELUNOR_TABLE(CaptureClock)
  VELUNOR_TABLE(MicrophonePermission)
  VELUNOR_TABLE(MicrophoneInputs)
  VELUNOR_TABLE(AppChooser)
  VELUNOR_TABLE(AppNames)
  VELUNOR_TABLE(IdentityProvider)
  VELUNOR_TABLE(KeySigner)
  VELUNOR_TABLE(SecureStore)
  VELUNOR_TABLE(BackupExclusion)
  VELUNOR_TABLE(SystemDisruptions)
  VELUNOR_TABLE(LocalPrefs)
  VELUNOR_TABLE(Trigger)
  VELUNOR_TABLE(TextCopying)
  VELUNOR_TABLE(FocusedTarget)
  VELUNOR_TABLE(TextInserter)
#undef VELUNOR_TABLE
  return sizes;
}

TEST_F(ScreenCore, EveryTableIsAsBeforeOnceTheCoreDroppedEverything) {
  // Other tests of the program may keep entries of their own.
  const auto before = tables();
  {
    auto core = full();
    ASSERT_TRUE(core);
    {
      const auto home = core->homeScreen();
      const auto account = core->accountScreen();
      const auto service = core->serviceScreen();
      const auto report = core->problemReportScreen();
      const auto dictionary = core->dictionaryScreen();
      const auto snippets = core->snippetsScreen();
      const auto templates = core->templatesScreen(screens.lent<IdleChooser>(), screens.lent<NoAppNames>());
      const auto scratch = core->scratchScreen(screens.lent<RecordingSheet>(screens.log));
      auto ports = screens.microphone();
      const auto meter = std::make_shared<FeedingLevelMeter>(screens.log);
      ports.meter = meter;
      const auto microphones = core->microphoneInputsScreen(MicrophoneInputsHost::settings, ports);
      ASSERT_TRUE(home && account && service && report && dictionary && snippets && templates && scratch &&
                  microphones);
      for (const auto& observe : std::initializer_list<std::function<void(std::shared_ptr<ScreenObserver>)>>{
               [&](auto o) { (*home)->observe(o); }, [&](auto o) { (*account)->observe(o); },
               [&](auto o) { (*service)->observe(o); }, [&](auto o) { (*report)->observe(o); },
               [&](auto o) { (*dictionary)->observe(o); }, [&](auto o) { (*snippets)->observe(o); },
               [&](auto o) { (*templates)->observe(o); }, [&](auto o) { (*scratch)->observe(o); },
               [&](auto o) { (*microphones)->observe(o); }}) {
        observe(std::make_shared<RevisionRecorder>());
      }
      // A run's sink is held by the shell while it meters.
      const auto seen = observed(*microphones);
      (*microphones)->send(MicrophoneInputsIntent{MicrophoneInputsIntent::enter{}});
      (*scratch)->dictated("kept for now");
      ASSERT_TRUE(screens.log->waitFor("meter.start built-in"));
      EXPECT_GT(tables()["ScreenObserver"], before.at("ScreenObserver"));
      EXPECT_GT(tables()["LevelMeter"], before.at("LevelMeter"));
    }
    run(core->shutdownCompleted());
    core.reset();
  }
  // Every core's threads are done, and with them the core's last holds.
  ASSERT_NE(velunor_test_join_cores, nullptr);
  velunor_test_join_cores();
  EXPECT_EQ(tables(), before);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::handle_tables

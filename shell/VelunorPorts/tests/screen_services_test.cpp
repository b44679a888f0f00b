// The services the core's screens call back for, over the simulated
// desktop: links and destinations that open later on main, the chooser's
// answers, login items, settings panes, update states, trust, setup
// signals, this machine's facts and copying a text.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorCore/generated/audio_values_converters.hpp"
#include "VelunorCore/generated/screen_ports_converters.hpp"
#include "VelunorCore/generated/screen_values_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "VelunorCore/generated/setup_ports_converters.hpp"
#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "VelunorCore/generated/session_ports_converters.hpp"
#include "VelunorCore/generated/settings_port_interfaces_converters.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/scripted_autostart.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPorts/app_choice_ports.hpp"
#include "VelunorPorts/desktop_updater.hpp"
#include "VelunorPorts/permission_and_copy_ports.hpp"
#include "VelunorPorts/screen_navigation.hpp"
#include "VelunorPorts/setup_service_ports.hpp"
#include "VelunorPorts/system_settings_ports.hpp"
#include "core_thread.hpp"
#include "hand_updates.hpp"
#include "port_handle.hpp"
#include "VelunorAgent/Simulated/Accessibility/simulated_trust.hpp"

namespace VelunorPorts::screen_services_test {

using namespace VelunorCore;
using testing::fromCoreThread;
using testing::portHandle;
using VelunorShellSupport::UpdateFailure;
using VelunorShellSupport::UpdateState;

std::optional<std::string> optionalText(CoreBuffer raw) {
  return liftWith(raw, [](BoundaryReader& in) { return in.readTag() ? std::optional(in.readString()) : std::nullopt; });
}

// Runs on its own thread while the main thread serves nothing: a call that
// hopped to main would never return.
template <typename Call>
auto offMain(Call&& call) {
  std::optional<std::invoke_result_t<Call&>> result;
  std::jthread core{[&] { result.emplace(call()); }};
  core.join();
  return std::move(*result);
}

// The simulated desktop with an editor beside this process; the test's
// thread is the main thread.
struct ScreenServices : ::testing::Test {
  ScreenServices()
      : editor(world.addApplication(
            {"com.example.editor", "Editor", 501, "/usr/share/applications/com.example.editor.desktop"})) {
    queue.poll();
  }
  void drain() {
    while (queue.poll() > 0) {
    }
  }

  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::World world{queue};
  VelunorPlatform::Simulated::Application& editor;
};

TEST_F(ScreenServices, OnlyPlainHttpsLinksOpenAndOnlyOnMainAfterTheCallReturned) {
  const std::shared_ptr<LinkOpener> links = std::make_shared<WebPageLinkOpener>(
      std::make_shared<VelunorAgent::WorkspaceWebPageOpener>(world.workspace()), queue);
  for (const auto* url :
       {"http://velunor.example/privacy", "https://velunor_help.example/privacy", "https://velunor.example/privacy"}) {
    offMain([&] {
      coreCall([&](CoreCallStatus* s) {
        velunor_ffi_fn_method_linkopener_open_link(portHandle(links), lowerString(url), s);
      });
      return 0;
    });
  }
  EXPECT_TRUE(world.openedURLs().empty());
  drain();
  EXPECT_EQ(world.openedURLs(), std::vector<std::string>{"https://velunor.example/privacy"});
}

TEST_F(ScreenServices, ADestinationRunsOnMainOnlyOnceInstalledAndWhileTheNavigatorLives) {
  auto navigator = std::make_shared<ShellNavigator>(queue);
  const auto navigate = [&](ShellDestination destination) {
    const std::shared_ptr<Navigator> port = navigator;
    offMain([&] {
      coreCall([&](CoreCallStatus* s) {
        velunor_ffi_fn_method_navigator_navigate(portHandle(port), lowerBuffer(destination), s);
      });
      return 0;
    });
  };
  navigate(ShellDestination::setup);
  drain();
  std::vector<ShellDestination> opened;
  navigator->destination = [&](ShellDestination destination) { opened.push_back(destination); };
  navigate(ShellDestination::templates);
  navigate(ShellDestination::accountPane);
  drain();
  EXPECT_EQ(opened, (std::vector<ShellDestination>{ShellDestination::templates, ShellDestination::accountPane}));

  navigate(ShellDestination::dictionary);
  navigator.reset();
  drain();
  EXPECT_EQ(opened.size(), 2u);
}

// The core's reply as the chooser answers it.
struct HeardReply final : ChooseReply {
  explicit HeardReply(bool waited = true) : ChooseReply(NoHandle{}), waited(waited) {}
  void finish(const std::optional<std::string>& bundleId) const override { answers.push_back(bundleId); }
  bool isCancelled() const override { return !waited; }
  bool waited;
  mutable std::vector<std::optional<std::string>> answers;
};

// A panel torn down while it was open.
struct AbortedChooser final : VelunorAgent::ApplicationChooser {
  boost::asio::awaitable<std::optional<VelunorAgent::ChosenApplication>> choose() override {
    throw std::runtime_error("the panel went away");
    co_return std::nullopt;
  }
};

TEST_F(ScreenServices, TheChooserAnswersThePickOrNoneAndNothingWhenItsPanelFailed) {
  DesktopAppChooser chooser(std::make_shared<VelunorAgent::OpenPanelApplicationChooser>(world.workspace()), queue);
  const struct {
    const char* name;
    std::optional<std::string> panel;
    bool waited;
    std::vector<std::optional<std::string>> answers;
  } rows[] = {
      {"picked", "/usr/share/applications/com.example.editor.desktop", true, {"com.example.editor"}},
      {"dismissed", std::nullopt, true, {std::nullopt}},
      {"picked for a screen that stopped waiting", "/usr/share/applications/com.example.editor.desktop", false, {}},
  };
  for (const auto& row : rows) {
    world.answerOpenPanel(row.panel);
    const auto reply = std::make_shared<HeardReply>(row.waited);
    chooser.choose(reply);
    EXPECT_TRUE(reply->answers.empty()) << row.name;
    drain();
    EXPECT_EQ(reply->answers, row.answers) << row.name;
  }
  DesktopAppChooser aborted(std::make_shared<AbortedChooser>(), queue);
  const auto reply = std::make_shared<HeardReply>();
  aborted.choose(reply);
  drain();
  EXPECT_TRUE(reply->answers.empty());

  const std::shared_ptr<AppNames> names = std::make_shared<DesktopAppNames>(
      std::make_shared<VelunorAgent::WorkspaceApplicationNames>(world.workspace()), queue);
  const auto named = fromCoreThread(queue, [&] {
    return std::pair{
        coreCall(
            [&](CoreCallStatus* s) {
              return velunor_ffi_fn_method_appnames_name(portHandle(names), lowerString("com.example.editor"), s);
            },
            optionalText),
        coreCall(
            [&](CoreCallStatus* s) {
              return velunor_ffi_fn_method_appnames_name(portHandle(names), lowerString("com.example.missing"), s);
            },
            optionalText)};
  });
  EXPECT_EQ(named, (std::pair<std::optional<std::string>, std::optional<std::string>>{"Editor", std::nullopt}));
}

// A login item whose registration throws.
struct ThrowingLoginItem final : VelunorAgent::LoginItem {
  VelunorAgent::LoginItemStatus status() override { return VelunorAgent::LoginItemStatus::unavailable; }
  std::expected<void, VelunorAgent::LoginItemFailure> enable() override { throw std::runtime_error("refused"); }
  std::expected<void, VelunorAgent::LoginItemFailure> disable() override { return {}; }
  void openLoginItems() override {}
};

TEST_F(ScreenServices, ALoginItemChangeThatFailsOrThrowsAnswersFalse) {
  VelunorPlatform::Simulated::ScriptedAutostart autostart;
  const std::shared_ptr<LoginItems> working =
      std::make_shared<DesktopLoginItems>(std::make_shared<VelunorAgent::AutostartLoginItem>(autostart), queue);
  const std::shared_ptr<LoginItems> throwing =
      std::make_shared<DesktopLoginItems>(std::make_shared<ThrowingLoginItem>(), queue);
  const auto set = [&](const std::shared_ptr<LoginItems>& port, bool on) {
    return fromCoreThread(queue, [&] {
      return coreCall(
          [&](CoreCallStatus* s) { return velunor_ffi_fn_method_loginitems_set(portHandle(port), lowerBool(on), s); },
          liftBool);
    });
  };
  const auto status = [&](const std::shared_ptr<LoginItems>& port) {
    return fromCoreThread(queue, [&] {
      return coreCall([&](CoreCallStatus* s) { return velunor_ffi_fn_method_loginitems_status(portHandle(port), s); },
                      [](CoreBuffer raw) { return liftBuffer<LoginStatus>(raw); });
    });
  };
  EXPECT_EQ(status(working), LoginStatus::off);
  EXPECT_TRUE(set(working, true));
  EXPECT_EQ(status(working), LoginStatus::on);
  autostart.failRemoving(4);
  EXPECT_FALSE(set(working, false));
  autostart.failAdding(1);
  EXPECT_FALSE(set(working, true));
  EXPECT_FALSE(set(throwing, true));
  EXPECT_EQ(status(throwing), LoginStatus::unavailable);
}

TEST_F(ScreenServices, APaneOpensTheSystemSettingsPaneOfTheSameName) {
  const std::shared_ptr<PlatformSettings> settings = std::make_shared<DesktopPlatformSettings>(
      std::make_shared<VelunorAgent::WorkspaceSettingsOpener>(world.workspace()), queue);
  const auto open = [&](PlatformSettingsPane pane) {
    return fromCoreThread(queue, [&] {
      return coreCall(
          [&](CoreCallStatus* s) {
            return velunor_ffi_fn_method_platformsettings_open_pane(portHandle(settings), lowerBuffer(pane), s);
          },
          liftBool);
    });
  };
  EXPECT_TRUE(open(PlatformSettingsPane::keyboard));
  EXPECT_TRUE(open(PlatformSettingsPane::microphone));
  EXPECT_EQ(world.openedURLs(), (std::vector<std::string>{
                                    "x-apple.systempreferences:com.apple.Keyboard-Settings.extension",
                                    "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
                                }));
}

TEST(UpdaterStates, EachShellStateBecomesTheCoresCase) {
  const VelunorShellSupport::UpdateVersion version{"2.1", "210"};
  const struct {
    const char* name;
    UpdateState shell;
    UpdaterState core;
  } rows[] = {
      {"idle without a date", {UpdateState::idle{}}, {UpdaterState::idle{std::nullopt}}},
      {"idle with a date", {UpdateState::idle{1'700'000'000'123}}, {UpdaterState::idle{1'700'000'000'123}}},
      {"checking", {UpdateState::checking{}}, {UpdaterState::checking{}}},
      {"available", {UpdateState::available{version}}, {UpdaterState::available{{"2.1"}}}},
      {"ready with a summary", {UpdateState::ready{version, "Faster dictation"}}, {UpdaterState::ready{{"2.1"}}}},
      {"failed offline",
       {UpdateState::failed{{UpdateFailure::offline{}}}},
       {UpdaterState::failed{UpdaterFailure::offline}}},
      {"failed other 42",
       {UpdateState::failed{{UpdateFailure::other{42}}}},
       {UpdaterState::failed{UpdaterFailure::other}}},
      {"off", {UpdateState::off{}}, {UpdaterState::off{}}},
  };
  for (const auto& row : rows) EXPECT_EQ(updaterState(row.shell), row.core) << row.name;
}

using VelunorShellSupport::testing::HandUpdates;

struct HeardChanges final : UpdaterChanges {
  HeardChanges() : UpdaterChanges(NoHandle{}) {}
  void changed(const UpdaterState& state) const override { states.push_back(state); }
  mutable std::vector<UpdaterState> states;
};

TEST_F(ScreenServices, TheUpdaterAnswersAndObservesOnMain) {
  const auto updates = std::make_shared<HandUpdates>();
  const std::shared_ptr<Updater> updater = std::make_shared<DesktopUpdater>(updates, queue);
  const auto changes = std::make_shared<HeardChanges>();
  const auto state = fromCoreThread(queue, [&] {
    updater->observe(changes);
    updater->setAutomaticallyInstalls(true);
    updater->checkNow();
    updater->installNow();
    return coreCall([&](CoreCallStatus* s) { return velunor_ffi_fn_method_updater_state(portHandle(updater), s); },
                    [](CoreBuffer raw) { return liftBuffer<UpdaterState>(raw); });
  });
  EXPECT_EQ(state, (UpdaterState{UpdaterState::idle{std::nullopt}}));
  EXPECT_TRUE(updates->automatic);
  EXPECT_EQ(updates->checks, 1);
  EXPECT_EQ(updates->installs, 1);
  updates->move({UpdateState::downloading{{"2.2", "220"}}});
  EXPECT_EQ(changes->states, std::vector<UpdaterState>{{UpdaterState::downloading{{"2.2"}}}});
}

struct HeardActivations final : AppActivations {
  HeardActivations() : AppActivations(NoHandle{}) {}
  void activated() const override { ++count; }
  mutable int count = 0;
};

TEST_F(ScreenServices, TrustIsAskedWithThePromptAndActivationsAreObservedThroughPostedBlocks) {
  const auto permission = VelunorAgent::Simulated::accessibilityPermission(world);
  const std::shared_ptr<TrustPrompt> prompt = std::make_shared<DesktopTrustPrompt>(
      permission, std::make_shared<VelunorAgent::WorkspaceActivations>(world.workspace()), queue);
  const auto request = [&] {
    return fromCoreThread(queue, [&] {
      return coreCall(
          [&](CoreCallStatus* s) { return velunor_ffi_fn_method_trustprompt_request(portHandle(prompt), s); },
          liftBool);
    });
  };
  world.setTrusted(false);
  EXPECT_FALSE(request());
  EXPECT_EQ(world.trustPrompts(), 1u);
  world.setTrusted(true);
  EXPECT_TRUE(request());

  // The observation starts on main, after the core's call returned.
  const auto listener = std::make_shared<HeardActivations>();
  offMain([&] {
    prompt->observeActivations(listener);
    return 0;
  });
  drain();
  world.user().focus(editor);
  drain();
  EXPECT_EQ(listener->count, 1);
  offMain([&] {
    prompt->stopActivations();
    return 0;
  });
  drain();
  world.user().focus(world.own());
  drain();
  EXPECT_EQ(listener->count, 1);
}

TEST_F(ScreenServices, SetupSignalsReachTheHandleOnMainInOrderAndAreDroppedWithoutOne) {
  auto signals = std::make_shared<DesktopSetupSignals>(queue);
  const auto send = [&](SetupSignal signal) {
    const std::shared_ptr<SetupSignals> port = signals;
    offMain([&] {
      coreCall([&](CoreCallStatus* s) {
        velunor_ffi_fn_method_setupsignals_signal(portHandle(port), lowerBuffer(signal), s);
      });
      return 0;
    });
  };
  send(SetupSignal::progress);
  drain();
  std::vector<SetupSignal> heard;
  signals->handle = [&](SetupSignal signal) { heard.push_back(signal); };
  for (const auto signal : {SetupSignal::signInNeeded, SetupSignal::closeWindow, SetupSignal::quit}) send(signal);
  EXPECT_TRUE(heard.empty());
  drain();
  EXPECT_EQ(heard, (std::vector<SetupSignal>{SetupSignal::signInNeeded, SetupSignal::closeWindow, SetupSignal::quit}));
}

TEST_F(ScreenServices, FactsAndPermissionsAreReadOnTheCallingThread) {
  VelunorPlatform::Simulated::ScriptedHost host;
  host.setProcessorModelName("Intel(R) Core(TM) Ultra 7 155H");
  host.setSystemRelease({"Fedora Linux", "Fedora Linux 41 (Workstation Edition)", "41"});
  const std::shared_ptr<ThisDeviceFacts> facts = std::make_shared<DesktopThisDeviceFacts>(host);
  const auto hostName = [&] {
    return offMain([&] {
      return coreCall(
          [&](CoreCallStatus* s) { return velunor_ffi_fn_method_thisdevicefacts_host_name(portHandle(facts), s); },
          optionalText);
    });
  };
  host.setHostName("");
  EXPECT_EQ(hostName(), std::nullopt);
  host.setHostName("Studio");
  EXPECT_EQ(hostName(), "Studio");
  const auto described = offMain([&] {
    return coreCall(
        [&](CoreCallStatus* s) {
          return velunor_ffi_fn_method_thisdevicefacts_describe(portHandle(facts), lowerString("Ada's Studio"), s);
        },
        [](CoreBuffer raw) { return liftBuffer<ThisDevice>(raw); });
  });
  EXPECT_EQ(described, (ThisDevice{"Ada's Studio", "Intel Core Ultra 7 155H", "Fedora Linux 41"}));

  auto access = VelunorPlatform::RecordingAccess::allowed;
  const std::shared_ptr<PermissionStatus> permissions = std::make_shared<DesktopPermissionStatus>(
      std::make_shared<VelunorAgent::SystemMicrophonePermission>([&] { return access; },
                                                                 []() -> boost::asio::awaitable<void> { co_return; }),
      VelunorAgent::Simulated::accessibilityPermission(world));
  const auto read = [&] {
    return offMain([&] {
      return std::pair{
          coreCall(
              [&](CoreCallStatus* s) {
                return velunor_ffi_fn_method_permissionstatus_microphone_authorization(portHandle(permissions), s);
              },
              [](CoreBuffer raw) { return liftBuffer<MicrophoneAuthorization>(raw); }),
          coreCall(
              [&](CoreCallStatus* s) {
                return velunor_ffi_fn_method_permissionstatus_accessibility_trust(portHandle(permissions), s);
              },
              [](CoreBuffer raw) { return liftBuffer<AccessibilityTrust>(raw); })};
    });
  };
  world.setTrusted(true);
  EXPECT_EQ(read(), std::pair(MicrophoneAuthorization::authorized, AccessibilityTrust::trusted));
  access = VelunorPlatform::RecordingAccess::refused;
  world.setTrusted(false);
  EXPECT_EQ(read(), std::pair(MicrophoneAuthorization::denied, AccessibilityTrust::untrusted));
  EXPECT_EQ(world.trustPrompts(), 0u);
}

TEST_F(ScreenServices, ACopiedTextLandsOnThePasteboardWithTheMarker) {
  const std::shared_ptr<TextCopying> copying = std::make_shared<DesktopTextCopying>(world.pasteboard(), queue);
  const bool copied = fromCoreThread(queue, [&] {
    return coreCall(
        [&](CoreCallStatus* s) {
          return velunor_ffi_fn_method_textcopying_copy(portHandle(copying), lowerString("copied"), s);
        },
        liftBool);
  });
  EXPECT_TRUE(copied);
  const auto items = world.pasteboardContents();
  ASSERT_EQ(items.size(), 1u);
  const std::vector<std::pair<std::string, VelunorPlatform::PasteboardBytes>> entries{
      {std::string(VelunorAgent::pasteboardTextType), {'c', 'o', 'p', 'i', 'e', 'd'}},
      {std::string(VelunorAgent::concealingMarker.type), VelunorAgent::concealingMarker.bytes()}};
  EXPECT_EQ(items.front(), entries);
}

}  // namespace VelunorPorts::screen_services_test

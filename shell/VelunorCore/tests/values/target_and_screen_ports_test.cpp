// The shell's target, gate, screen and observer ports called by the real
// core: shell objects behind the real shell tables (registered by the
// load-time check), handed to the core's entries under odd handles, so that
// each call goes through the core's proxy and straight back into the
// shell's table. Values that hold the shell's elements come back as the very
// objects, and every map is empty again once the core dropped its proxies.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/bar_and_menu_converters.hpp"
#include "VelunorCore/generated/bar_ports_objects.hpp"
#include "VelunorCore/generated/client_ports_objects.hpp"
#include "VelunorCore/generated/core_events_converters.hpp"
#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/port_failure_converters.hpp"
#include "VelunorCore/generated/session_ports_converters.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorCore/generated/setup_ports_converters.hpp"
#include "VelunorCore/generated/setup_screen_converters.hpp"
#include "VelunorCore/generated/target_context_converters.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"
#include "VelunorCore/generated/target_ports_converters.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorCore {
namespace target_and_screen_ports_test {

template <typename Port>
std::uint64_t odd(std::shared_ptr<Port> port) {
  return BoundaryConverter<std::shared_ptr<Port>>::lower(port);
}
template <typename Port>
std::size_t held() {
  return BoundaryConverter<std::shared_ptr<Port>>::handleMap().size();
}

struct Element : ForeignTargetHandle {};

// Answers what the test set, or throws when told to.
struct Target : FocusedTarget {
  std::shared_ptr<Element> element = std::make_shared<Element>();
  std::optional<std::string> thrown;
  std::shared_ptr<ContextReads> reads;

  PendingTarget pending() const {
    return PendingTarget{"com.example.notes",
                         TargetShape{SecureHint::unclassified, ElementShape{ElementRole::textArea, ElementSubrole::none}},
                         TargetIdentity{ElementShape{ElementRole::textArea, ElementSubrole::none}, false, true, element},
                         std::nullopt};
  }
  std::expected<PendingTarget, BoundaryError<TargetCaptureError>> begin() override {
    if (thrown) throw std::runtime_error(*thrown);
    return pending();
  }
  std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> complete(const PendingTarget&) override {
    return std::unexpected(TargetCaptureError::ElementGone);
  }
  std::expected<TargetComparison, BoundaryError<PortFailure>> compare(const CapturedTarget&) override {
    throw std::runtime_error("compare failed");
  }
  std::expected<TargetShape, BoundaryError<TargetCaptureError>> recheckShape(const CapturedTarget&) override {
    return pending().shape;
  }
  std::optional<std::string> applicationName(const PendingTarget& asked) override {
    return asked.identity.handle == element ? std::optional<std::string>("Notes") : std::nullopt;
  }
  std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> watch(const CapturedTarget&,
                                                                                const std::shared_ptr<FocusChanges>&) override {
    return std::unexpected(PortFailure{PortFailure::Unexpected{"no watch"}});
  }
  std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> contextReads(
      const CapturedTarget&) override {
    return reads ? std::optional<std::shared_ptr<ContextReads>>(reads) : std::nullopt;
  }
};

std::expected<PendingTarget, BoundaryError<TargetCaptureError>> beginThrough(const std::shared_ptr<Target>& target) {
  return coreCallWithError<TargetCaptureError>(
      [&](CoreCallStatus* status) { return velunor_ffi_fn_method_focusedtarget_begin(odd<FocusedTarget>(target), status); },
      [](CoreBuffer raw) { return liftBuffer<PendingTarget>(raw); });
}

TEST(TargetPortsShell, APendingTargetComesBackHoldingTheVeryElement) {
  const auto targets = held<FocusedTarget>();
  const auto elements = held<ForeignTargetHandle>();
  auto target = std::make_shared<Target>();
  const auto pending = beginThrough(target);
  ASSERT_TRUE(pending);
  EXPECT_EQ(*pending, target->pending()) << "the element crossed out and back under fresh odd handles";

  // The core hands the element back inside the argument it passes.
  const auto name = coreCall(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_focusedtarget_application_name(odd<FocusedTarget>(target), lowerBuffer(*pending),
                                                                   status);
      },
      [](CoreBuffer raw) {
        return liftWith(raw, [](BoundaryReader& in) {
          return in.readTag() ? std::optional<std::string>(in.readString()) : std::nullopt;
        });
      });
  EXPECT_EQ(name, std::optional<std::string>("Notes"));
  EXPECT_EQ(held<FocusedTarget>(), targets);
  EXPECT_EQ(held<ForeignTargetHandle>(), elements) << "every element handle was taken back";
}

TEST(TargetPortsShell, CaptureAndComparisonFailuresArriveAsTheirErrors) {
  auto target = std::make_shared<Target>();
  target->thrown = "accessibility off";
  const auto unreadable = beginThrough(target);
  ASSERT_FALSE(unreadable);
  ASSERT_NE(unreadable.error().typed(), nullptr);
  EXPECT_EQ(*unreadable.error().typed(), TargetCaptureError::Unreadable) << "the shell's message is dropped";

  const auto captured = coreCallWithError<TargetCaptureError>(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_focusedtarget_complete(odd<FocusedTarget>(target), lowerBuffer(target->pending()),
                                                            status);
      },
      [](CoreBuffer raw) { return raw; });
  ASSERT_FALSE(captured);
  EXPECT_EQ(*captured.error().typed(), TargetCaptureError::ElementGone);
  EXPECT_EQ(held<ForeignTargetHandle>(), 0u);
}

TEST(TargetPortsShell, AnUnreadableArgumentFailsTheCallAndDropsTheReceiversProxy) {
  auto target = std::make_shared<Target>();
  const auto before = held<FocusedTarget>();
  // A target id the protocol refuses: the argument cannot be converted.
  const auto captured = lowerWith([](BoundaryWriter& out) { out.writeString("not an id"); });
  CoreCallStatus status{};
  const auto refused = velunor_ffi_fn_method_focusedtarget_context_reads(odd<FocusedTarget>(target), captured, &status);
  EXPECT_EQ(refused.len, 0u);
  ASSERT_EQ(status.code, 2);
  EXPECT_TRUE(liftString(status.error_buf).starts_with("Failed to convert arg 'captured':\n"));
  EXPECT_EQ(held<FocusedTarget>(), before) << "the receiver's proxy was dropped with the failed call";
}

TEST(TargetPortsShell, TheGatesOptionalRefusalCrossesBothWays) {
  struct Gate : ActionGateChecks {
    std::optional<RevalidationRefusal> refusal;
    bool leaseLive() override { return true; }
    bool policyAllows(const std::vector<ApplicationPolicyOperation>& required) override { return required.size() == 2; }
    std::optional<RevalidationRefusal> revalidate() override { return refusal; }
    std::optional<PermitRefusal> permit() override { return PermitRefusal::untrusted; }
    std::optional<ActionReport> prepare() override { return std::nullopt; }
    bool claim() override { return false; }
  };
  auto gate = std::make_shared<Gate>();
  for (const auto refusal : {std::optional<RevalidationRefusal>(), std::optional(RevalidationRefusal::replacementUnverifiable)}) {
    gate->refusal = refusal;
    const auto answered = coreCall(
        [&](CoreCallStatus* status) { return velunor_ffi_fn_method_actiongatechecks_revalidate(odd<ActionGateChecks>(gate), status); },
        [](CoreBuffer raw) {
          return liftWith(raw, [](BoundaryReader& in) {
            return in.readTag() ? std::optional(BoundaryConverter<RevalidationRefusal>::read(in)) : std::nullopt;
          });
        });
    EXPECT_EQ(answered, refusal);
  }
  const auto allowed = coreCall([&](CoreCallStatus* status) {
    return velunor_ffi_fn_method_actiongatechecks_policy_allows(
        odd<ActionGateChecks>(gate),
        lowerWith([](BoundaryWriter& out) {
          out.writeCount(2);
          BoundaryConverter<ApplicationPolicyOperation>::write(ApplicationPolicyOperation::directInsert, out);
          BoundaryConverter<ApplicationPolicyOperation>::write(ApplicationPolicyOperation::clipboardPaste, out);
        }),
        status);
  });
  EXPECT_EQ(allowed, 1);
  EXPECT_EQ(held<ActionGateChecks>(), 0u);
}

// Small shell objects that count their calls, for calls from many threads.
struct Observer : CoreObserver {
  std::atomic<int> calls{0};
  std::expected<void, BoundaryError<PortFailure>> onEvent(const CoreEvent& event) override {
    ++calls;
    if (event == CoreEvent{CoreEvent::busy{false}}) throw std::runtime_error("not now");
    return {};
  }
};
struct Signals : SetupSignals {
  std::atomic<int> calls{0};
  void signal(const SetupSignal&) override { ++calls; }
};
struct Sounds : BarSoundPlayer {
  std::atomic<int> calls{0};
  void play(const BarSound&) override { ++calls; }
};
struct Levels : LevelObserver {
  std::atomic<int> calls{0};
  void level(float) override { ++calls; }
};

TEST(TargetPortsShell, AnObserverThatFailsLosesOnlyThatEvent) {
  auto observer = std::make_shared<Observer>();
  auto send = [&](const CoreEvent& event) {
    return coreCallWithError<PortFailure>(
        [&](CoreCallStatus* status) {
          velunor_ffi_fn_method_coreobserver_on_event(odd<CoreObserver>(observer), lowerBuffer(event), status);
        },
        [] {});
  };
  const auto failed = send(CoreEvent{CoreEvent::busy{false}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(*failed.error().typed(), (PortFailure{PortFailure::Unexpected{"not now"}}));
  EXPECT_TRUE(send(CoreEvent{CoreEvent::enrollmentRequired{}}));
  EXPECT_EQ(observer->calls, 2);
}

TEST(TargetPortsShell, SeveralThreadsCallThroughTheShellsTablesAndLeaveTheMapsEmpty) {
  auto observer = std::make_shared<Observer>();
  auto signals = std::make_shared<Signals>();
  auto sounds = std::make_shared<Sounds>();
  auto levels = std::make_shared<Levels>();
  const std::vector<std::function<void()>> calls{
      [&] {
        coreCallWithError<PortFailure>(
            [&](CoreCallStatus* status) {
              velunor_ffi_fn_method_coreobserver_on_event(odd<CoreObserver>(observer),
                                                          lowerBuffer(CoreEvent{CoreEvent::busy{true}}), status);
            },
            [] {});
      },
      [&] {
        coreCall([&](CoreCallStatus* status) {
          velunor_ffi_fn_method_setupsignals_signal(odd<SetupSignals>(signals), lowerBuffer(SetupSignal::progress), status);
        });
      },
      [&] {
        coreCall([&](CoreCallStatus* status) {
          velunor_ffi_fn_method_barsoundplayer_play(odd<BarSoundPlayer>(sounds), lowerBuffer(BarSound::start), status);
        });
      },
      [&] {
        coreCall([&](CoreCallStatus* status) {
          velunor_ffi_fn_method_levelobserver_level(odd<LevelObserver>(levels), 0.5f, status);
        });
      },
  };
  constexpr int rounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < rounds; ++i) calls[static_cast<std::size_t>((t + i) % 4)]();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(observer->calls + signals->calls + sounds->calls + levels->calls, 4 * rounds);
  EXPECT_EQ(signals->calls, rounds);
  EXPECT_EQ(held<CoreObserver>(), 0u);
  EXPECT_EQ(held<SetupSignals>(), 0u);
  EXPECT_EQ(held<BarSoundPlayer>(), 0u);
  EXPECT_EQ(held<LevelObserver>(), 0u);
}

struct Identity : IdentityProvider {
  void accessToken(const std::shared_ptr<TokenReply>&) override {}
  void refreshedAccessToken(const std::shared_ptr<TokenReply>&) override {}
  void state(const std::shared_ptr<IdentityStateReply>&) override {}
  void signOut(const std::shared_ptr<DoneReply>&) override {}
  void accountEmail(const std::shared_ptr<EmailReply>&) override {}
  void signIn(const BrowserRoute&, const std::shared_ptr<DoneReply>&) override {}
  void startEmailCode(const std::string&, const std::shared_ptr<ChallengeReply>&) override {}
  void verifyEmailCode(const std::string&, const std::shared_ptr<IdentityChallenge>&,
                       const std::shared_ptr<DoneReply>&) override {}
  void resendEmailCode(const std::shared_ptr<IdentityChallenge>&, const std::shared_ptr<DoneReply>&) override {}
  void socialProviders(const std::shared_ptr<SocialReply>&) override {}
};

TEST(TargetPortsShell, TheShellWritesASetupBundleAsHandlesInItsReadingOrder) {
  struct Local : SetupLocal {
    SetupLocalValues read() override { return {}; }
    void write(const SetupLocalChange&) override {}
  };
  struct Facts : ThisDeviceFacts {
    std::optional<std::string> hostName() override { return std::nullopt; }
    ThisDevice describe(const std::string&) override { return {}; }
  };
  struct Settings : PlatformSettings {
    bool openPane(const PlatformSettingsPane&) override { return true; }
  };
  struct Permission : MicrophonePermission {
    MicrophoneAuthorization status() override { return MicrophoneAuthorization::authorized; }
    void request(const std::shared_ptr<MicrophoneRequestReply>&) override {}
  };
  const SetupScreenPorts ports{std::make_shared<Identity>(), std::make_shared<Local>(), std::make_shared<Signals>(),
                               std::make_shared<Settings>(),  std::make_shared<Facts>(), std::make_shared<Permission>(),
                               std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  const auto written = liftWith(lowerBuffer(ports), [](BoundaryReader& in) {
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < 6; ++i) handles.push_back(in.readInt<std::uint64_t>());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(in.readTag());
    return handles;
  });
  ASSERT_EQ(written.size(), 6u);
  for (const auto handle : written) EXPECT_EQ(handle % 2, 1u);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<SetupLocal>>::handleMap().get(written[1]), ports.local);
  EXPECT_EQ(BoundaryConverter<std::shared_ptr<ThisDeviceFacts>>::handleMap().get(written[4]), ports.thisDevice);
}

}  // namespace target_and_screen_ports_test
}  // namespace VelunorCore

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
#include <type_traits>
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
#include "VelunorCore/generated/values_converters.hpp"
#include "held_ports.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace target_and_screen_ports_test {

template <typename Port>
std::uint64_t odd(std::shared_ptr<Port> port) {
  return BoundaryConverter<std::shared_ptr<Port>>::lower(port);
}
using testing::held;

struct Element : ForeignTargetHandle {};

// Answers what the test set, or throws when told to.
struct Target : FocusedTarget {
  std::shared_ptr<Element> element = std::make_shared<Element>();
  std::optional<std::string> thrown;
  std::shared_ptr<ContextReads> reads;

  PendingTarget pending() const {
    return PendingTarget{
        "com.example.notes",
        TargetShape{SecureHint::unclassified, ElementShape{ElementRole::textArea, ElementSubrole::none}},
        TargetIdentity{ElementShape{ElementRole::textArea, ElementSubrole::none}, false, true, element}, std::nullopt};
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
  std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> watch(
      const CapturedTarget&, const std::shared_ptr<FocusChanges>&) override {
    return std::unexpected(PortFailure{PortFailure::Unexpected{"no watch"}});
  }
  std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> contextReads(
      const CapturedTarget&) override {
    return reads ? std::optional<std::shared_ptr<ContextReads>>(reads) : std::nullopt;
  }
};

std::expected<PendingTarget, BoundaryError<TargetCaptureError>> beginThrough(const std::shared_ptr<Target>& target) {
  return coreCallWithError<TargetCaptureError>(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_focusedtarget_begin(odd<FocusedTarget>(target), status);
      },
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
  for (const auto refusal :
       {std::optional<RevalidationRefusal>(), std::optional(RevalidationRefusal::replacementUnverifiable)}) {
    gate->refusal = refusal;
    const auto answered = coreCall(
        [&](CoreCallStatus* status) {
          return velunor_ffi_fn_method_actiongatechecks_revalidate(odd<ActionGateChecks>(gate), status);
        },
        [](CoreBuffer raw) {
          return liftWith(raw, [](BoundaryReader& in) {
            return in.readTag() ? std::optional(BoundaryConverter<RevalidationRefusal>::read(in)) : std::nullopt;
          });
        });
    EXPECT_EQ(answered, refusal);
  }
  const auto allowed = coreCall([&](CoreCallStatus* status) {
    return velunor_ffi_fn_method_actiongatechecks_policy_allows(
        odd<ActionGateChecks>(gate), lowerWith([](BoundaryWriter& out) {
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

// The target's other ports, each answering one fixed value.
struct Reads : ContextReads {
  bool trusted() override { return true; }
  SecureVerdict recheck() override { return SecureVerdict{SecureVerdict::notSecure{}}; }
  std::optional<Utf16Range> selectedRange() override { return Utf16Range{2, 4}; }
  std::optional<std::int64_t> documentLength() override { return 9; }
  std::optional<std::vector<std::uint16_t>> text(const Utf16Range&) override { return std::nullopt; }
};
struct Watch : FocusWatch {
  bool observesElement() override { return true; }
  void stop() override {}
};
struct Readback : ReadbackReads {
  SecureVerdict recheck() override { return SecureVerdict{SecureVerdict::notSecure{}}; }
  bool sameIdentity() override { return true; }
  std::optional<std::int64_t> documentLength() override { return std::nullopt; }
  std::optional<std::vector<std::uint16_t>> text(const Utf16Range&) override { return std::vector<std::uint16_t>{}; }
  std::optional<Utf16Range> selectedRange() override { return std::nullopt; }
  bool detailOn() override { return false; }
};
struct Checks : ActionGateChecks {
  bool leaseLive() override { return true; }
  bool policyAllows(const std::vector<ApplicationPolicyOperation>&) override { return true; }
  std::optional<RevalidationRefusal> revalidate() override { return std::nullopt; }
  std::optional<PermitRefusal> permit() override { return std::nullopt; }
  std::optional<ActionReport> prepare() override { return std::nullopt; }
  bool claim() override { return true; }
};
struct Admission : AdmissionCapture {
  std::expected<PendingTarget, BoundaryError<TargetCaptureError>> begin() override {
    return std::unexpected(TargetCaptureError::NoFocusedElement);
  }
  std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> complete() override {
    return std::unexpected(TargetCaptureError::ElementGone);
  }
  std::optional<std::string> applicationName() override { return "Notes"; }
};
struct Recheck : ShapeRecheck {
  std::expected<TargetShape, BoundaryError<TargetCaptureError>> recheckShape() override {
    return TargetShape{SecureHint::unclassified, ElementShape{ElementRole::textArea, ElementSubrole::none}};
  }
};

// One call of each port through the real table, and the handles its maps
// hold; the target's row counts the elements its answer carries as well.
struct PortCall {
  const char* name;
  std::function<void()> call;
  std::function<std::size_t()> held;
};

TEST(TargetPortsShell, SeveralThreadsCallThroughTheShellsTablesAndLeaveTheMapsEmpty) {
  auto observer = std::make_shared<Observer>();
  auto signals = std::make_shared<Signals>();
  auto sounds = std::make_shared<Sounds>();
  auto levels = std::make_shared<Levels>();
  auto target = std::make_shared<Target>();
  auto reads = std::make_shared<Reads>();
  auto watch = std::make_shared<Watch>();
  auto readback = std::make_shared<Readback>();
  auto checks = std::make_shared<Checks>();
  auto admission = std::make_shared<Admission>();
  auto recheck = std::make_shared<Recheck>();
  auto freeBuffer = [](CoreBuffer buffer) { coreBufferDeallocate(buffer); };
  const std::vector<PortCall> calls{
      {"CoreObserver",
       [&] {
         coreCallWithError<PortFailure>(
             [&](CoreCallStatus* status) {
               velunor_ffi_fn_method_coreobserver_on_event(odd<CoreObserver>(observer),
                                                           lowerBuffer(CoreEvent{CoreEvent::busy{true}}), status);
             },
             [] {});
       },
       [] { return held<CoreObserver>(); }},
      {"SetupSignals",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           velunor_ffi_fn_method_setupsignals_signal(odd<SetupSignals>(signals), lowerBuffer(SetupSignal::progress),
                                                     status);
         });
       },
       [] { return held<SetupSignals>(); }},
      {"BarSoundPlayer",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           velunor_ffi_fn_method_barsoundplayer_play(odd<BarSoundPlayer>(sounds), lowerBuffer(BarSound::start), status);
         });
       },
       [] { return held<BarSoundPlayer>(); }},
      {"LevelObserver",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           velunor_ffi_fn_method_levelobserver_level(odd<LevelObserver>(levels), 0.5f, status);
         });
       },
       [] { return held<LevelObserver>(); }},
      // The element of the answer crosses out through the element's table
      // and back under a fresh handle, which the lifted value takes over.
      {"FocusedTarget and ForeignTargetHandle", [&] { EXPECT_EQ(beginThrough(target), target->pending()); },
       [] { return held<FocusedTarget>() + held<ForeignTargetHandle>(); }},
      {"ContextReads",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           return velunor_ffi_fn_method_contextreads_trusted(odd<ContextReads>(reads), status);
         });
       },
       [] { return held<ContextReads>(); }},
      {"FocusWatch",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           return velunor_ffi_fn_method_focuswatch_observes_element(odd<FocusWatch>(watch), status);
         });
       },
       [] { return held<FocusWatch>(); }},
      {"ReadbackReads",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           return velunor_ffi_fn_method_readbackreads_same_identity(odd<ReadbackReads>(readback), status);
         });
       },
       [] { return held<ReadbackReads>(); }},
      {"ActionGateChecks",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           return velunor_ffi_fn_method_actiongatechecks_lease_live(odd<ActionGateChecks>(checks), status);
         });
       },
       [] { return held<ActionGateChecks>(); }},
      {"AdmissionCapture",
       [&] {
         coreCall([&](CoreCallStatus* status) {
           freeBuffer(
               velunor_ffi_fn_method_admissioncapture_application_name(odd<AdmissionCapture>(admission), status));
         });
       },
       [] { return held<AdmissionCapture>(); }},
      {"ShapeRecheck",
       [&] {
         coreCallWithError<TargetCaptureError>(
             [&](CoreCallStatus* status) {
               return velunor_ffi_fn_method_shaperecheck_recheck_shape(odd<ShapeRecheck>(recheck), status);
             },
             [](CoreBuffer raw) { return liftBuffer<TargetShape>(raw); });
       },
       [] { return held<ShapeRecheck>(); }},
  };
  // Every thread calls every port the same number of times, each starting
  // at another port.
  constexpr int threadCount = 4;
  constexpr int rounds = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < rounds * calls.size(); ++i)
        calls[(static_cast<std::size_t>(t) + i) % calls.size()].call();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(observer->calls, threadCount * rounds);
  EXPECT_EQ(signals->calls, threadCount * rounds);
  EXPECT_EQ(sounds->calls, threadCount * rounds);
  EXPECT_EQ(levels->calls, threadCount * rounds);
  for (const auto& each : calls) EXPECT_EQ(each.held(), 0u) << each.name;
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
  const SetupScreenPorts ports{std::make_shared<Identity>(),
                               std::make_shared<Local>(),
                               std::make_shared<Signals>(),
                               std::make_shared<Settings>(),
                               std::make_shared<Facts>(),
                               std::make_shared<Permission>(),
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               std::nullopt};
  const auto written = liftWith(lowerBuffer(ports), [](BoundaryReader& in) {
    std::vector<std::uint64_t> handles;
    for (int i = 0; i < 6; ++i) handles.push_back(in.readInt<std::uint64_t>());
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(in.readTag());
    return handles;
  });
  ASSERT_EQ(written.size(), 6u);
  for (const auto handle : written) EXPECT_EQ(handle % 2, 1u);
  // Each handle is a reference the reader took over. Read here in place of
  // the core, each is handed back through the shell's lift, which takes it
  // out of its map (a handle left there would outlive the test), and is the
  // very object of its place.
  const auto given_back = [&](std::size_t place, const auto& port) {
    using Port = typename std::remove_cvref_t<decltype(port)>::element_type;
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<Port>>::lift(written[place]), port) << place;
  };
  given_back(0, ports.identity);
  given_back(1, ports.local);
  given_back(2, ports.signals);
  given_back(3, ports.platformSettings);
  given_back(4, ports.thisDevice);
  given_back(5, ports.microphone);
}

// Cached preferences as the core writes them: the preferences, the store
// time, the age and the optional confirmation age, each duration as whole
// seconds and nanoseconds.
TEST(TargetPortsShell, CachedPreferencesAreReadAfterTheirPreferences) {
  using testing::bytes;
  using testing::Bytes;
  const PreferencesValue preferences{Locale::americanEnglish,
                                     {true, true, false, false, false, false, ProfanityHandling::leave},
                                     AppStyle::off,
                                     false,
                                     {},
                                     7,
                                     "2026-01-02T03:04:05.000Z",
                                     std::nullopt,
                                     false};
  const Bytes preferenceBytes = bytes({{0, 0, 0, 2},
                                       {1, 1, 0, 0, 0, 0, 0, 0, 0, 1},
                                       {0, 0, 0, 7},
                                       {0},
                                       {0, 0, 0, 0},
                                       testing::i64(7),
                                       testing::text("2026-01-02T03:04:05.000Z"),
                                       {0, 1, 0}});
  const Bytes stored = testing::i64(1767312245000);
  const Bytes twoAndAHalf{0, 0, 0, 0, 0, 0, 0, 2, 0x1d, 0xcd, 0x65, 0x00};
  const Bytes sixty{0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 0};
  EXPECT_EQ(testing::readBack<CachedPreferences>(bytes({preferenceBytes, stored, twoAndAHalf, {0}})),
            (CachedPreferences{preferences, 1767312245000, 2.5, std::nullopt}));
  EXPECT_EQ(testing::readBack<CachedPreferences>(bytes({preferenceBytes, stored, sixty, {1}, twoAndAHalf})),
            (CachedPreferences{preferences, 1767312245000, 60.0, 2.5}));
  EXPECT_NE(testing::readFailure<CachedPreferences>(bytes({preferenceBytes, stored, sixty, {0}, {0}})), "read")
      << "a surplus byte is refused";
}

}  // namespace target_and_screen_ports_test
}  // namespace VelunorCore

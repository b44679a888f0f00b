// The screen parts, their bridges and the service banner and scratch sheet
// objects with the test as the shell: real C tables registered through the
// real registration exports, the shell's objects under odd handles, and the
// screen objects driven through their exports in the C header.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sample_buffers.hpp"
#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/generated/library_screens_converters.hpp"
#include "velunor/ffi/generated/navigation_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/screen_objects_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/screen_values_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/parts/screen_parts.hpp"
#include "velunor/ffi/screens/scratch/scratch_screen.hpp"
#include "velunor/ffi/screens/service/service_screen.hpp"

namespace velunor::ffi::screens {
namespace {

using testing::outcome;
using testing::tag;
using testing::text_of;

namespace gen = generated;
using features::ports::ShellDestination;
using testing::Bytes;
using testing::bytes;
using testing::lowered;
using testing::received;
using testing::shell_buffer;
using testing::text;
using testing::text_bytes;

// The shell: what it was asked, in order, as lines ("navigate 6"), with the
// thread of each navigation, and the revisions each observer was told.
struct Shell {
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<std::string> log;
  std::vector<std::thread::id> navigation_threads;
  std::map<std::uint64_t, std::vector<std::uint64_t>> told;  // by observer handle
  Bytes answer;                                              // of the next formatter or permission call

  void add(std::string line) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(line));
    seen.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex);
    return log;
  }
  // The log once it has `count` lines.
  std::vector<std::string> wait_for_lines(std::size_t count) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return log.size() >= count; });
    return log;
  }
  // The revisions told to the observer once it was told `revision`.
  std::vector<std::uint64_t> wait_for_revision(std::uint64_t observer, std::uint64_t revision) {
    std::unique_lock lock(mutex);
    seen.wait(lock, [&] { return !told[observer].empty() && told[observer].back() >= revision; });
    return told[observer];
  }
};
Shell* shell = nullptr;

// The observer under this handle fails every call.
constexpr std::uint64_t failing_observer = 13;

std::string hex(const Bytes& value) {
  std::string out;
  for (const auto byte : value) out += std::to_string(int{byte}) + ".";
  return out;
}
void answer(CoreBuffer* result) { *result = shell_buffer(shell->answer); }

void slot_free(std::uint64_t) {}
std::uint64_t slot_clone(std::uint64_t handle) { return handle + 100; }

const FormatterCallbackTable formatter_table{
    slot_free,
    slot_clone,
    [](std::uint64_t, std::int64_t value, CoreBuffer* result, CoreCallStatus*) {
      shell->add("integer " + std::to_string(value));
      answer(result);
    },
    [](std::uint64_t, std::int64_t at, CoreBuffer style, CoreBuffer* result, CoreCallStatus*) {
      shell->add("date " + std::to_string(at) + " " + hex(received(style)));
      answer(result);
    },
    [](std::uint64_t, std::int64_t at, std::int32_t* result, CoreCallStatus*) {
      shell->add("year " + std::to_string(at));
      *result = 2026;
    },
    [](std::uint64_t, std::uint64_t seconds, CoreBuffer* result, CoreCallStatus*) {
      shell->add("elapsed " + std::to_string(seconds));
      answer(result);
    },
    [](std::uint64_t, CoreBuffer texts, CoreBuffer collation, CoreBuffer* result, CoreCallStatus*) {
      shell->add("order " + hex(received(texts)) + " " + hex(received(collation)));
      answer(result);
    }};

const NavigatorCallbackTable navigator_table{slot_free, slot_clone,
                                             [](std::uint64_t, CoreBuffer destination, std::int8_t*, CoreCallStatus*) {
                                               const auto tag = received(destination);
                                               {
                                                 std::lock_guard lock(shell->mutex);
                                                 shell->navigation_threads.push_back(std::this_thread::get_id());
                                               }
                                               shell->add("navigate " + std::to_string(int{tag.back()}));
                                             }};

const LinkOpenerCallbackTable link_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer url, std::int8_t*, CoreCallStatus*) { shell->add("open_link " + text_of(url)); }};

const PermissionStatusCallbackTable permission_table{slot_free, slot_clone,
                                                     [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
                                                       shell->add("microphone_authorization");
                                                       answer(result);
                                                     },
                                                     [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
                                                       shell->add("accessibility_trust");
                                                       answer(result);
                                                     }};

const ScreenObserverCallbackTable observer_table{
    slot_free, slot_clone, [](std::uint64_t handle, std::uint64_t revision, std::int8_t*, CoreCallStatus* status) {
      {
        std::lock_guard lock(shell->mutex);
        shell->told[handle].push_back(revision);
        shell->seen.notify_all();
      }
      if (handle == failing_observer) {
        status->code = 1;
        status->error_buf = shell_buffer(lowered(gen::PortFailure{gen::PortFailure::Unexpected{"the window is gone"}}));
      }
    }};

const ScratchSheetCallbackTable sheet_table{
    slot_free, slot_clone,
    [](std::uint64_t, CoreBuffer value, std::int8_t*, CoreCallStatus*) { shell->add("copy " + text_of(value)); },
    [](std::uint64_t, CoreBuffer value, std::int8_t*, CoreCallStatus*) { shell->add("share " + text_of(value)); }};

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}
// The ports as the shell hands them over: formatter 1, navigator 3, link
// opener 5, and permissions 7 when present.
Bytes screen_ports(bool permissions) {
  auto out = bytes({be64(1), be64(3), be64(5)});
  if (!permissions) {
    out.push_back(0);
    return out;
  }
  out.push_back(1);
  return bytes({out, be64(7)});
}
// An enum's case as it crosses: its number from 1.

// The stand-in for the core: which ends it was told, in the shell's log so
// that their order against the shell's calls shows.
class StandInCore final : public CoreSessionEnds {
 public:
  explicit StandInCore(bool server_client) : server_client_(server_client) {}
  void end_reliability() override {
    // Without a server client the core has no reliability records.
    if (server_client_) shell->add("reliability end");
  }
  void signed_out() override { shell->add("signed out"); }

 private:
  const bool server_client_;
};

// Each call takes over the reference of the handle it is given, so the
// shell hands every call a fresh clone of its own.
std::uint64_t service(std::uint64_t handle) {
  CoreCallStatus status{};
  return velunor_ffi_fn_clone_servicescreen(handle, &status);
}
std::uint64_t scratch(std::uint64_t handle) {
  CoreCallStatus status{};
  return velunor_ffi_fn_clone_scratchscreen(handle, &status);
}

class ScreenObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_formatter(&formatter_table);
    velunor_ffi_fn_init_callback_vtable_navigator(&navigator_table);
    velunor_ffi_fn_init_callback_vtable_linkopener(&link_table);
    velunor_ffi_fn_init_callback_vtable_permissionstatus(&permission_table);
    velunor_ffi_fn_init_callback_vtable_screenobserver(&observer_table);
    velunor_ffi_fn_init_callback_vtable_scratchsheet(&sheet_table);
  }
  void TearDown() override {
    runtime_->shutdown_and_join();
    shell = nullptr;
  }

  static ScreenParts parts(gen::CoreLinks links = {}, bool permissions = true) {
    auto ports = testing::lift<gen::ScreenPorts>(screen_ports(permissions));
    EXPECT_TRUE(ports) << ports.error().display();
    return ScreenParts::make(protocol::generated::Platform::macos, links, std::nullopt, std::move(*ports));
  }

  // The observer's handle, registered through the object's export.
  template <auto Observe>
  void observe(std::uint64_t screen, std::uint64_t observer) {
    CoreCallStatus status{};
    Observe(screen, observer, &status);
    EXPECT_EQ(outcome(status), "0");
  }

  Shell shell_;
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "velunor-core").value();
};

TEST_F(ScreenObjectsTest, PartsKeepTheLinksThatPassTheirChecksAndTheBuild) {
  const gen::CoreLinks links{"http://velunor.example/account", "https://velunor.example/privacy",
                             "https://velunor.example/compatibility", "https://velunor.example/terms"};
  auto ports = testing::lift<gen::ScreenPorts>(screen_ports(true));
  ASSERT_TRUE(ports);
  const features::context::BuildFacts build{"2.4", "240", "15.1"};
  const auto made = ScreenParts::make(protocol::generated::Platform::macos, links, build, std::move(*ports));
  const auto& kept = made.context->links();
  EXPECT_EQ(kept.manage_account, std::nullopt);
  ASSERT_TRUE(kept.privacy_notice && kept.compatibility && kept.terms);
  EXPECT_EQ(kept.privacy_notice->text(), "https://velunor.example/privacy");
  EXPECT_EQ(kept.compatibility->text(), "https://velunor.example/compatibility");
  EXPECT_EQ(kept.terms->text(), "https://velunor.example/terms");
  EXPECT_EQ(made.context->build(), build);
  EXPECT_EQ(made.formatter->debug_form(), "FormatterBridge");
  EXPECT_EQ(made.navigator->debug_form(), "NavigatorBridge");
  EXPECT_EQ(made.link_opener->debug_form(), "LinkBridge");
  ASSERT_TRUE(made.permissions);
  EXPECT_EQ(made.permissions->debug_form(), "PermissionBridge");
  EXPECT_EQ(parts({}, false).permissions, nullptr) << "no permission status from a shell that passed none";
}

TEST_F(ScreenObjectsTest, TheBridgesPassArgumentsAndAnswersThroughUnchanged) {
  const auto made = parts();
  shell_.answer = text_bytes("Tuesday 5 May");
  EXPECT_EQ(made.formatter->date(-1, features::ports::DateStyle::dayMonthYear), "Tuesday 5 May");
  EXPECT_EQ(made.formatter->year(7), 2026);
  shell_.answer = text_bytes("1,024");
  EXPECT_EQ(made.formatter->integer(1024), "1,024");
  shell_.answer = text_bytes("3 min");
  EXPECT_EQ(made.formatter->elapsed(180), "3 min");
  // An order the caller still has to check: out of range, and passed on as it is.
  shell_.answer = bytes({{0, 0, 0, 2}, {0, 0, 0, 9}, {0, 0, 0, 0}});
  EXPECT_EQ(made.formatter->order({"b", "a"}, features::ports::Collation::caseInsensitive),
            (std::vector<std::uint32_t>{9, 0}));
  made.link_opener->open(*features::links::WebPage::checked("https://velunor.example/account"));
  shell_.answer = tag(3);
  EXPECT_EQ(made.permissions->microphone(), audio::microphone::MicrophoneAuthorization::Denied);
  shell_.answer = tag(2);
  EXPECT_EQ(made.permissions->accessibility(), features::ports::AccessibilityTrust::untrusted);
  EXPECT_EQ(shell_.lines(), (std::vector<std::string>{
                                "date -1 0.0.0.4.",
                                "year 7",
                                "integer 1024",
                                "elapsed 180",
                                "order " + hex(bytes({{0, 0, 0, 2}, text("b"), text("a")})) + " 0.0.0.2.",
                                "open_link https://velunor.example/account",
                                "microphone_authorization",
                                "accessibility_trust",
                            }));
}

TEST_F(ScreenObjectsTest, OnlyReauthenticationAndEnrolmentEndTheSessionAndBeforeTheShellNavigates) {
  const auto made = parts();
  // Before the core registered itself: the shell still navigates.
  made.navigator->open(ShellDestination::reauthenticate);
  EXPECT_EQ(shell_.lines(), (std::vector<std::string>{"navigate 6"}));

  auto core = std::make_shared<StandInCore>(true);
  EXPECT_TRUE(made.session_ends->set(core));
  EXPECT_FALSE(made.session_ends->set(std::make_shared<StandInCore>(true))) << "set at most once";
  shell_.log.clear();
  made.navigator->open(ShellDestination::reauthenticate);
  made.navigator->open(ShellDestination::enrollment);
  made.navigator->open(ShellDestination::deletionPending);
  made.navigator->open(ShellDestination::signOut);
  made.navigator->open(ShellDestination::setup);
  EXPECT_EQ(shell_.lines(), (std::vector<std::string>{"reliability end", "navigate 6", "reliability end", "navigate 7",
                                                      "navigate 8", "navigate 5", "navigate 1"}));

  // Once the core is gone, ends reach nobody.
  core.reset();
  shell_.log.clear();
  made.navigator->open(ShellDestination::enrollment);
  EXPECT_EQ(shell_.lines(), (std::vector<std::string>{"navigate 7"}));
}

TEST_F(ScreenObjectsTest, SessionEndsReachTheCoreInListOrder) {
  using enum SessionEndKind;
  struct Row {
    const char* what;
    bool server_client;
    std::vector<SessionEndKind> ends;
    std::vector<std::string> told;
  };
  const std::vector<Row> rows{
      {"both ends", true, {reliability, signedOut}, {"reliability end", "signed out"}},
      {"without a server client", false, {reliability, signedOut}, {"signed out"}},
      {"signed out first", true, {signedOut, reliability}, {"signed out", "reliability end"}},
      {"an empty list", true, {}, {}},
  };
  for (const auto& row : rows) {
    shell_.log.clear();
    SessionEnds ends;
    auto core = std::make_shared<StandInCore>(row.server_client);
    ends.set(core);
    ends.end(row.ends);
    EXPECT_EQ(shell_.lines(), row.told) << row.what;
  }
  shell_.log.clear();
  SessionEnds unset;
  unset.end(std::vector{reliability, signedOut});
  EXPECT_TRUE(shell_.lines().empty()) << "no core yet";
}

TEST_F(ScreenObjectsTest, TheServiceBannerThroughItsExports) {
  const auto made = parts();
  auto screen = ServiceScreen::spawn(runtime_->handle(), made);
  const auto handle = Converter<std::shared_ptr<ServiceScreen>>::lower(screen);
  CoreCallStatus status{};
  EXPECT_EQ(velunor_ffi_fn_method_servicescreen_revision(service(handle), &status), 1u);
  EXPECT_EQ(received(velunor_ffi_fn_method_servicescreen_state(service(handle), &status)),
            lowered(features::service::ServiceState{}));
  observe<velunor_ffi_fn_method_servicescreen_observe>(service(handle), 11);

  screen->link().send({features::service::ServiceInput::UpdateRequired{}});
  EXPECT_EQ(shell_.wait_for_revision(11, 2), (std::vector<std::uint64_t>{1, 2}));
  features::service::ServiceModel expected;
  expected.reduce({features::service::ServiceInput::UpdateRequired{}});
  EXPECT_EQ(received(velunor_ffi_fn_method_servicescreen_state(service(handle), &status)), lowered(expected.state()));

  velunor_ffi_fn_method_servicescreen_send(service(handle), shell_buffer(tag(1)), &status);
  EXPECT_EQ(outcome(status), "0");
  EXPECT_EQ(shell_.wait_for_lines(1), (std::vector<std::string>{"navigate 2"}));
  EXPECT_NE(shell_.navigation_threads.at(0), std::this_thread::get_id()) << "a job of the blocking pool";

  velunor_ffi_fn_method_servicescreen_send(service(handle), shell_buffer(tag(2)), &status);
  const auto refused = outcome(status);
  EXPECT_TRUE(refused.starts_with("2 Failed to convert arg 'intent':")) << refused;
  velunor_ffi_fn_free_servicescreen(handle, &status);
}

class ScratchScreenTest : public ScreenObjectsTest {
 protected:
  void SetUp() override {
    ScreenObjectsTest::SetUp();
    auto sheet = Converter<std::shared_ptr<gen::ScratchSheet>>::lift(9);
    handle_ = Converter<std::shared_ptr<ScratchScreen>>::lower(ScratchScreen::spawn(runtime_->handle(), parts_, sheet));
  }
  void TearDown() override {
    CoreCallStatus status{};
    velunor_ffi_fn_free_scratchscreen(handle_, &status);
    ScreenObjectsTest::TearDown();
  }
  std::string send(const Bytes& intent) {
    CoreCallStatus status{};
    velunor_ffi_fn_method_scratchscreen_send(scratch(handle_), shell_buffer(intent), &status);
    return outcome(status);
  }
  std::string dictated(const Bytes& value) {
    CoreCallStatus status{};
    velunor_ffi_fn_method_scratchscreen_dictated(scratch(handle_), shell_buffer(value), &status);
    return outcome(status);
  }
  std::uint64_t revision() {
    CoreCallStatus status{};
    return velunor_ffi_fn_method_scratchscreen_revision(scratch(handle_), &status);
  }
  Bytes state() {
    CoreCallStatus status{};
    return received(velunor_ffi_fn_method_scratchscreen_state(scratch(handle_), &status));
  }
  static Bytes state_with(std::vector<std::string> dictations) {
    features::scratch::ScratchModel model;
    for (auto& text : dictations) model.reduce({features::scratch::ScratchInput::Dictated{std::move(text)}});
    return lowered(model.state());
  }

  ScreenParts parts_ = parts();
  std::uint64_t handle_ = 0;
};

TEST_F(ScratchScreenTest, ObserversAreToldOnceAtOnceAndThenEachChangeAFailingOneStopsNoOther) {
  observe<velunor_ffi_fn_method_scratchscreen_observe>(scratch(handle_), failing_observer);
  observe<velunor_ffi_fn_method_scratchscreen_observe>(scratch(handle_), 11);
  {
    std::lock_guard lock(shell_.mutex);
    EXPECT_EQ(shell_.told[failing_observer], std::vector<std::uint64_t>{1}) << "told on registration";
    EXPECT_EQ(shell_.told[11], std::vector<std::uint64_t>{1});
  }
  EXPECT_EQ(send(tag(3)), "0");  // clear on a fresh sheet: an equal state
  EXPECT_EQ(dictated(text_bytes("Hello")), "0");
  EXPECT_EQ(dictated(text_bytes("world")), "0");
  const auto told = shell_.wait_for_revision(11, 3);
  EXPECT_EQ(told, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(shell_.wait_for_revision(failing_observer, 3), told);
  EXPECT_EQ(revision(), 3u);
  EXPECT_EQ(state(), state_with({"Hello", "world"}));
}

TEST_F(ScratchScreenTest, CopyAndShareReachTheSheetWithTheTextOfTheirTime) {
  observe<velunor_ffi_fn_method_scratchscreen_observe>(scratch(handle_), 11);
  EXPECT_EQ(send(tag(1)), "0");  // copy with no text: nothing
  EXPECT_EQ(dictated(text_bytes("Hello")), "0");
  EXPECT_EQ(send(tag(1)), "0");
  EXPECT_EQ(send(tag(3)), "0");
  EXPECT_EQ(dictated(text_bytes("world")), "0");
  EXPECT_EQ(send(tag(2)), "0");
  EXPECT_EQ(shell_.wait_for_lines(2), (std::vector<std::string>{"copy Hello", "share world"}));
  shell_.wait_for_revision(11, 4);
  EXPECT_EQ(state(), state_with({"world"}));
}

TEST_F(ScratchScreenTest, ArgumentsThatCannotBeReadAreNamedAndDeliverNothing) {
  struct Row {
    const char* what;
    std::string outcome;
    std::string refusal;
  };
  const std::vector<Row> rows{
      {"an intent with no case 4", send(tag(4)), "2 Failed to convert arg 'intent':"},
      {"an intent cut short", send({0, 0}), "2 Failed to convert arg 'intent':"},
      {"a text that is no UTF-8", dictated({0xff, 0xfe}), "2 Failed to convert arg 'text':"},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.outcome.starts_with(row.refusal)) << row.what << ": " << row.outcome;
  EXPECT_EQ(revision(), 1u);
  EXPECT_EQ(state(), state_with({}));
}

}  // namespace
}  // namespace velunor::ffi::screens

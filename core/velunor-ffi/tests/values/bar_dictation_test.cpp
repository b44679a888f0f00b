// A whole dictation of the real session over the scripted server, told to
// the bar through its slot as the core's fan-out tells it, with the shell's
// bar ports as C tables and the real reliability recorder behind the bar.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reliability_test_support.hpp"
#include "session_harness.hpp"
#include "values/screen_fan_out.hpp"
#include "values/value_tables.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/ffi/generated/bar_and_menu_converters.hpp"
#include "velunor/ffi/generated/bar_ports_converters.hpp"
#include "velunor/ffi/generated/screen_objects_converters.hpp"
#include "velunor/ffi/generated/screen_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/screens/bar/bar_screen.hpp"
#include "velunor/session/reliability/recorder.hpp"

namespace velunor::ffi::screens::bar_dictation_test {
namespace {

namespace gen = generated;
using screen_fan_out::drain_into;
using screen_fan_out::ScreenFanOut;
namespace st = session::testing;
namespace rt = session::reliability::testing;
using features::bar::BarInput;
using session::ports::SessionEvent;
using testing::Bytes;
using testing::bytes;
using testing::lowered;
using testing::received;
using testing::shell_buffer;

// The shell's side: the sounds it was asked to play, in order.
struct Shell {
  std::mutex mutex;
  std::vector<int> sounds;
};
Shell* shell = nullptr;

void slot_free(std::uint64_t) {}
std::uint64_t slot_clone(std::uint64_t handle) { return handle + 100; }

const BarChoicesCallbackTable choices_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(lowered(features::bar::BarLocalValues{
          .hold_key = features::context::HoldKey::fn,
          .replacement = features::bar::ReplacementShortcut{features::bar::ReplacementShortcut::unavailable{}},
          .sounds = true,
          .edge = features::bar::BarEdge::bottom,
          .shows_words = true,
          .hides_when_idle = false,
          .clipboard_consent = false,
          .escape_cancels = true}));
    }};
const BarSoundPlayerCallbackTable sounds_table{slot_free, slot_clone,
                                               [](std::uint64_t, CoreBuffer sound, std::int8_t*, CoreCallStatus*) {
                                                 std::lock_guard lock(shell->mutex);
                                                 shell->sounds.push_back(int{received(sound).back()});
                                               }};
const LevelObserverCallbackTable level_table{slot_free, slot_clone,
                                             [](std::uint64_t, float, std::int8_t*, CoreCallStatus*) {}};
const PlatformSettingsCallbackTable panes_table{
    slot_free, slot_clone, [](std::uint64_t, CoreBuffer, std::int8_t* result, CoreCallStatus*) { *result = 1; }};
const ScreenObserverCallbackTable observer_table{slot_free, slot_clone,
                                                 [](std::uint64_t, std::uint64_t, std::int8_t*, CoreCallStatus*) {}};
const NavigatorCallbackTable navigator_table{slot_free, slot_clone,
                                             [](std::uint64_t, CoreBuffer, std::int8_t*, CoreCallStatus*) {}};
const FormatterCallbackTable formatter_table{slot_free, slot_clone, nullptr, nullptr, nullptr, nullptr, nullptr};
const LinkOpenerCallbackTable link_table{slot_free, slot_clone, nullptr};

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}

// The frame's case, and for listening the words shown.
std::string frame_of(const features::bar::BarState& state) {
  using F = features::generated::BarFrame;
  return std::visit(
      [](const auto& frame) -> std::string {
        using C = std::decay_t<decltype(frame)>;
        if constexpr (std::is_same_v<C, F::listening>) {
          if (!frame.look.partial) return "listening";
          return "listening '" + frame.look.partial->confirmed + frame.look.partial->unconfirmed + "'";
        } else if constexpr (std::is_same_v<C, F::writing>) {
          return "writing";
        } else if constexpr (std::is_same_v<C, F::notice>) {
          return "notice";
        } else if constexpr (std::is_same_v<C, F::hidden> || std::is_same_v<C, F::dormant>) {
          return "rest";
        } else {
          return "other";
        }
      },
      state.frame.value);
}

class BarDictationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_barchoices(&choices_table);
    velunor_ffi_fn_init_callback_vtable_barsoundplayer(&sounds_table);
    velunor_ffi_fn_init_callback_vtable_levelobserver(&level_table);
    velunor_ffi_fn_init_callback_vtable_platformsettings(&panes_table);
    velunor_ffi_fn_init_callback_vtable_screenobserver(&observer_table);
    velunor_ffi_fn_init_callback_vtable_navigator(&navigator_table);
    velunor_ffi_fn_init_callback_vtable_formatter(&formatter_table);
    velunor_ffi_fn_init_callback_vtable_linkopener(&link_table);
    recorder_->device_scope("device-a");
    (void)queue_->take();

    auto screen_ports = testing::lift<gen::ScreenPorts>(bytes({be64(1), be64(3), be64(5), {0}}));
    ASSERT_TRUE(screen_ports) << screen_ports.error().display();
    auto bar_ports = testing::lift<gen::BarScreenPorts>(bytes({be64(21), be64(23), be64(25), be64(27)}));
    ASSERT_TRUE(bar_ports) << bar_ports.error().display();
    bar_ = BarScreen::spawn(
        runtime_->handle(),
        ScreenParts::make(protocol::generated::Platform::macos, {}, std::nullopt, std::move(*screen_ports)),
        BarCoreParts{*h_.session,
                     [this](const std::string& text) {
                       std::lock_guard lock(shell_.mutex);
                       copied_.push_back(text);
                       return true;
                     },
                     recorder_, h_.clock, slot_},
        std::move(*bar_ports));
  }
  // The bar and its link go first: they hold the session, which the
  // harness waits to see released.
  void TearDown() override {
    bar_.reset();
    slot_.reset();
    runtime_->shutdown_and_join();
    shell = nullptr;
  }

  // Every input sent so far reduced and its port calls run; then the frame.
  std::string drained_frame() {
    auto done = std::make_shared<std::latch>(1);
    (void)runtime_->handle().spawn(drain_into(*slot_->link(), done));
    done->wait();
    return frame_of(bar_->state());
  }

  // The warning of each attempt event the recorder handed its queue, and
  // whether it says one was shown.
  std::vector<std::pair<session::reliability::ReliabilityWarningReport, bool>> attempt_warnings() {
    namespace rq = client::reliability::queue;
    std::vector<std::pair<session::reliability::ReliabilityWarningReport, bool>> found;
    for (const auto& command : queue_->take()) {
      const auto* enqueue = std::get_if<rq::ReliabilityQueueCommand::Enqueue>(&command.value);
      if (enqueue == nullptr) continue;
      const auto* attempt = std::get_if<protocol::generated::ReliabilityAttemptEvent>(&enqueue->event.value());
      if (attempt == nullptr) continue;
      found.emplace_back(session::reliability::ReliabilityWarningReport{attempt->warning(), attempt->warning_detail()},
                         attempt->warning_shown());
    }
    return found;
  }

  Shell shell_;
  std::vector<std::string> copied_;
  std::shared_ptr<rt::RecordingQueue> queue_ = std::make_shared<rt::RecordingQueue>();
  std::shared_ptr<session::reliability::ReliabilityRecorder> recorder_ =
      std::make_shared<session::reliability::ReliabilityRecorder>(session::reliability::ReliabilityRecorder::make(
          rt::facts(), queue_, [] { return true; }, [] { return true; }, std::make_shared<async::TestWallClock>(0)));
  std::shared_ptr<BarSlot> slot_ = std::make_shared<BarSlot>();
  st::SessionHarness h_{ScreenFanOut::options(slot_)};
  std::shared_ptr<async::CoreRuntime> runtime_ = async::CoreRuntime::with_workers(2, "bar-dictation").value();
  std::shared_ptr<BarScreen> bar_;
};

TEST_F(BarDictationTest, ADictationCutOffAfterItsTextReachesTheBarTheRecorderAndTheRecoveryCopy) {
  std::vector<std::string> frames;
  h_.arm();
  h_.hold();
  frames.push_back(drained_frame());
  h_.started();
  h_.emit(R"({"type":"transcriptPartial","text":"hello wor"})");
  (void)h_.await_phase(st::phase_is<session::DictationPhase::Listening>());
  frames.push_back(drained_frame());
  h_.session->hold_ended();
  h_.emit(R"({"type":"transcriptFinal","text":"hello world"})");
  (void)h_.await_phase(st::phase_is<session::DictationPhase::Writing>());
  frames.push_back(drained_frame());
  h_.fail({session::testing::TestLiveFailure::Disconnected{}});
  (void)h_.await(st::event_is<SessionEvent::AttemptEnd>());
  frames.push_back(drained_frame());
  EXPECT_EQ(frames, (std::vector<std::string>{"listening", "listening 'hello wor'", "writing", "notice"}));

  {
    std::lock_guard lock(shell_.mutex);
    const auto code = [](features::bar::BarSound sound) { return int{lowered(sound).back()}; };
    EXPECT_EQ(shell_.sounds,
              (std::vector<int>{code(features::bar::BarSound::start), code(features::bar::BarSound::stop)}))
        << "a start and a stop, once each";
  }
  // The end as the recorder built it, with the warning the bar showed.
  const auto warnings = attempt_warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, (session::reliability::ReliabilityWarningReport{
                                   protocol::generated::ReliabilityWarning::failure,
                                   protocol::generated::ReliabilityWarningDetail::lostConnection}));
  EXPECT_TRUE(warnings[0].second);

  // The recovery text, offered by the bar, is copied through the session.
  ASSERT_TRUE(bar_->state().recovery);
  bar_->send(features::bar::BarIntent{features::bar::BarIntent::copyText{}});
  (void)drained_frame();
  {
    std::lock_guard lock(shell_.mutex);
    EXPECT_EQ(copied_, (std::vector<std::string>{"hello world"}));
  }
  // The session let go of the copied text and says so.
  (void)h_.await(st::event_equals(SessionEvent::Recovery{false}));
}

}  // namespace
}  // namespace velunor::ffi::screens::bar_dictation_test

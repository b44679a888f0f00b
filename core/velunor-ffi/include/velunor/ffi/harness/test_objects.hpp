#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/ffi/generated/test_dictation.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/session/ports/live_session.hpp"
#include "velunor/session/ports/session_account.hpp"

// The clocks and the scripted dictation server a test harness makes across
// the boundary and hands back in a core's test block. Only the testing core
// library implements them; the product core refuses to make one.
namespace velunor::ffi::harness {

// A manual clock: time moves only when the harness advances it.
class TestClockObject {
 public:
  virtual ~TestClockObject() = default;
  virtual void advance(async::Duration by) = 0;
  virtual async::Duration now() = 0;
  // Sleeps waiting on the clock, saturated at the largest u32.
  virtual std::uint32_t pending_sleepers() = 0;
};

// A wall clock the harness sets.
class TestWallClockObject {
 public:
  virtual ~TestWallClockObject() = default;
  virtual void set(std::int64_t milliseconds) = 0;
};

// The scripted dictation server: in a test core it is both the session's
// live-session opener and its account. The harness scripts the peer and
// reads back what the session sent to the latest session it opened.
class TestDictationServerObject {
 public:
  virtual ~TestDictationServerObject() = default;

  // `canonical` is the JSON of one server payload.
  virtual std::expected<void, generated::TestLiveError> emit(std::vector<std::uint8_t> canonical) = 0;
  virtual std::expected<void, generated::TestLiveError> fail(generated::TestLiveFailure failure) = 0;
  virtual void hold(std::optional<protocol::generated::Preferences> preferences,
                    std::optional<async::Duration> confirmed_ago) = 0;
  virtual void admit() = 0;
  virtual void set_immediate(bool immediate) = 0;
  virtual void set_open_failure(std::optional<generated::TestLiveFailure> failure) = 0;

  virtual std::uint32_t opened_count() = 0;
  virtual std::uint32_t evidence_reads() = 0;
  virtual std::vector<std::uint8_t> sent_audio() = 0;
  virtual std::uint32_t audio_frames() = 0;
  virtual std::uint32_t audio_ended() = 0;
  virtual std::uint32_t cancelled() = 0;
  virtual std::uint32_t aborted() = 0;
  virtual std::vector<std::string> started() = 0;
  virtual std::vector<protocol::generated::ActionResult> action_results() = 0;

  // The server in its two roles for the core's dictation session.
  virtual std::shared_ptr<session::ports::LiveSessionOpening> opening() const = 0;
  virtual std::shared_ptr<session::ports::SessionAccount> account() const = 0;
};

// The constructors the boundary calls; without the test harness they throw
// "velunor: test harness not built".
std::shared_ptr<TestClockObject> make_test_clock();
std::shared_ptr<TestWallClockObject> make_test_wall_clock(std::int64_t milliseconds);
std::shared_ptr<TestDictationServerObject> make_test_dictation_server();

}  // namespace velunor::ffi::harness

#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>

#include "velunor/async/client_clock.hpp"
#include "velunor/ffi/ports/session_bridges.hpp"
#include "velunor/ffi/reliability/core_reliability.hpp"
#include "velunor/session/session/handle.hpp"
#include "velunor/session/session/session_practice.hpp"

namespace velunor::ffi::handles {
class CoreDictation;
}  // namespace velunor::ffi::handles
namespace velunor::ffi::screens {
class BarSlot;
}  // namespace velunor::ffi::screens

namespace velunor::ffi::core {

// What a core with a dictation session holds of it: the session with its
// practice, the shell's hold key and pasteboard, and the dictation handle
// the shell is given, made on first request and the same from then on.
struct SessionParts {
  SessionParts(session::VelunorSession session, session::SessionPractice practice,
               std::shared_ptr<ports::Trigger> trigger, std::shared_ptr<ports::TextCopying> copying)
      : session(std::move(session)),
        practice(std::move(practice)),
        trigger(std::move(trigger)),
        copying(std::move(copying)) {}

  session::VelunorSession session;
  session::SessionPractice practice;
  std::shared_ptr<ports::Trigger> trigger;
  std::shared_ptr<ports::TextCopying> copying;
  // Present when the shell set reliability diagnostics up and they could be
  // assembled.
  std::shared_ptr<reliability::CoreReliability> reliability;

  std::once_flag dictation_made;
  std::shared_ptr<handles::CoreDictation> dictation;

  // The core's shutdown sequence after the hold key stopped: the session,
  // then the drain of the bar in `bar`'s slot for at most 0.5 s on `clock`
  // when a bar was spawned, then the upload queues' flush when there is
  // reliability.
  static boost::asio::awaitable<void> shutdown_sequence(session::VelunorSession session,
                                                        std::shared_ptr<const screens::BarSlot> bar,
                                                        std::shared_ptr<reliability::CoreReliability> diagnostics,
                                                        std::shared_ptr<async::ClientClock> clock);

  // The session's part of the core's shutdown: asks the session loop to shut
  // down and waits for its confirmation for at most 2 s on `clock`; at the
  // limit the wait is abandoned and nothing is reported.
  static boost::asio::awaitable<void> shutdown(session::VelunorSession session,
                                               std::shared_ptr<async::ClientClock> clock);
};

}  // namespace velunor::ffi::core

#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>

#include "velunor/async/client_clock.hpp"
#include "velunor/ffi/ports/session_bridges.hpp"
#include "velunor/session/session/handle.hpp"
#include "velunor/session/session/session_practice.hpp"

namespace velunor::ffi::handles {
class CoreDictation;
}  // namespace velunor::ffi::handles

namespace velunor::ffi::core {

// What a core with a dictation session holds of it: the session with its
// practice, the shell's hold key and pasteboard, and the dictation handle
// the shell is given, made on first request and the same from then on.
struct SessionParts {
  SessionParts(session::VelunorSession session, session::SessionPractice practice, std::shared_ptr<ports::Trigger> trigger,
               std::shared_ptr<ports::TextCopying> copying)
      : session(std::move(session)),
        practice(std::move(practice)),
        trigger(std::move(trigger)),
        copying(std::move(copying)) {}

  session::VelunorSession session;
  session::SessionPractice practice;
  std::shared_ptr<ports::Trigger> trigger;
  std::shared_ptr<ports::TextCopying> copying;

  std::once_flag dictation_made;
  std::shared_ptr<handles::CoreDictation> dictation;

  // The session's part of the core's shutdown: asks the session loop to shut
  // down and waits for its confirmation for at most 2 s on `clock`; at the
  // limit the wait is abandoned and nothing is reported.
  static boost::asio::awaitable<void> shutdown(session::VelunorSession session,
                                               std::shared_ptr<async::ClientClock> clock);
};

}  // namespace velunor::ffi::core

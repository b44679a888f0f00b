#pragma once

#include <boost/asio/awaitable.hpp>

#include <mutex>
#include <optional>
#include <variant>

#include "velunor/features/bar/host/bar_link.hpp"
#include "velunor/features/keyboard/keyboard_host.hpp"

namespace velunor::ffi::screens {

// The session's route to the screen that shows its dictations.
struct SessionScreenLink {
  struct Bar {
    features::bar::host::BarLink link;
  };
  // A phone keyboard in the bar's place; it draws no level meter.
  struct Keyboard {
    features::keyboard::host::KeyboardLink link;
  };
  std::variant<Bar, Keyboard> value;

  // Completes once the screen has finished what the session sent it before:
  // every input reduced and every port call they caused run; at once when
  // the screen's pump has ended. The caller bounds the wait.
  boost::asio::awaitable<void> drained() const;
};

// The one place the session's observer finds the screen to tell. A new bar
// replaces whatever link the slot holds: the old link goes, so a bar the
// shell no longer holds ends, and one it still holds hears nothing more of
// the session. A keyboard takes only an empty slot. The mutex is held only
// to copy or swap the link.
class BarSlot {
 public:
  void install(SessionScreenLink link);
  // Installs `link` only when no link is installed; otherwise false, and the
  // link goes once the lock is let go.
  bool install_if_empty(SessionScreenLink link);
  // A copy of the installed link; none before the first install.
  std::optional<SessionScreenLink> link() const;

 private:
  mutable std::mutex mutex_;
  std::optional<SessionScreenLink> link_;
};

}  // namespace velunor::ffi::screens

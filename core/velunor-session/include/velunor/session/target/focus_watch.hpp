#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "velunor/session/target/captured_target.hpp"

namespace velunor::session::ports {

class FocusedTarget;

// The shell's watch on one element for the length of an attempt; it reports
// into the attempt's FocusChanges until stopped.
class FocusWatch {
 public:
  virtual ~FocusWatch() = default;

  // Whether the watch observes the element itself, not only its application.
  virtual bool observes_element() = 0;
  // Ends the watch; it reports nothing afterwards.
  virtual void stop() = 0;
};

}  // namespace velunor::session::ports

namespace velunor::session::target {

// What the shell's watch saw happen to the admitted field.
enum class FocusChange : std::uint8_t {
  focusMoved,
  targetDestroyed,
  applicationSwitched,
  applicationTerminated,
  textChanged,
  unverifiable,
};

// How the current focus differs from the held target.
enum class TargetChange : std::uint8_t {
  differentApplication,
  applicationRelaunched,
  differentElement,
  elementGone,
  roleChanged,
  noFocus,
  unreadable,
  untrusted,
};

// What the shell reports after comparing the current focus with the held
// target: the same, or changed.
struct TargetComparison {
  std::optional<TargetChange> change;

  static TargetComparison same() noexcept { return {}; }
  static TargetComparison changed(TargetChange change) noexcept { return {change}; }

  friend bool operator==(const TargetComparison&, const TargetComparison&) = default;
};

// The attempt's focus changes, in order of arrival, and whether the element
// itself is observed: handed to the write.
struct TargetSignals {
  std::vector<FocusChange> changes;
  bool observes_element = false;

  friend bool operator==(const TargetSignals&, const TargetSignals&) = default;
};

// The object the shell's watch reports into for one attempt. Active from
// creation until the first change other than `textChanged`, or until
// `stop`; never active again. Only the first `textChanged` is passed on:
// the attempt keeps one entry anyway, and a field whose text changes all
// the time must not flood the session.
//
// Shared by the shell's threads and the session. One mutex guards the
// watch, the flags and the text-change mark; the watch's `stop` and the
// callback always run after it is released, so either may call back into
// this object.
class FocusChanges {
 public:
  using OnChange = std::function<void(FocusChange)>;

  // Active, with no watch.
  static std::shared_ptr<FocusChanges> make(OnChange on_change);

  // Asks the port to watch the target, reporting into `changes`, and
  // attaches the watch it returns. Blocking: runs on the blocking pool.
  static void watch(const std::shared_ptr<FocusChanges>& changes, ports::FocusedTarget& port,
                    const CapturedTarget& target);

  // Keeps the watch while active (dropping an earlier one), or stops it at
  // once when no longer active.
  void attach(std::shared_ptr<ports::FocusWatch> watch);
  // Ends watching: inactive, and the held watch stopped.
  void stop();

  // The shell's reports. A change other than `textChanged` ends watching
  // before it is passed on; nothing is passed on once inactive.
  void changed(FocusChange change);
  // A comparison reported as the change it amounts to; `same` reports nothing.
  void compared(TargetComparison comparison);
  bool is_active() const;
  bool observes_element() const;

  explicit FocusChanges(OnChange on_change);

 private:
  const OnChange on_change_;
  mutable std::mutex mutex_;
  std::shared_ptr<ports::FocusWatch> watch_;
  bool active_ = true;
  bool observes_element_ = false;
  bool text_change_passed_ = false;
};

// The change a comparison amounts to; none for `same`.
std::optional<FocusChange> change_of(TargetComparison comparison) noexcept;

std::string_view name(FocusChange change) noexcept;
std::string_view name(TargetChange change) noexcept;
std::ostream& operator<<(std::ostream& out, FocusChange change);
std::ostream& operator<<(std::ostream& out, TargetChange change);

}  // namespace velunor::session::target

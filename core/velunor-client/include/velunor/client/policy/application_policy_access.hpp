#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "velunor/async/wall_clock.hpp"
#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/views/application_restriction_view.hpp"

namespace velunor::client::policy {

// The one shared, thread-safe answer to whether dictated text may be written
// into an application by given operations now. It fails closed: until a
// usable view is published every question is refused.
//
// Writers take the epoch first (from `epoch`, or from their own
// `invalidate`), derive a view and publish it under that epoch; a teardown's
// `invalidate` makes every computation begun under an older epoch vanish at
// its publish. Readers that hold a decision across time keep the epoch read
// with it and treat any change as a withdrawn decision.
//
// Beside the published view the access holds the built-in floor: the
// operations refused in certain applications whatever the server sends.
// Every verdict that the published view would allow is refused when the
// floor denies one of the operations; views, snapshots and availability
// stay those of the published view alone.
class ApplicationPolicyAccess {
 public:
  using Verdict = protocol::views::RestrictionVerdict;
  using View = protocol::views::ApplicationRestrictionView;

  // Starts with the closed view `none`, epoch 0, no publications and no
  // callback. `clock` is the wall clock the verdicts are asked at.
  static std::shared_ptr<ApplicationPolicyAccess> make(std::shared_ptr<async::WallClock> clock);

  ApplicationPolicyAccess(const ApplicationPolicyAccess&) = delete;
  ApplicationPolicyAccess& operator=(const ApplicationPolicyAccess&) = delete;

  std::uint64_t epoch() const;
  // Epoch plus one and a closed view (no digest, no window, no entries,
  // generation equal to the new epoch). Runs no callback. Answers the new epoch.
  std::uint64_t invalidate();
  // Stores the view, restamped with the new publication count, when `epoch`
  // is the current one, then runs the change callback once with no lock
  // held; a view for another epoch is dropped without a trace.
  void publish(const View& view, std::uint64_t epoch);
  // A copy of the published view.
  View snapshot() const;
  // Whether the published view is usable now: open and inside its window.
  // Exactly when `verdict` would not answer NotApplicable.
  bool is_available() const;
  Verdict verdict(std::u16string_view application_key,
                  std::span<const protocol::generated::ApplicationPolicyOperation> operations) const;
  bool allows(std::u16string_view application_key,
              std::span<const protocol::generated::ApplicationPolicyOperation> operations) const;
  // Replaces the change callback; the previous one is released.
  void set_on_change(std::function<void()> on_change);

 private:
  ApplicationPolicyAccess(std::shared_ptr<async::WallClock> clock, std::optional<View> floor);

  std::shared_ptr<const View> current() const;

  const std::shared_ptr<async::WallClock> clock_;
  // None when the floor could not be built: then nothing is ever allowed.
  const std::optional<View> floor_;

  mutable std::mutex view_lock_;
  std::shared_ptr<const View> view_;
  std::uint64_t epoch_ = 0;
  std::uint64_t publications_ = 0;

  std::mutex callback_lock_;
  std::shared_ptr<const std::function<void()>> on_change_;
};

}  // namespace velunor::client::policy

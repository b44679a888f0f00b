#include "velunor/client/policy/application_policy_access.hpp"

#include <utility>

#include "velunor/protocol/bundled/application_policy.hpp"

namespace velunor::client::policy {
namespace {

using protocol::generated::ApplicationPolicyOperation;

std::optional<ApplicationPolicyAccess::View> floor_view() {
  auto denials = protocol::bundled::BundledApplicationPolicy::denials();
  if (!denials) return std::nullopt;
  return ApplicationPolicyAccess::View::make(std::nullopt, 0, false, std::nullopt, *denials);
}

}  // namespace

std::shared_ptr<ApplicationPolicyAccess> ApplicationPolicyAccess::make(std::shared_ptr<async::WallClock> clock) {
  return std::shared_ptr<ApplicationPolicyAccess>(new ApplicationPolicyAccess(std::move(clock), floor_view()));
}

ApplicationPolicyAccess::ApplicationPolicyAccess(std::shared_ptr<async::WallClock> clock, std::optional<View> floor)
    : clock_(std::move(clock)), floor_(std::move(floor)), view_(std::make_shared<const View>(View::none())) {}

std::shared_ptr<const ApplicationPolicyAccess::View> ApplicationPolicyAccess::current() const {
  const std::lock_guard lock(view_lock_);
  return view_;
}

std::uint64_t ApplicationPolicyAccess::epoch() const {
  const std::lock_guard lock(view_lock_);
  return epoch_;
}

std::uint64_t ApplicationPolicyAccess::invalidate() {
  const std::lock_guard lock(view_lock_);
  epoch_ += 1;
  view_ = std::make_shared<const View>(View::none().with_generation(epoch_));
  return epoch_;
}

void ApplicationPolicyAccess::publish(const View& view, std::uint64_t epoch) {
  {
    const std::lock_guard lock(view_lock_);
    if (epoch != epoch_) return;
    publications_ += 1;
    view_ = std::make_shared<const View>(view.with_generation(publications_));
  }
  std::shared_ptr<const std::function<void()>> on_change;
  {
    const std::lock_guard lock(callback_lock_);
    on_change = on_change_;
  }
  if (on_change) (*on_change)();
}

ApplicationPolicyAccess::View ApplicationPolicyAccess::snapshot() const { return *current(); }

bool ApplicationPolicyAccess::is_available() const {
  const auto view = current();
  const std::int64_t now = clock_->epoch_milliseconds();
  if (!floor_ || view->closed()) return false;
  if (view->valid_from() && now < *view->valid_from()) return false;
  if (view->valid_until() && now >= *view->valid_until()) return false;
  return true;
}

ApplicationPolicyAccess::Verdict ApplicationPolicyAccess::verdict(
    std::u16string_view application_key, std::span<const ApplicationPolicyOperation> operations) const {
  const auto view = current();
  const std::int64_t now = clock_->epoch_milliseconds();
  if (!floor_) return Verdict::NotApplicable;
  const Verdict published = view->verdict(application_key, operations, now);
  if (published != Verdict::Allowed) return published;
  return floor_->verdict(application_key, operations, now);
}

bool ApplicationPolicyAccess::allows(std::u16string_view application_key,
                                     std::span<const ApplicationPolicyOperation> operations) const {
  return verdict(application_key, operations) == Verdict::Allowed;
}

void ApplicationPolicyAccess::set_on_change(std::function<void()> on_change) {
  auto replacement = on_change ? std::make_shared<const std::function<void()>>(std::move(on_change)) : nullptr;
  std::shared_ptr<const std::function<void()>> previous;
  {
    const std::lock_guard lock(callback_lock_);
    previous = std::exchange(on_change_, std::move(replacement));
  }
}

}  // namespace velunor::client::policy

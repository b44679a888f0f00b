#include "velunor/features/home/model.hpp"

#include <ostream>
#include <type_traits>
#include <utility>

namespace velunor::features::home {

namespace {

bool is_hard(ServiceStatus status) noexcept {
  switch (status.value()) {
    case ServiceStatus::signInRequired:
    case ServiceStatus::updateRequired:
    case ServiceStatus::unsupportedBuild:
    case ServiceStatus::deviceKeyUnavailable:
    case ServiceStatus::accountDeletionPending:
      return true;
    default:
      return false;
  }
}

// What a summary shows: nothing to count, the first week, or the counts.
HomeShown from_summary(const protocol::generated::UsageSummaryResponse& summary, std::optional<std::int64_t> as_of,
                       ServiceStatus status, std::optional<context::HoldKey> hold_key) {
  const auto& display = summary.display();
  if (!display) return {HomeShown::Unavailable{status}};
  if (display->empty()) return {HomeShown::FirstWeek{as_of, status, hold_key}};
  return {HomeShown::Figures{HomeCounts{display->words(), display->dictation_minutes(), display->words_per_minute()},
                             as_of, status}};
}

}  // namespace

ServiceStatus HomeShown::status() const noexcept {
  return std::visit([](const auto& shown) { return shown.status; }, value);
}

std::ostream& operator<<(std::ostream& out, const HomeShown& shown) {
  static constexpr const char* names[] = {"Waiting", "FirstWeek", "Unavailable", "Figures"};
  return out << names[shown.value.index()] << "(" << shown.status() << ")";
}

std::ostream& operator<<(std::ostream& out, const HomeEffect& effect) {
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, HomeEffect::ReadUsage>) {
          out << "ReadUsage(" << e.read << ")";
        } else if constexpr (std::is_same_v<E, HomeEffect::Navigate>) {
          out << "Navigate(" << int{static_cast<std::uint8_t>(e.destination)} << ")";
        } else {
          out << "OpenAccountPage";
        }
      },
      effect.value);
  return out;
}

HomeModel::HomeModel(bool has_usage, std::int64_t now)
    : shown_{HomeShown::Waiting{has_usage ? ServiceStatus::checking : ServiceStatus::unsupportedBuild}},
      now_(now),
      has_usage_(has_usage) {}

std::optional<HomeIntent> HomeModel::offered(const HomeFacts& facts) const {
  if (const auto* first = std::get_if<HomeShown::FirstWeek>(&shown_.value); first && !facts.phone && !first->hold_key) {
    return HomeIntent::finishSetup;
  }
  const auto status = shown_.status();
  if (std::holds_alternative<HomeShown::Unavailable>(shown_.value) && status == ServiceStatus::ready) {
    return HomeIntent::tryAgain;
  }
  switch (status.value()) {
    case ServiceStatus::unreachable:
    case ServiceStatus::failed:
    case ServiceStatus::deviceKeyLocked:
      return HomeIntent::tryAgain;
    case ServiceStatus::signInRequired:
      return HomeIntent::signIn;
    case ServiceStatus::accountDeletionPending:
      if (facts.account_link) return HomeIntent::manageAccount;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::vector<HomeEffect> HomeModel::reduce(HomeInput input, const HomeFacts& facts) {
  return std::visit(
      [&](auto&& in) -> std::vector<HomeEffect> {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, HomeInput::Intent>) {
          return intent(in, facts);
        } else if constexpr (std::is_same_v<In, HomeInput::Cached>) {
          if (reading_ != in.read) return {};
          shown_ = from_cache(in.snapshot, ServiceStatus::checking);
          return {};
        } else if constexpr (std::is_same_v<In, HomeInput::Read>) {
          if (reading_ != in.read) return {};
          reading_.reset();
          if (in.result) {
            shown_ = from_summary(*in.result, std::nullopt, ServiceStatus::ready, hold_key_);
            return {};
          }
          if (in.result.error().template is<client::error::ClientError::Cancelled>()) return {};
          const auto status = ServiceStatus::of(in.result.error());
          shown_ = is_hard(status) ? HomeShown{HomeShown::Waiting{status}} : from_cache(in.snapshot, status);
          return {};
        } else {
          full_access_off_ = in.off;
          return {};
        }
      },
      std::move(input.value));
}

std::vector<HomeEffect> HomeModel::intent(const HomeInput::Intent& intent, const HomeFacts& facts) {
  const auto offered_now = offered(facts);
  switch (intent.intent) {
    case HomeIntent::shown:
      return start_read(intent.at, facts);
    case HomeIntent::tryAgain:
      if (offered_now != HomeIntent::tryAgain) return {};
      return start_read(intent.at, facts);
    case HomeIntent::signIn:
    case HomeIntent::finishSetup:
      if (offered_now != intent.intent) return {};
      return {HomeEffect{HomeEffect::Navigate{ports::ShellDestination::setup}}};
    case HomeIntent::manageAccount:
      if (offered_now != HomeIntent::manageAccount) return {};
      return {HomeEffect{HomeEffect::OpenAccountPage{}}};
    case HomeIntent::openSettings:
      if (!facts.phone || !full_access_off_) return {};
      return {HomeEffect{HomeEffect::Navigate{ports::ShellDestination::keyboardSettings}}};
  }
  return {};
}

std::vector<HomeEffect> HomeModel::start_read(std::int64_t at, const HomeFacts& facts) {
  now_ = at;
  if (reading_) return {};
  if (!has_usage_) {
    shown_ = {HomeShown::Waiting{ServiceStatus::unsupportedBuild}};
    return {};
  }
  hold_key_ = facts.hold_key;
  reading_ = ++reads_;
  return {HomeEffect{HomeEffect::ReadUsage{*reading_}}};
}

HomeShown HomeModel::from_cache(const std::optional<CachedUsage>& snapshot, ServiceStatus status) const {
  if (!snapshot) return {HomeShown::Waiting{status}};
  return from_summary(snapshot->value, snapshot->stored_at_ms, status, hold_key_);
}

}  // namespace velunor::features::home

#include "velunor/features/account/model.hpp"

#include <algorithm>
#include <ostream>
#include <type_traits>

namespace velunor::features::account {

namespace {

using client::error::ClientError;
using client::snapshots::PolicySnapshot;
using ports::ShellDestination;

using Effects = std::vector<AccountEffect>;

AccountEffect notify(ServiceInput input) { return {AccountEffect::Notify{std::move(input)}}; }

void append(Effects& to, Effects more) {
  for (auto& effect : more) to.push_back(std::move(effect));
}

AccountControl control(std::string id, std::string title, AccountIntent intent, bool enabled) {
  return AccountControl{std::move(id), std::move(title), {generated::ControlRole::secondary{}}, intent, enabled, false};
}

}  // namespace

AccountSnapshot AccountSnapshot::make(const PolicySnapshot& policy) {
  AccountSnapshot snapshot;
  if (const auto& display = policy.usage_display()) {
    if (const auto& words = display->words()) {
      snapshot.usage = {AccountUsage::Kind::count, static_cast<std::uint64_t>(std::max<std::int64_t>(*words, 0))};
    } else {
      snapshot.usage = {AccountUsage::Kind::unknown, 0};
    }
  }
  const auto& answer = policy.bootstrap().answer();
  std::visit(
      [&snapshot](const auto& a) {
        snapshot.identity.user = a.user_id().value().units;
        snapshot.minimum_agent_version = a.protocol().minimum_agent_version().value().units;
        snapshot.protocol_version =
            static_cast<std::uint64_t>(std::max<std::int64_t>(a.protocol().current().value(), 0));
      },
      answer);
  if (const auto& overview = policy.bootstrap().account_overview()) {
    snapshot.identity.device = overview->current_device_id().value().units;
  }
  return snapshot;
}

std::ostream& operator<<(std::ostream& out, const AccountInput& input) {
  std::visit(
      [&out](const auto& in) {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, AccountInput::Intent>) {
          out << "Intent(" << static_cast<int>(in.intent) << ")";
        } else if constexpr (std::is_same_v<In, AccountInput::Permissions>) {
          out << "Permissions(" << debug_form(in.microphone) << ", " << static_cast<int>(in.accessibility) << ")";
        } else if constexpr (std::is_same_v<In, AccountInput::Bootstrapped>) {
          out << "Bootstrapped(" << (in.result ? "snapshot" : in.result.error().display()) << ", " << in.generation
              << ")";
        } else if constexpr (std::is_same_v<In, AccountInput::Identified>) {
          out << "Identified(" << (in.email ? "[REDACTED]" : "none") << ", " << in.generation << ", " << in.read_at
              << ")";
        } else if constexpr (std::is_same_v<In, AccountInput::Adopted>) {
          out << "Adopted(" << (in.bootstrap ? "bootstrap" : "none") << ")";
        } else {
          out << "SignedOut";
        }
      },
      input.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const AccountEffect& effect) {
  std::visit(
      [&out](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, AccountEffect::ReadPermissions>) {
          out << "ReadPermissions";
        } else if constexpr (std::is_same_v<E, AccountEffect::Bootstrap>) {
          out << "Bootstrap(" << e.generation << (e.force ? ", forced)" : ")");
        } else if constexpr (std::is_same_v<E, AccountEffect::CancelBootstrap>) {
          out << "CancelBootstrap";
        } else if constexpr (std::is_same_v<E, AccountEffect::ReadEmail>) {
          out << "ReadEmail(" << e.generation << ")";
        } else if constexpr (std::is_same_v<E, AccountEffect::Navigate>) {
          out << "Navigate(" << static_cast<int>(e.destination) << ")";
        } else if constexpr (std::is_same_v<E, AccountEffect::OpenManageAccount>) {
          out << "OpenManageAccount";
        } else {
          out << "Notify(" << e.input << ")";
        }
      },
      effect.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const AccountModel& model) {
  return out << "AccountModel { generation: " << model.generation_ << ", read_in_flight: " << model.read_in_flight_
             << ", status: " << model.status_ << ", email: " << (model.email_ ? "[REDACTED]" : "none")
             << ", snapshot: " << (model.snapshot_ ? "shown" : "none") << ", stale: " << model.stale_ << " }";
}

AccountModel::AccountModel(bool has_source, std::int64_t now)
    : has_source_(has_source),
      status_(has_source ? ServiceStatus::checking : ServiceStatus::unsupportedBuild),
      read_at_(now) {}

Effects AccountModel::read(bool force) {
  if (read_in_flight_) return {};
  if (!has_source_) {
    snapshot_.reset();
    status_ = ServiceStatus::unsupportedBuild;
    return {};
  }
  status_ = ServiceStatus::checking;
  read_in_flight_ = true;
  read_generation_ = generation_;
  return {AccountEffect{AccountEffect::Bootstrap{generation_, force}}};
}

Effects AccountModel::invalidate(bool clear) {
  Effects effects;
  ++generation_;
  if (read_in_flight_) {
    read_in_flight_ = false;
    effects.push_back({AccountEffect::CancelBootstrap{}});
  }
  pending_.reset();
  stale_ = true;
  readiness_.reset();
  effects.push_back(notify(notices::status_cleared()));
  if (clear) append(effects, clear_identity());
  return effects;
}

Effects AccountModel::clear_identity() {
  snapshot_.reset();
  status_ = ServiceStatus::checking;
  identity_.reset();
  email_.reset();
  return {notify(notices::email(std::nullopt))};
}

std::optional<AccountControl> AccountModel::status_control(const AccountContext& context) const {
  const bool enabled = !read_in_flight_;
  switch (status_.value()) {
    case ServiceStatus::unreachable:
    case ServiceStatus::failed:
    case ServiceStatus::deviceKeyLocked:
      return control("account.tryAgain", "Try again", AccountIntent::tryAgain, enabled);
    case ServiceStatus::signInRequired:
      return control("account.signIn", "Sign in", AccountIntent::signIn, enabled);
    case ServiceStatus::updateRequired:
      return control("account.update", "How to update", AccountIntent::update, enabled);
    case ServiceStatus::checking:
    case ServiceStatus::ready:
    case ServiceStatus::unsupportedBuild:
    case ServiceStatus::deviceKeyUnavailable:
      return std::nullopt;
    default:
      if (!context.manage_account_link) return std::nullopt;
      return control("account.manageAccount", "Manage account", AccountIntent::manageAccount, enabled);
  }
}

std::vector<AccountControl> AccountModel::controls(const AccountContext& context) const {
  if (auto shown = status_control(context)) return {std::move(*shown)};
  return {};
}

std::optional<AccountControl> AccountModel::retry(const char* id, bool applies) const {
  if (!snapshot_ || status_ != ServiceStatus::ready || !applies) return std::nullopt;
  return control(id, "Try again", AccountIntent::tryAgain, !read_in_flight_);
}

std::optional<AccountControl> AccountModel::usage_retry() const {
  return retry("account.usage.tryAgain", snapshot_ && snapshot_->usage.kind == AccountUsage::Kind::unavailable);
}

std::optional<AccountControl> AccountModel::readiness_retry() const {
  return retry("account.readiness.tryAgain", !readiness_);
}

AccountControl AccountModel::report() const {
  return control("account.reportProblem", "Report a problem\u2026", AccountIntent::reportProblem, true);
}

Effects AccountModel::reduce(AccountInput input, const AccountContext& context) {
  return std::visit(
      [&](auto&& in) -> Effects {
        using In = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<In, AccountInput::Intent>) {
          return perform(in.intent, context);
        } else if constexpr (std::is_same_v<In, AccountInput::Permissions>) {
          microphone_ = in.microphone;
          accessibility_ = in.accessibility;
          return {};
        } else if constexpr (std::is_same_v<In, AccountInput::Bootstrapped>) {
          return bootstrapped(std::move(in));
        } else if constexpr (std::is_same_v<In, AccountInput::Identified>) {
          return identified(std::move(in));
        } else if constexpr (std::is_same_v<In, AccountInput::Adopted>) {
          return adopted(std::move(in));
        } else {
          return signed_out();
        }
      },
      std::move(input.value));
}

Effects AccountModel::perform(AccountIntent intent, const AccountContext& context) {
  const auto shown = status_control(context);
  const auto offers = [&](AccountIntent wanted) { return shown && shown->intent == wanted; };
  switch (intent) {
    case AccountIntent::shown:
    case AccountIntent::selected: {
      Effects effects{AccountEffect{AccountEffect::ReadPermissions{}}};
      const bool current = snapshot_ && status_ == ServiceStatus::ready && !stale_;
      if (intent == AccountIntent::shown || !current) append(effects, read(false));
      return effects;
    }
    case AccountIntent::tryAgain: {
      const auto enabled_retry = [](const std::optional<AccountControl>& c) {
        return c && c->intent == AccountIntent::tryAgain && c->enabled;
      };
      if (!enabled_retry(shown) && !enabled_retry(usage_retry()) && !enabled_retry(readiness_retry())) return {};
      Effects effects{notify(notices::retry_requested())};
      append(effects, read(true));
      return effects;
    }
    case AccountIntent::reportProblem:
      return {AccountEffect{AccountEffect::Navigate{ShellDestination::problemReport}}};
    case AccountIntent::signIn:
      if (!offers(AccountIntent::signIn)) return {};
      return {AccountEffect{AccountEffect::Navigate{ShellDestination::setup}}};
    case AccountIntent::update:
      if (!offers(AccountIntent::update)) return {};
      return {AccountEffect{AccountEffect::Navigate{ShellDestination::update}}};
    case AccountIntent::signOut:
      if (status_ == ServiceStatus::signInRequired || status_ == ServiceStatus::unsupportedBuild) return {};
      return {AccountEffect{AccountEffect::Navigate{ShellDestination::signOut}}};
    case AccountIntent::manageAccount:
      if ((context.manage_account_link && snapshot_) || offers(AccountIntent::manageAccount)) {
        return {AccountEffect{AccountEffect::OpenManageAccount{}}};
      }
      return {};
  }
  return {};
}

Effects AccountModel::bootstrapped(AccountInput::Bootstrapped input) {
  if (!read_in_flight_ || read_generation_ != input.generation || pending_) return {};
  if (!input.result) {
    auto& error = input.result.error();
    read_in_flight_ = false;
    snapshot_.reset();
    readiness_.reset();
    if (error.is<ClientError::Cancelled>()) {
      stale_ = true;
      status_ = ServiceStatus::checking;
      return {notify(notices::status_cleared())};
    }
    status_ = ServiceStatus::of(error);
    Effects effects{notify(notices::status_cleared())};
    if (status_ == ServiceStatus::signInRequired || status_ == ServiceStatus::accountDeletionPending) {
      identity_.reset();
      if (email_) {
        email_.reset();
        effects.push_back(notify(notices::email(std::nullopt)));
      }
    }
    effects.push_back(notify(notices::status(status_)));
    effects.push_back(notify(notices::failed(std::move(error))));
    return effects;
  }
  auto account = AccountSnapshot::make(*input.result);
  Effects effects;
  if (identity_ && *identity_ != account.identity) {
    ++generation_;
    read_generation_ = generation_;
    readiness_.reset();
    effects.push_back(notify(notices::status_cleared()));
    append(effects, clear_identity());
  }
  identity_ = account.identity;
  pending_.emplace(std::move(*input.result), std::move(account));
  effects.push_back({AccountEffect::ReadEmail{generation_}});
  return effects;
}

Effects AccountModel::identified(AccountInput::Identified input) {
  if (!read_in_flight_ || read_generation_ != input.generation || !pending_) return {};
  auto [policy, account] = std::move(*pending_);
  pending_.reset();
  read_in_flight_ = false;
  snapshot_ = std::move(account);
  status_ = ServiceStatus::ready;
  stale_ = false;
  read_at_ = input.read_at;
  Effects effects;
  if (input.email != email_) {
    email_ = input.email;
    effects.push_back(notify(notices::email(std::move(input.email))));
  }
  readiness_ = policy.readiness();
  effects.push_back(notify(notices::readiness(readiness_)));
  effects.push_back(notify(notices::status(ServiceStatus::ready)));
  return effects;
}

Effects AccountModel::adopted(AccountInput::Adopted input) {
  if (!input.bootstrap) return invalidate(false);
  if (!has_source_) return {};
  auto effects = invalidate(true);
  auto policy = PolicySnapshot::make(std::move(*input.bootstrap));
  auto account = AccountSnapshot::make(policy);
  identity_ = account.identity;
  read_in_flight_ = true;
  read_generation_ = generation_;
  pending_.emplace(std::move(policy), std::move(account));
  effects.push_back({AccountEffect::ReadEmail{generation_}});
  return effects;
}

Effects AccountModel::signed_out() {
  Effects effects;
  ++generation_;
  if (read_in_flight_) {
    read_in_flight_ = false;
    effects.push_back({AccountEffect::CancelBootstrap{}});
  }
  pending_.reset();
  stale_ = false;
  identity_.reset();
  email_.reset();
  effects.push_back(notify(notices::email(std::nullopt)));
  readiness_.reset();
  snapshot_.reset();
  status_ = has_source_ ? ServiceStatus::signInRequired : ServiceStatus::unsupportedBuild;
  return effects;
}

}  // namespace velunor::features::account

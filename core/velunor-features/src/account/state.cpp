#include "velunor/features/account/state.hpp"

#include <utility>

#include "velunor/features/service/status_sentence.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::features::account::state {

namespace {

namespace copy = protocol::copy;
using generated::AccountBody;
using generated::AccountFact;

constexpr const char* reading_label = "Reading your account";

AccountControl secondary(std::string id, std::string title, AccountIntent intent) {
  return AccountControl{std::move(id), std::move(title), {generated::ControlRole::secondary{}}, intent, true, false};
}

std::string usage_line(const AccountUsage& usage, ports::Formatter& formatter) {
  switch (usage.kind) {
    case AccountUsage::Kind::count:
      return copy::account_usage_line(formatter.integer(static_cast<std::int64_t>(usage.words)));
    case AccountUsage::Kind::unknown:
      return copy::account_usage_line("\u2014");
    case AccountUsage::Kind::unavailable:
      break;
  }
  return "Usage isn't available right now.";
}

std::string text_of(const std::u16string& units) { return protocol::runtime::NativeText(units).text(); }

std::string microphone_value(MicrophoneAuthorization microphone) {
  switch (microphone) {
    case MicrophoneAuthorization::NotDetermined:
      return "Not asked yet";
    case MicrophoneAuthorization::Authorized:
      return "Allowed";
    case MicrophoneAuthorization::Denied:
    case MicrophoneAuthorization::Restricted:
      break;
  }
  return "Blocked";
}

std::vector<AccountFact> diagnostics(const AccountModel& model, const AccountContext& context) {
  std::vector<AccountFact> facts;
  if (context.build) {
    facts.push_back({"account.diagnostics.version", "Velunor",
                     copy::account_diagnostic_versions(
                         copy::menu_bar_version_line(context.build->short_version, context.build->build),
                         copy::menu_bar_protocol_line(1))});
  }
  if (const auto& snapshot = model.snapshot()) {
    facts.push_back({"account.diagnostics.service", "Velunor's service",
                     copy::account_service_line(static_cast<std::int64_t>(snapshot->protocol_version),
                                                text_of(snapshot->minimum_agent_version))});
  }
  if (model.status() == ServiceStatus::ready || model.status() == ServiceStatus::unreachable) {
    facts.push_back({"account.diagnostics.connection", "Connection",
                     model.status() == ServiceStatus::ready ? "Connected" : "Offline"});
  }
  facts.push_back({"account.diagnostics.microphone", "Microphone", microphone_value(model.microphone())});
  if (!context.phone) {
    facts.push_back({"account.diagnostics.accessibility", "Accessibility",
                     model.accessibility() == AccessibilityTrust::trusted ? "On" : "Off"});
  }
  return facts;
}

}  // namespace

std::optional<std::string> sentence(ServiceStatus status, bool phone) {
  return features::service::status_sentence(status, phone, {"your account", "carry on"});
}

generated::AccountState of(const AccountModel& model, const AccountContext& context, ports::Formatter& formatter) {
  generated::AccountState state;
  state.heading = "Account";
  state.subtitle = model.email();
  if (model.status() != ServiceStatus::signInRequired && model.status() != ServiceStatus::unsupportedBuild) {
    state.sign_out = secondary("account.signOut", "Sign out", AccountIntent::signOut);
  }
  if (const auto& snapshot = model.snapshot()) {
    AccountBody::account body{{usage_line(snapshot->usage, formatter)}, std::nullopt};
    if (context.manage_account_link) {
      body.row = generated::AccountWebsiteRow{
          "Your account",
          context.phone ? "Your devices and account deletion are on the Velunor website."
                        : copy::worded("Your {computer}s and account deletion are on the Velunor website."),
          secondary("account.manageAccount", "Manage account", AccountIntent::manageAccount)};
    }
    state.body = AccountBody{std::move(body)};
    if (!model.readiness()) state.readiness_unavailable = "Account readiness isn't available right now.";
    if (model.status() == ServiceStatus::checking) state.refreshing = reading_label;
  } else if (auto said = sentence(model.status(), context.phone)) {
    state.announcement = *said;
    state.body = AccountBody{AccountBody::message{std::move(*said)}};
  } else {
    state.body = AccountBody{AccountBody::reading{reading_label}};
  }
  state.usage_retry = model.usage_retry();
  state.readiness_retry = model.readiness_retry();
  state.controls = model.controls(context);
  state.diagnostics_title = "Diagnostics";
  state.diagnostics = diagnostics(model, context);
  state.report = model.report();
  return state;
}

}  // namespace velunor::features::account::state

#include "velunor/features/testing/account/account_fixture.hpp"

#include <algorithm>
#include <deque>
#include <expected>
#include <type_traits>

#include "velunor/client/control/bootstrap_contract.hpp"
#include "velunor/features/account/state.hpp"

namespace velunor::features::account {

namespace {

namespace wire = protocol::generated;
using client::error::ClientError;
using client::snapshots::PolicySnapshot;
using fixture::JsonObject;
using fixture::JsonValue;
using fixture::Read;
using fixture::refused;
using protocol::json::JsonEntry;
using FixtureRead = AccountFixture::FixtureRead;

// The member of exactly this key.
JsonEntry* member(JsonObject& members, std::u16string_view key) {
  const auto at = std::ranges::find(members, key, &JsonEntry::key_units);
  return at == members.end() ? nullptr : &*at;
}

const fixture::Token<MicrophoneAuthorization> kMicrophone[] = {
    {u"notDetermined", MicrophoneAuthorization::NotDetermined},
    {u"authorized", MicrophoneAuthorization::Authorized},
    {u"denied", MicrophoneAuthorization::Denied},
    {u"restricted", MicrophoneAuthorization::Restricted},
};

const fixture::Token<AccessibilityTrust> kAccessibility[] = {
    {u"trusted", AccessibilityTrust::trusted},
    {u"untrusted", AccessibilityTrust::untrusted},
};

template <typename T, std::size_t N>
Read<T> named(const JsonValue& value, const fixture::Token<T> (&vocabulary)[N]) {
  auto units = fixture::string_units(value);
  if (!units) return refused();
  return fixture::token(*units, vocabulary);
}

std::vector<fixture::Named<JsonValue>> copied(const JsonObject& members) {
  std::vector<fixture::Named<JsonValue>> table;
  table.reserve(members.size());
  for (const auto& entry : members) table.push_back({entry.key_units, entry.value});
  return table;
}

Read<AccountFixture::AccountCase> case_of(const JsonValue& value, const AccountFixture& fixture) {
  AccountFixture::AccountCase account_case;
  const auto token = [&](const JsonValue& one) { return fixture.token(one); };
  auto reads =
      fixture::each(value, "reads", [&](const JsonValue& showing) { return fixture::elements(showing, token); });
  if (!reads) return refused();
  account_case.reads = std::move(*reads);
  auto id = fixture::with(value, "id", fixture::text);
  if (!id) return refused();
  account_case.id = std::move(*id);
  for (auto [name, into] : {std::pair{"available", &account_case.available}, std::pair{"email", &account_case.email},
                            std::pair{"manageAccount", &account_case.manage_account}}) {
    auto on = fixture::with(value, name, fixture::flag);
    if (!on) return refused();
    *into = *on;
  }
  if (const JsonValue* version = value.get("shortVersion")) {
    if (auto text = fixture::text(*version)) account_case.short_version = std::move(*text);
  }
  return account_case;
}

// The read's answer from the showing's last token; none while any token
// holds it, the service unreachable when there is no token at all.
std::optional<std::expected<PolicySnapshot, ClientError>> read_answer(std::span<const FixtureRead> reads) {
  const bool held = std::ranges::any_of(
      reads, [](const FixtureRead& read) { return std::holds_alternative<FixtureRead::Hold>(read.value); });
  if (held) return std::nullopt;
  if (reads.empty()) return std::unexpected(fixture::transport_unavailable());
  const auto& last = reads.back().value;
  if (const auto* bootstrap = std::get_if<FixtureRead::Bootstrap>(&last)) return *bootstrap->snapshot;
  if (const auto* failure = std::get_if<FixtureRead::Failure>(&last)) {
    return std::unexpected(ClientError::api(failure->body));
  }
  if (std::holds_alternative<FixtureRead::DeviceKeyLocked>(last)) {
    return std::unexpected(ClientError::local(client::error::LocalFailure::deviceKeyLocked));
  }
  return std::unexpected(fixture::transport_unavailable());
}

}  // namespace

JsonValue merged(const JsonValue& target, const JsonValue& patch) {
  const auto* changes = patch.if_object();
  if (changes == nullptr) return patch;
  JsonObject members;
  if (const auto* kept = target.if_object()) members = *kept;
  // The patch's depth bounds the recursion, and a scanned document is no
  // deeper than the scanner allows.
  for (const auto& change : *changes) {
    const auto at = std::ranges::find(members, change.key_units, &JsonEntry::key_units);
    if (at != members.end()) {
      if (change.value.is_null()) {
        members.erase(at);
      } else {
        at->value = merged(at->value, change.value);
      }
    } else if (!change.value.is_null()) {
      members.emplace_back(change.key_units, merged(JsonValue::null(), change.value));
    }
  }
  return JsonValue::object(std::move(members));
}

std::optional<JsonValue> mirrored(JsonValue answer) {
  auto* members = answer.if_object();
  if (members == nullptr) return std::nullopt;
  const JsonEntry* access = member(*members, u"access");
  JsonEntry* usage = member(*members, u"usage");
  if (access == nullptr || usage == nullptr) return std::nullopt;
  auto* usage_members = usage->value.if_object();
  if (usage_members == nullptr) return std::nullopt;
  JsonValue copy = access->value;
  if (JsonEntry* inner = member(*usage_members, u"access")) {
    inner->value = std::move(copy);
  } else {
    usage_members->emplace_back(u"access", std::move(copy));
  }
  return answer;
}

Read<AccountFixture> AccountFixture::parse(std::string_view text) {
  auto document = fixture::scan(text);
  if (!document) return refused();
  auto now = fixture::with(*document, "nowEpochMs", fixture::integer);
  if (!now) return refused();
  auto device = fixture::with(*document, "device", fixture::decoded<wire::DeviceId>);
  if (!device) return refused();
  AccountFixture fixture{.now = *now, .device = std::move(*device)};

  auto build = fixture::required(*document, "build");
  if (!build) return refused();
  for (auto [name, into] :
       {std::pair{"shortVersion", &fixture.build.short_version}, std::pair{"build", &fixture.build.build},
        std::pair{"osVersion", &fixture.build.os_version}}) {
    auto fact = fixture::with(**build, name, fixture::text);
    if (!fact) return refused();
    *into = std::move(*fact);
  }

  auto permissions = fixture::required(*document, "permissions");
  if (!permissions) return refused();
  auto base = fixture::required(*document, "base");
  if (!base) return refused();
  fixture.base = **base;

  auto parts_table = fixture::with(*document, "parts", fixture::object);
  if (!parts_table) return refused();
  fixture.parts = copied(**parts_table);
  auto failures_table = fixture::with(*document, "failures", fixture::object);
  if (!failures_table) return refused();
  auto failures = fixture::failures(**failures_table);
  if (!failures) return refused();
  fixture.failures = std::move(*failures);

  auto email = fixture::with(*document, "email", fixture::text);
  if (!email) return refused();
  fixture.email = std::move(*email);
  auto microphone =
      fixture::with(**permissions, "microphone", [](const JsonValue& value) { return named(value, kMicrophone); });
  if (!microphone) return refused();
  fixture.microphone = *microphone;
  auto accessibility = fixture::with(**permissions, "accessibility",
                                     [](const JsonValue& value) { return named(value, kAccessibility); });
  if (!accessibility) return refused();
  fixture.accessibility = *accessibility;

  auto bootstraps_table = fixture::with(*document, "bootstraps", fixture::object);
  if (!bootstraps_table) return refused();
  for (const auto& entry : **bootstraps_table) {
    auto names = fixture::elements(entry.value, fixture::string_units);
    if (!names) return refused();
    auto answer = fixture.compose(*names);
    if (!answer) return refused();
    fixture.bootstraps.push_back({entry.key_units, std::move(*answer)});
  }

  auto cases = fixture::each(*document, "cases", [&](const JsonValue& value) { return case_of(value, fixture); });
  if (!cases) return refused();
  fixture.cases = std::move(*cases);
  return fixture;
}

std::optional<JsonValue> AccountFixture::compose(std::span<const std::u16string> part_names) const {
  JsonValue answer = base;
  for (const auto& name : part_names) {
    const auto at = fixture::find<JsonValue>(parts, name);
    if (!at) return std::nullopt;
    answer = merged(answer, parts[*at].value);
  }
  return mirrored(std::move(answer));
}

std::optional<PolicySnapshot> AccountFixture::served(const JsonValue& answer) const {
  auto snapshot = client::control::platform_contract_answer(answer);
  if (!snapshot) return std::nullopt;
  return PolicySnapshot::make(snapshot->with_verified_reading_device(device));
}

Read<FixtureRead> AccountFixture::token(const JsonValue& value) const {
  static constexpr std::u16string_view bootstrap = u"bootstrap:";
  auto units = fixture::string_units(value);
  if (!units) return refused();
  const std::u16string_view text = *units;
  if (text == u"local:deviceKeyLocked") return FixtureRead{FixtureRead::DeviceKeyLocked{}};
  if (text.starts_with(bootstrap)) {
    const auto name = text.substr(bootstrap.size());
    const auto at = fixture::find<JsonValue>(bootstraps, name);
    if (!at) return refused();
    auto snapshot = served(bootstraps[*at].value);
    if (!snapshot) return refused();
    return FixtureRead{FixtureRead::Bootstrap{std::make_shared<const PolicySnapshot>(std::move(*snapshot)),
                                              bootstraps[*at].value, std::u16string(name)}};
  }
  const auto answer = fixture::scripted_answer(text);
  if (!answer) return refused();
  return std::visit(
      [&](const auto& scripted) -> Read<FixtureRead> {
        using A = std::decay_t<decltype(scripted)>;
        if constexpr (std::is_same_v<A, fixture::ScriptedAnswer::Hold>) {
          return FixtureRead{FixtureRead::Hold{}};
        } else if constexpr (std::is_same_v<A, fixture::ScriptedAnswer::TransportUnavailable>) {
          return FixtureRead{FixtureRead::TransportUnavailable{}};
        } else {
          const auto at = fixture::find<fixture::FailedResponse>(failures, scripted.name);
          if (!at) return refused();
          return FixtureRead{FixtureRead::Failure{failures[*at].value.status, failures[*at].value.body}};
        }
      },
      answer->value);
}

AccountContext AccountFixture::facts(const AccountCase& account_case) const {
  context::BuildFacts shown = build;
  if (account_case.short_version) shown.short_version = *account_case.short_version;
  return AccountContext{std::move(shown), account_case.manage_account, phone};
}

std::pair<AccountModel, service::ServiceModel> AccountFixture::drive(const AccountCase& account_case) const {
  std::pair<AccountModel, service::ServiceModel> models{AccountModel(account_case.available, now), {}};
  auto& [account, banner] = models;
  settle(account, banner, account_case, {}, AccountInput{AccountInput::Permissions{microphone, accessibility}});
  for (const auto& showing : account_case.reads) {
    settle(account, banner, account_case, showing, AccountInput{AccountInput::Intent{AccountIntent::shown}});
  }
  return models;
}

void AccountFixture::settle(AccountModel& account, service::ServiceModel& banner, const AccountCase& account_case,
                            std::span<const FixtureRead> reads, AccountInput input) const {
  const AccountContext context = facts(account_case);
  std::deque<AccountInput> queue;
  queue.push_back(std::move(input));
  while (!queue.empty()) {
    auto next = std::move(queue.front());
    queue.pop_front();
    for (auto& effect : account.reduce(std::move(next), context)) {
      if (auto* notify = std::get_if<AccountEffect::Notify>(&effect.value)) {
        // The live screen forwards the notice as the reducer made it; where
        // the banner would send the shell goes nowhere here.
        (void)banner.reduce(std::move(notify->input));
      } else if (std::holds_alternative<AccountEffect::ReadPermissions>(effect.value)) {
        queue.push_back({AccountInput::Permissions{microphone, accessibility}});
      } else if (const auto* bootstrap = std::get_if<AccountEffect::Bootstrap>(&effect.value)) {
        if (auto answer = read_answer(reads)) {
          queue.push_back({AccountInput::Bootstrapped{std::move(*answer), bootstrap->generation}});
        }
      } else if (const auto* read = std::get_if<AccountEffect::ReadEmail>(&effect.value)) {
        std::optional<std::string> address;
        if (account_case.email) address = email;
        queue.push_back({AccountInput::Identified{std::move(address), read->generation, now}});
      }
    }
  }
}

std::vector<std::tuple<std::string, generated::AccountState, generated::ServiceState>> AccountFixture::catalogue(
    ports::Formatter& formatter) const {
  std::vector<std::tuple<std::string, generated::AccountState, generated::ServiceState>> entries;
  entries.reserve(cases.size());
  for (const auto& account_case : cases) {
    const auto [account, banner] = drive(account_case);
    entries.emplace_back(account_case.id, state::of(account, facts(account_case), formatter), banner.state());
  }
  return entries;
}

}  // namespace velunor::features::account

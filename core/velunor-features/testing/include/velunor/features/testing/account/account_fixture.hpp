#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/features/account/model.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/service/service_model.hpp"
#include "velunor/features/testing/fixture/document.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/identity.hpp"

namespace velunor::features::account {

// Example states of the account pane with the service banner shown on it.
// The document's bootstrap answers are a base answer and named merge patches,
// each served as the policy snapshot the live read would make of it; every
// case answers the pane's reads by token and runs on fresh models through the
// real reducers and state builders. No clock is read: every time is the
// document's now.
struct AccountFixture {
  // The answer one token stands for.
  struct FixtureRead {
    // No answer: the read stays pending.
    struct Hold {
      friend bool operator==(const Hold&, const Hold&) = default;
    };
    // A successful read: the named bootstrap, as composed and as served.
    struct Bootstrap {
      std::shared_ptr<const client::snapshots::PolicySnapshot> snapshot;
      fixture::JsonValue answer;
      std::u16string name;
      friend bool operator==(const Bootstrap& a, const Bootstrap& b) {
        return a.name == b.name && a.answer == b.answer && *a.snapshot == *b.snapshot;
      }
    };
    // The named server refusal; its status is kept but not carried further,
    // since the client error holds the body only.
    struct Failure {
      std::uint16_t status = 0;
      protocol::generated::ApiError body;
      friend bool operator==(const Failure&, const Failure&) = default;
    };
    struct TransportUnavailable {
      friend bool operator==(const TransportUnavailable&, const TransportUnavailable&) = default;
    };
    struct DeviceKeyLocked {
      friend bool operator==(const DeviceKeyLocked&, const DeviceKeyLocked&) = default;
    };

    std::variant<Hold, Bootstrap, Failure, TransportUnavailable, DeviceKeyLocked> value;
    friend bool operator==(const FixtureRead&, const FixtureRead&) = default;
  };

  struct AccountCase {
    std::string id;
    // One list of tokens per showing of the pane.
    std::vector<std::vector<FixtureRead>> reads;
    // Replaces the document's short version for this case.
    std::optional<std::string> short_version;
    // Whether the pane has an account source.
    bool available = false;
    // Whether the e-mail read answers with the document's address.
    bool email = false;
    // Whether a manage-account link is configured.
    bool manage_account = false;
  };

  // Milliseconds since the Unix epoch.
  std::int64_t now = 0;
  protocol::generated::DeviceId device;
  context::BuildFacts build{};
  MicrophoneAuthorization microphone = MicrophoneAuthorization::NotDetermined;
  AccessibilityTrust accessibility = AccessibilityTrust::untrusted;
  std::string email{};
  fixture::JsonValue base{};
  std::vector<fixture::Named<fixture::JsonValue>> parts{};
  // Composed while parsing; served only when a token names one.
  std::vector<fixture::Named<fixture::JsonValue>> bootstraps{};
  std::vector<fixture::Named<fixture::FailedResponse>> failures{};
  std::vector<AccountCase> cases{};
  // False after parsing; the caller sets it for the phone.
  bool phone = false;

  static fixture::Read<AccountFixture> parse(std::string_view text);

  // The base with each named part merged in order, then its "access" copied
  // into its "usage"; none when a part is missing or the result has no
  // "access" or no object "usage".
  std::optional<fixture::JsonValue> compose(std::span<const std::u16string> part_names) const;

  // The policy snapshot the live account read makes of this answer, read by
  // this document's device; none when the answer does not decode or convert
  // under the contract it names.
  std::optional<client::snapshots::PolicySnapshot> served(const fixture::JsonValue& answer) const;

  // One token of a showing, its table reference resolved (and a bootstrap
  // served); refused outside the vocabulary or for a name that is missing or
  // does not serve.
  fixture::Read<FixtureRead> token(const fixture::JsonValue& value) const;

  // What the reducer and the state builder are told for the case.
  AccountContext facts(const AccountCase& account_case) const;

  // Both models after the permission read and the case's showings.
  std::pair<AccountModel, service::ServiceModel> drive(const AccountCase& account_case) const;

  // Feeds `input` and everything that follows from it, breadth first: each
  // effect's answer joins the end of the queue; banner effects reach the
  // banner at once.
  void settle(AccountModel& account, service::ServiceModel& banner, const AccountCase& account_case,
              std::span<const FixtureRead> reads, AccountInput input) const;

  // (id, account state, banner state) for every case in order.
  std::vector<std::tuple<std::string, generated::AccountState, generated::ServiceState>> catalogue(
      ports::Formatter& formatter) const;
};

// The JSON merge patch of `patch` onto `target`: members in the target's
// order, changed in place, new ones appended in the patch's order; a null
// removes a member, and nulls of a nested patch that adds a member are
// dropped. Keys compare unit for unit.
fixture::JsonValue merged(const fixture::JsonValue& target, const fixture::JsonValue& patch);

// The answer with its "usage" object's "access" set to the answer's own
// "access" (in place, or appended last); none without either.
std::optional<fixture::JsonValue> mirrored(fixture::JsonValue answer);

}  // namespace velunor::features::account

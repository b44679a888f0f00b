#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/audio/microphone/permission.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/features/service/screen_notices.hpp"
#include "velunor/features/service/service_model.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/generated/readiness.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::account {

using audio::microphone::MicrophoneAuthorization;
using generated::AccountControl;
using generated::AccountIntent;
using ports::AccessibilityTrust;
using service::ServiceInput;
using service::ServiceStatus;
namespace notices = service::notices;

// This month's dictated words: not available, not counted, or a count.
struct AccountUsage {
  enum class Kind : std::uint8_t { unavailable, unknown, count };
  Kind kind = Kind::unavailable;
  std::uint64_t words = 0;
  friend bool operator==(const AccountUsage&, const AccountUsage&) = default;
};

// Which account (and which of its devices) a snapshot belongs to.
struct AccountIdentity {
  std::u16string user;
  std::optional<std::u16string> device;
  friend bool operator==(const AccountIdentity&, const AccountIdentity&) = default;
};

// What the screen keeps of one read.
struct AccountSnapshot {
  AccountUsage usage;
  AccountIdentity identity;
  std::u16string minimum_agent_version;
  std::uint64_t protocol_version = 0;

  static AccountSnapshot make(const client::snapshots::PolicySnapshot& policy);
  friend bool operator==(const AccountSnapshot&, const AccountSnapshot&) = default;
};

// What the reducer is told with each input.
struct AccountContext {
  std::optional<context::BuildFacts> build;
  bool manage_account_link = false;
  bool phone = false;
};

struct AccountInput {
  struct Intent {
    AccountIntent intent = AccountIntent::shown;
  };
  struct Permissions {
    MicrophoneAuthorization microphone = MicrophoneAuthorization::NotDetermined;
    AccessibilityTrust accessibility = AccessibilityTrust::untrusted;
  };
  struct Bootstrapped {
    std::expected<client::snapshots::PolicySnapshot, client::error::ClientError> result;
    std::uint64_t generation = 0;
  };
  // `read_at`: wall-clock epoch milliseconds taken with the e-mail.
  struct Identified {
    std::optional<std::string> email;
    std::uint64_t generation = 0;
    std::int64_t read_at = 0;
  };
  // A bootstrap read elsewhere (by setup), or none.
  struct Adopted {
    std::optional<client::snapshots::BootstrapSnapshot> bootstrap;
  };
  struct SignedOut {};

  std::variant<Intent, Permissions, Bootstrapped, Identified, Adopted, SignedOut> value;
};

// The case and its counters; the e-mail prints as "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const AccountInput& input);

struct AccountEffect {
  struct ReadPermissions {
    friend bool operator==(const ReadPermissions&, const ReadPermissions&) = default;
  };
  struct Bootstrap {
    std::uint64_t generation = 0;
    bool force = false;
    friend bool operator==(const Bootstrap&, const Bootstrap&) = default;
  };
  struct CancelBootstrap {
    friend bool operator==(const CancelBootstrap&, const CancelBootstrap&) = default;
  };
  struct ReadEmail {
    std::uint64_t generation = 0;
    friend bool operator==(const ReadEmail&, const ReadEmail&) = default;
  };
  struct Navigate {
    ports::ShellDestination destination = ports::ShellDestination::setup;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };
  struct OpenManageAccount {
    friend bool operator==(const OpenManageAccount&, const OpenManageAccount&) = default;
  };
  struct Notify {
    ServiceInput input;
    friend bool operator==(const Notify&, const Notify&) = default;
  };

  velunor::protocol::OneOf<ReadPermissions, Bootstrap, CancelBootstrap, ReadEmail, Navigate, OpenManageAccount, Notify>
      value;
  friend bool operator==(const AccountEffect&, const AccountEffect&) = default;
};

// The case and its values; an e-mail prints as "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const AccountEffect& effect);

// The account screen's model: one two-step read at a time (the bootstrap,
// then the e-mail), each tagged with the generation it started in; a result
// of an older generation is dropped.
class AccountModel {
 public:
  // `now`: wall-clock epoch milliseconds at the screen's creation.
  AccountModel(bool has_source, std::int64_t now);

  std::vector<AccountEffect> reduce(AccountInput input, const AccountContext& context);

  std::vector<AccountEffect> read(bool force);
  std::vector<AccountEffect> invalidate(bool clear_identity);
  std::vector<AccountEffect> clear_identity();

  // The status control, when the status has one.
  std::vector<AccountControl> controls(const AccountContext& context) const;
  std::optional<AccountControl> usage_retry() const;
  std::optional<AccountControl> readiness_retry() const;
  AccountControl report() const;

  bool has_source() const noexcept { return has_source_; }
  std::uint64_t generation() const noexcept { return generation_; }
  bool read_in_flight() const noexcept { return read_in_flight_; }
  const std::optional<std::string>& email() const noexcept { return email_; }
  const std::optional<AccountSnapshot>& snapshot() const noexcept { return snapshot_; }
  ServiceStatus status() const noexcept { return status_; }
  const std::optional<protocol::generated::AccountReadiness>& readiness() const noexcept { return readiness_; }
  std::int64_t read_at() const noexcept { return read_at_; }
  MicrophoneAuthorization microphone() const noexcept { return microphone_; }
  AccessibilityTrust accessibility() const noexcept { return accessibility_; }
  bool stale() const noexcept { return stale_; }

  // Counters and flags only; the e-mail prints as "[REDACTED]".
  friend std::ostream& operator<<(std::ostream& out, const AccountModel& model);

 private:
  std::vector<AccountEffect> perform(AccountIntent intent, const AccountContext& context);
  std::vector<AccountEffect> bootstrapped(AccountInput::Bootstrapped input);
  std::vector<AccountEffect> identified(AccountInput::Identified input);
  std::vector<AccountEffect> adopted(AccountInput::Adopted input);
  std::vector<AccountEffect> signed_out();
  std::optional<AccountControl> status_control(const AccountContext& context) const;
  std::optional<AccountControl> retry(const char* id, bool applies) const;

  bool has_source_;
  std::uint64_t generation_ = 0;
  bool read_in_flight_ = false;
  std::optional<std::uint64_t> read_generation_;
  std::optional<std::string> email_;
  std::optional<AccountIdentity> identity_;
  std::optional<AccountSnapshot> snapshot_;
  ServiceStatus status_;
  std::optional<protocol::generated::AccountReadiness> readiness_;
  std::int64_t read_at_;
  std::optional<std::pair<client::snapshots::PolicySnapshot, AccountSnapshot>> pending_;
  MicrophoneAuthorization microphone_ = MicrophoneAuthorization::NotDetermined;
  AccessibilityTrust accessibility_ = AccessibilityTrust::untrusted;
  bool stale_ = false;
};

}  // namespace velunor::features::account

#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::features::service {

using generated::ServiceBanner;
using generated::ServiceIntent;
using generated::ServiceState;

// The account side's latest word on the service. Its text is kept but not
// shown: the banner has its own sentences.
struct ServiceNotice {
  // A banner level (0 none, 1 unavailable, 2 maintenance, 3 slow) and a text.
  struct Condition {
    std::uint8_t level = 0;
    std::string text;
    friend bool operator==(const Condition&, const Condition&) = default;
  };
  struct UpdateRequired {
    std::string text;
    friend bool operator==(const UpdateRequired&, const UpdateRequired&) = default;
  };
  std::variant<Condition, UpdateRequired> value;
  friend bool operator==(const ServiceNotice&, const ServiceNotice&) = default;
};

// What reaches the service banner: from the account and problem report
// screens, the shell's intent, the session's events and the core.
struct ServiceInput {
  // A server call of another screen failed.
  struct Failed {
    client::error::ClientError error;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Intent {
    ServiceIntent intent;
    friend bool operator==(const Intent&, const Intent&) = default;
  };
  struct Notice {
    ServiceNotice notice;
    friend bool operator==(const Notice&, const Notice&) = default;
  };
  struct NoticeCleared {
    friend bool operator==(const NoticeCleared&, const NoticeCleared&) = default;
  };
  // The account screen's events: 1 clears the navigation latches, 3 asks
  // for re-authentication, 4 means an update is required, 9 and above that
  // the account's deletion is pending; the others mean nothing here.
  struct Event {
    std::uint32_t kind = 0;
    friend bool operator==(const Event&, const Event&) = default;
  };
  struct EnrolmentCleared {
    friend bool operator==(const EnrolmentCleared&, const EnrolmentCleared&) = default;
  };
  // A dictation attempt failed because this build is too old.
  struct UpdateRequired {
    friend bool operator==(const UpdateRequired&, const UpdateRequired&) = default;
  };
  // The hold-key registration changed.
  struct Registration {
    bool signed_out = false;
    friend bool operator==(const Registration&, const Registration&) = default;
  };
  struct SignedOut {
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  struct Email {
    std::optional<std::string> email;
    friend bool operator==(const Email&, const Email&) = default;
  };

  using Value = velunor::protocol::OneOf<Failed, Intent, Notice, NoticeCleared, Event, EnrolmentCleared, UpdateRequired,
                                         Registration, SignedOut, Email>;
  Value value;
  friend bool operator==(const ServiceInput&, const ServiceInput&) = default;
};

// The case and its values; an e-mail address prints as "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const ServiceInput& input);

// The banner's text.
std::string sentence(ServiceBanner banner);

// The service banner's reducer: the banner, the e-mail address, and where
// the shell must be sent, each destination once until its latch clears
// (the update page every time it is asked for).
class ServiceModel {
 public:
  std::vector<ports::ShellDestination> reduce(ServiceInput input);
  ServiceState state() const;

 private:
  void refresh();
  // Whether re-authentication and enrolment may be asked for: not once the
  // registration reported the account signed out.
  bool may_ask_account() const noexcept { return signed_out_ != true; }

  std::optional<std::string> email_;
  std::optional<ServiceNotice> notice_;
  bool update_required_ = false;
  // Once set, the banner shows an update is required for good.
  bool update_latch_ = false;
  bool reauthentication_sent_ = false;
  bool enrolment_sent_ = false;
  bool deletion_sent_ = false;
  std::optional<bool> signed_out_;
  std::optional<ServiceBanner> banner_;
};

}  // namespace velunor::features::service

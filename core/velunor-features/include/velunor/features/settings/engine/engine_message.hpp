#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/service/service_status.hpp"

namespace velunor::features::settings::engine {

// What the account and locale engines tell the user about the last read or
// write. The locale engine uses only the status and changed-elsewhere cases.
struct EngineMessage {
  struct Status {
    service::ServiceStatus status;
    friend bool operator==(const Status&, const Status&) = default;
  };
  // A write met a newer revision; the fresh reading shows the server's value.
  struct ChangedElsewhere {
    friend bool operator==(const ChangedElsewhere&, const ChangedElsewhere&) = default;
  };
  // The account holds as many application settings as the server keeps.
  struct AppLimit {
    friend bool operator==(const AppLimit&, const AppLimit&) = default;
  };
  // The server cannot keep a setting for this application.
  struct AppRefused {
    friend bool operator==(const AppRefused&, const AppRefused&) = default;
  };

  std::variant<Status, ChangedElsewhere, AppLimit, AppRefused> value;

  // The sentence shown for the message; `phone` names the iPhone instead of
  // the Mac.
  std::string sentence(bool phone) const;

  friend bool operator==(const EngineMessage&, const EngineMessage&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EngineMessage& message);
};

// Shown while the account's preferences cannot be managed from here.
inline constexpr std::string_view kReadOnlySentence =
    "Account settings are read-only. Try again to check management support.";

// Whether a failed preference write met a newer revision. The server names
// the reason of every conflict it answers, so any conflict counts: waiting
// for one without a reason would never re-read.
bool changed_elsewhere(const client::error::ClientError& failure) noexcept;

// The sentence of a failed account call, the same for settings and setup on
// the Mac and on the phone.
std::string status_message(service::ServiceStatus status, bool phone);

}  // namespace velunor::features::settings::engine

#pragma once

#include <expected>
#include <string_view>

#include "velunor/protocol/json/value.hpp"
#include "velunor/service/api/services.hpp"
#include "velunor/service/store/devices.hpp"

namespace velunor::service::api::account_forms {

// The user's stored preferences, or the preferences a new account starts
// with (revision 0).
store::Stored<protocol::json::JsonValue> preferences(Services& services, std::string_view user_id);

// The held preferences in the legacy form: overrides name macOS
// applications by bundle identifier alone, and overrides of other
// platforms' applications, which that form cannot name, are left out.
protocol::json::JsonValue legacy_preferences(const protocol::json::JsonValue& stored);

// The usage of the calendar month the time falls in; the service counts no
// usage yet, so the month has no entries.
protocol::json::JsonValue usage(std::int64_t now);

// What the service asks of clients: protocol 1 and any agent version.
protocol::json::JsonValue protocol_requirements();

// The token of the deletion preview of the account as it stands: a digest of
// the user and their devices still enrolled, so that a request naming it
// names the devices the user was shown. 64 lower-case hex digits.
std::string deletion_preview_token(std::string_view user_id, const std::vector<store::devices::DeviceRow>& devices);

// The deletion preview: the devices, the data and the account, and the
// token above.
protocol::json::JsonValue deletion_preview(std::string_view user_id,
                                           const std::vector<store::devices::DeviceRow>& devices);

}  // namespace velunor::service::api::account_forms

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/links/links.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/features/settings/model/settings_model.hpp"

// The settings window's display record as a pure function of the settings
// model and a few facts about the running application, and the check of
// which intents a record offers.
namespace velunor::features::settings::state {

struct SettingsFacts {
  // Its `elapsed` and `order` are used.
  ports::Formatter& formatter;
  // The manage-account, privacy-notice and compatibility pages.
  links::Links links;
  // The application's short version text.
  std::string version;
  bool phone = false;
};

// The recovery button a failed account call offers.
enum class AccountAction : std::uint8_t { tryAgain, signIn, manageAccount };

// The button for a service status; manage account only when its page is
// configured. A status outside the known kinds offers none.
std::optional<AccountAction> account_action(service::ServiceStatus status, bool manage_link);

generated::SettingsState of(const model::SettingsModel& model, const SettingsFacts& facts);

// Whether the record offers the intent: the window's own events always, an
// update or move intent while its window can act, and anything else only as
// the whole intent of an enabled element.
bool offers(const generated::SettingsState& state, const generated::SettingsIntent& intent);

}  // namespace velunor::features::settings::state

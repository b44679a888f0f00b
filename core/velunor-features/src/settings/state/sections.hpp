#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/settings/model/settings_model.hpp"
#include "velunor/features/settings/state/settings_state.hpp"

// The builders of the record's sections and the element helpers they share.
namespace velunor::features::settings::state::sections {

generated::ControlRole primary();
generated::ControlRole secondary();
generated::ControlRole quiet();

generated::SettingsControl control(std::string id, std::string title, generated::ControlRole role,
                                   generated::SettingsIntent intent, bool enabled = true, bool busy = false);

generated::SettingsToggle toggle(std::string id, std::string label, std::optional<std::string> hint, bool on,
                                 bool enabled, bool busy, generated::SettingsIntent turn_on,
                                 generated::SettingsIntent turn_off);

// The three ids of a section's recovery buttons, in action order.
struct ActionIds {
  std::string_view try_again;
  std::string_view sign_in;
  std::string_view manage_account;
};

// The recovery button for an action; try again is enabled as given, the
// others always.
generated::SettingsControl action_control(AccountAction action, const ActionIds& ids, bool try_again_enabled);

generated::ProfessionSettings profession(const model::SettingsModel& model, const SettingsFacts& facts);
generated::WritingStyleSettings writing_style(const model::SettingsModel& model, const SettingsFacts& facts);
generated::AppsSettings apps(const model::SettingsModel& model, const SettingsFacts& facts);
generated::PrivacySettings privacy(const model::SettingsModel& model, const SettingsFacts& facts);

}  // namespace velunor::features::settings::state::sections

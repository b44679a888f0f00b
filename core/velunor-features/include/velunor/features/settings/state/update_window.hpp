#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/settings/model/settings_model.hpp"

// The software update window and the texts it shares with the hint under
// "Install updates automatically". `version` is the application's short
// version text.
namespace velunor::features::settings::state {

// The hint of a state; the idle state names the time since the last check
// when it is given.
std::optional<std::string> update_hint(const generated::UpdaterState& state, std::string_view version,
                                       std::optional<std::string_view> since_check);

// The sentence of the window the user opened; `state` is absent without an
// updater.
std::string manual_sentence(const std::optional<generated::UpdaterState>& state, std::string_view version);

generated::UpdateWindowState window_state(const model::UpdateWindowFacts& facts, bool needs_move,
                                          std::optional<std::string> announcement, std::string_view version);

// The window that demands an update when the application runs without a
// core.
generated::UpdateWindowState update_window_without_core(std::string_view version);

}  // namespace velunor::features::settings::state

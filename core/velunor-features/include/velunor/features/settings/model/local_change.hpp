#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/settings_ports.hpp"

namespace velunor::features::settings::model {

// The local values with one change made, as the settings screen stores it:
// a single hold key becomes the first key and stays in the list once.
inline void apply(generated::LocalSettingsValues& values, const generated::LocalSettingChange& change) {
  using C = generated::LocalSettingChange;
  std::visit(
      [&](const auto& c) {
        using Change = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<Change, C::holdKey>) {
          std::vector<context::HoldKey> keys{c.key};
          for (std::size_t i = 1; i < values.hold_keys.size(); ++i) {
            if (values.hold_keys[i] != c.key) keys.push_back(values.hold_keys[i]);
          }
          values.hold_keys = std::move(keys);
        } else if constexpr (std::is_same_v<Change, C::holdKeys>) {
          values.hold_keys = c.keys;
        } else if constexpr (std::is_same_v<Change, C::sounds>) {
          values.sounds = c.on;
        } else if constexpr (std::is_same_v<Change, C::barEdge>) {
          values.bar_position = c.edge;
        } else if constexpr (std::is_same_v<Change, C::barShowsWords>) {
          values.bar_shows_words = c.on;
        } else if constexpr (std::is_same_v<Change, C::barHidesWhenIdle>) {
          values.bar_hides_when_idle = c.on;
        } else if constexpr (std::is_same_v<Change, C::microphoneFallback>) {
          values.microphone_fallback = c.on;
        } else if constexpr (std::is_same_v<Change, C::clipboardConsent>) {
          values.clipboard_consent = c.on;
        } else if constexpr (std::is_same_v<Change, C::preferClipboard>) {
          values.prefer_clipboard = c.on;
        } else {
          static_assert(std::is_same_v<Change, C::reliabilityDiagnostics>);
          values.reliability_diagnostics = c.on;
        }
      },
      change.value);
}

}  // namespace velunor::features::settings::model

#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::features::settings::readings {

// Whether a field read from this snapshot may be changed: only through the
// platform contract, and only when management is not read-only.
bool field_writable(const client::snapshots::PolicySnapshot& snapshot) noexcept;

// One stored preference as a screen reads it, with the revision a change of
// it must name.
template <class T>
struct FieldReading {
  std::int64_t revision = 0;
  T value;
  bool writable = false;

  // The field as a bootstrap snapshot holds it.
  static FieldReading read(const client::snapshots::PolicySnapshot& snapshot, T value) {
    return FieldReading{snapshot.bootstrap().preferences().revision().value(), std::move(value),
                        field_writable(snapshot)};
  }
  // The field as the server stored it after a change: a change that was
  // accepted can be made again.
  static FieldReading answered(const protocol::generated::Preferences& stored, T value) {
    return FieldReading{stored.revision().value(), std::move(value), true};
  }

  friend bool operator==(const FieldReading&, const FieldReading&) = default;
  friend std::ostream& operator<<(std::ostream& out, const FieldReading& reading) {
    out << "FieldReading { revision: " << reading.revision << ", value: ";
    if constexpr (requires { reading.value.has_value(); }) {
      if (reading.value) {
        out << *reading.value;
      } else {
        out << "none";
      }
    } else {
      out << reading.value;
    }
    return out << ", writable: " << reading.writable << " }";
  }
};

using LocaleReading = FieldReading<protocol::generated::Locale>;
using ContextReading = FieldReading<bool>;
// The account may hold no profession yet.
using ProfessionReading = FieldReading<std::optional<protocol::generated::Profession>>;

}  // namespace velunor::features::settings::readings

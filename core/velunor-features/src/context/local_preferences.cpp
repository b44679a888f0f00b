#include "velunor/features/context/local_preferences.hpp"

namespace velunor::features::context {

LocalPreferences LocalPreferences::from_stored(std::optional<std::string_view> stored) noexcept {
  if (!stored) return LocalPreferences();
  return LocalPreferences(from_raw(*stored));
}

}  // namespace velunor::features::context

#include "velunor/features/settings/readings/field_reading.hpp"

namespace velunor::features::settings::readings {

bool field_writable(const client::snapshots::PolicySnapshot& snapshot) noexcept {
  const auto& bootstrap = snapshot.bootstrap();
  return bootstrap.platform_answer() != nullptr && !bootstrap.management_read_only();
}

}  // namespace velunor::features::settings::readings

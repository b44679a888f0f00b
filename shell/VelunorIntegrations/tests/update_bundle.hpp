#pragma once

#include <string>

#include "VelunorPlatform/Base/preference_value.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorIntegrations::testing {

// A 32-byte signing key in base64.
inline constexpr const char* signingKey = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=";

// The information of a bundle whose updates are configured, on the
// production feed.
inline VelunorPlatform::PreferenceTable configuredBundle(
    std::string feed = "https://updates.velunor.example/production.appcast.xml") {
  using VelunorPlatform::PreferenceValue;
  namespace Key = VelunorPlatform::UpdateInformationKey;
  return {{std::string(Key::feedURL), PreferenceValue::text(std::move(feed))},
          {std::string(Key::publicKey), PreferenceValue::text(signingKey)},
          {std::string(Key::verifyBeforeExtraction), PreferenceValue::boolean(true)},
          {std::string(Key::requireSignedFeed), PreferenceValue::boolean(true)}};
}

}  // namespace VelunorIntegrations::testing

#pragma once

#include <string>

#include "VelunorPlatform/Base/property_list.hpp"
#include "VelunorPlatform/Updates/update_framework.hpp"

namespace VelunorIntegrations::testing {

// A 32-byte signing key in base64.
inline constexpr const char* signingKey = "AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=";

// The information of a bundle whose updates are configured, on the
// production feed.
inline VelunorPlatform::PropertyListDictionary configuredBundle(
    std::string feed = "https://updates.velunor.example/production.appcast.xml") {
  using VelunorPlatform::PropertyList;
  namespace Key = VelunorPlatform::UpdateInformationKey;
  return {{std::string(Key::feedURL), PropertyList::text(std::move(feed))},
          {std::string(Key::publicKey), PropertyList::text(signingKey)},
          {std::string(Key::verifyBeforeExtraction), PropertyList::boolean(true)},
          {std::string(Key::requireSignedFeed), PropertyList::boolean(true)}};
}

}  // namespace VelunorIntegrations::testing

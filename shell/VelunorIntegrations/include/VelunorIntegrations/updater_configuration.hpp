#pragma once

#include <optional>
#include <variant>

#include "VelunorIntegrations/absolute_url.hpp"
#include "VelunorPlatform/Base/preference_value.hpp"
#include "VelunorShellSupport/update_channel.hpp"

namespace VelunorIntegrations {

// Whether this build takes updates: only a bundle whose information holds a
// complete, safe configuration turns them on.
struct UpdaterConfiguration {
  struct configured {
    AbsoluteURL feed;
    VelunorShellSupport::UpdateChannel channel;
    friend bool operator==(const configured&, const configured&) = default;
  };
  struct notConfigured {
    friend bool operator==(const notConfigured&, const notConfigured&) = default;
  };

  std::variant<notConfigured, configured> value;

  // Configured when the signing key is strict base64 of 32 bytes, the feed
  // an https address with a host whose path names a channel, and the
  // framework is told both to verify before extracting and to require a
  // signed feed.
  static UpdaterConfiguration of(const VelunorPlatform::PreferenceTable& information);
  // The channel a feed address names by its whole path; none with a query,
  // fragment, user or password.
  static std::optional<VelunorShellSupport::UpdateChannel> channel(const AbsoluteURL& feed);

  friend bool operator==(const UpdaterConfiguration&, const UpdaterConfiguration&) = default;
};

// The channel this build is on, when updates are configured.
namespace BuildUpdateChannel {
std::optional<VelunorShellSupport::UpdateChannel> of(const VelunorPlatform::PreferenceTable& information);
}  // namespace BuildUpdateChannel

}  // namespace VelunorIntegrations

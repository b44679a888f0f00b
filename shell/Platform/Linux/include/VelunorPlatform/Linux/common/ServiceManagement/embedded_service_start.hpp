#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelunorPlatform::Linux {

// The embedded service started by the application that finds it not
// answering: the package enables its user unit for every user, but a
// person whose session began before the install, or who stopped it, would
// otherwise find sign-in failing with nothing to do about it.
namespace embedded_service_start {

inline constexpr const char* unit = "velunor-service.service";

// Whether the origin is a loopback one (127.0.0.0/8, ::1, localhost) with
// a port, and nothing listens there: connecting is refused. A port that
// answers, or does not answer within a moment, is not refused.
bool refused(std::string_view origin);

// When the origin is refused, runs `command` (the user's service manager
// starting the unit) without waiting for it, and calls `finished` on the
// GLib main context once it has ended: with nothing when the service was
// started or none was needed, else the one line that says why not.
void startIfRefused(std::string_view origin, std::function<void(std::optional<std::string>)> finished,
                    std::vector<std::string> command = {"systemctl", "--user", "start", unit});

}  // namespace embedded_service_start

}  // namespace VelunorPlatform::Linux

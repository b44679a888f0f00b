#pragma once

#include <cstdint>
#include <memory>

#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"

namespace VelunorAgent::Linux {

// Linux asks no question for the microphone: the answer is the server's.
// Authorised once a connection is ready, denied when the server refused
// us, restricted when there is no server to record from, and not
// determined while the connection is being made; a request waits for that
// connection's outcome.
VelunorPlatform::RecordingAccess pulseRecordingAccess(PulseServer& server);
std::unique_ptr<SystemMicrophonePermission> pulseMicrophonePermission(PulseServer& server);

}  // namespace VelunorAgent::Linux

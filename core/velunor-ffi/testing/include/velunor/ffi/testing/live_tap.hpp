#pragma once

#include <memory>
#include <string>

#include "velunor/audio/capture/queue.hpp"
#include "velunor/audio/uplink/uplink.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/ffi/harness/test_objects.hpp"

// The live tap: a harness's view of every live channel a test core opens and
// of the latest audio uplink made, with switches that hold back audio,
// events or the acceptance and that sever the connection.
namespace velunor::ffi::testing {

// A new tap with nothing seen. A replayed tap gives the session the long
// timings of slow test runs.
std::shared_ptr<harness::LiveTapObject> live_tap(bool replayed);

// Whether the latest uplink `tap` was given has recorded its capture's start
// report; false for a tap this library did not make. A test waits on it
// before it lets the session's audio start check run.
bool uplink_started(harness::LiveTapObject& tap);

// The name the tap records as the server's verdict for an error the client
// received: "api", "upgradeRefused", ... "identity", by case.
std::string verdict_name(const client::error::ClientError& error);
// "open", "finished", "overflowed", "failed", "discarded".
std::string queue_state_text(const audio::capture::UnsentAudioState& state);
// "finished.release", "cancelled.user", "failed.unsentAudio.streaming",
// "failed.capture.chosenInputMissing", ...
std::string uplink_end_text(const audio::uplink::AudioUplinkEnd& end);

}  // namespace velunor::ffi::testing

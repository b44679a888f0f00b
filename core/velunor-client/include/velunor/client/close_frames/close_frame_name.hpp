#pragma once

// The close reasons are the protocol's: the service sends the same table.
#include "velunor/protocol/live/close_frame_name.hpp"

namespace velunor::client::close_frames {

using protocol::live::close_code;
using protocol::live::CloseFrameName;
using protocol::live::from_frame;
using protocol::live::kCloseFrameNameCount;
using protocol::live::reason_text;
using protocol::live::wire_name;
using protocol::live::operator<<;

}  // namespace velunor::client::close_frames

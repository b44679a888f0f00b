#pragma once

#include <memory>
#include <optional>
#include <string>

#include "velunor/ffi/core/core.hpp"
#include "velunor/ffi/generated/session_ports.hpp"

namespace velunor::ffi::core {

// What a core keeps for the parts built beside it: the shell's session ports
// stay lent to the core, and the test objects stay driven by the harness,
// for as long as the core lives. The screen ports live in the screen parts.
struct Core::Held {
  protocol::copy::CopyPlatform platform = protocol::copy::CopyPlatform::macos;
  generated::CoreLinks links;
  std::optional<features::context::BuildFacts> build;
  std::optional<std::string> application_support_directory;
  std::optional<std::shared_ptr<harness::LiveTapObject>> live_tap;
  std::optional<generated::CoreTesting> testing;
  std::optional<std::shared_ptr<harness::TestDictationServerObject>> dictation;
  std::optional<generated::SessionPorts> session;
};

// The wire form of the platform a core was configured for.
protocol::generated::Platform wire_platform(protocol::copy::CopyPlatform platform);

}  // namespace velunor::ffi::core

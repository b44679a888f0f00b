#pragma once

#include <memory>
#include <optional>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/ports/formatter.hpp"
#include "velunor/features/ports/link_opener.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/ports/permission_status.hpp"
#include "velunor/features/ports/screen_ports.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/generated/screen_ports.hpp"
#include "velunor/ffi/screens/parts/session_ends.hpp"

namespace velunor::ffi::screens {

// What every screen object is spawned from: the application context and the
// shell's screen services as ports. Built once per core; each screen takes
// shared copies of what it needs.
struct ScreenParts {
  // The links that fail their checks are left out; the session ends start
  // without a core.
  static ScreenParts make(protocol::generated::Platform platform, const generated::CoreLinks& links,
                          std::optional<features::context::BuildFacts> build, generated::ScreenPorts ports);

  std::shared_ptr<features::context::AppContext> context;
  std::shared_ptr<features::ports::Formatter> formatter;
  std::shared_ptr<features::ports::Navigator> navigator;
  std::shared_ptr<features::ports::LinkOpener> link_opener;
  // Null when the shell passed none.
  std::shared_ptr<features::ports::PermissionStatus> permissions;
  std::shared_ptr<SessionEnds> session_ends;

  // Shared copies of the shell's services, as a feature host takes them.
  features::ports::ScreenPorts ports() const { return {formatter, navigator, link_opener, permissions}; }
};

}  // namespace velunor::ffi::screens

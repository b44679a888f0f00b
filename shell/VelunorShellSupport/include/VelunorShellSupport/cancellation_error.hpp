#pragma once

namespace VelunorShellSupport {

// The failure of a wait whose task was cancelled.
struct CancellationError {
  friend bool operator==(const CancellationError&, const CancellationError&) = default;
};

}  // namespace VelunorShellSupport

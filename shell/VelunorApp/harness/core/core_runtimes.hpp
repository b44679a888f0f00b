#pragma once

#include <cstdint>

// The threads of the cores the harness made, reached behind their handles
// through the core's own headers: the harness waits for them before the
// desktop they call goes away.
namespace VelunorApp::harness {

// Remembers the runtime of the core (not the core). `core` is a handle of
// it; the caller still owns it.
void keepCoreRuntime(std::uint64_t core);
// Stops every remembered runtime and waits until each of its threads has
// ended.
void joinCoreRuntimes();

}  // namespace VelunorApp::harness

#pragma once

#include <filesystem>

namespace VelunorPlatform::Linux::testing {

// A program ended by a signal at a test's end leaves the System V shared
// memory and semaphores it keyed by a file of its temporary folder (the
// toolkit's key of a program that keeps one instance of itself: Kate,
// TEA). Removed once the programs have ended, before the folder goes: a
// later program whose key file comes to the same key (a file on the same
// inode) would take one for an instance of itself that runs, or be refused
// it where another user made it.
void removeKeysMadeIn(const std::filesystem::path& folder);

}  // namespace VelunorPlatform::Linux::testing

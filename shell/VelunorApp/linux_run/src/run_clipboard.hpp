#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorApp::LinuxRun {

struct RunSession;

// Every byte value, three times over: a private type's bytes the person's
// clipboard holds, which no text encoding would keep.
std::vector<std::uint8_t> everyByte();

// Each type the clipboard offers with its bytes; empty when unreadable.
using ClipboardHolding = std::map<std::string, std::vector<std::uint8_t>>;
ClipboardHolding clipboardHolding(VelunorPlatform::Pasteboard& clipboard);

// Clears the clipboard and offers one item of these types in this order,
// as a person's copy does, each answer waited for as the clipboard's reads
// above are (within the pasteboard's answer limit). False when a type is
// refused or the write fails.
using ClipboardEntries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
bool offerOne(VelunorPlatform::Pasteboard& clipboard, const ClipboardEntries& types);

// The session's clipboard as a program without a window reads and sets
// it: the X server's CLIPBOARD selection, or the compositor's data
// control on Wayland.
std::unique_ptr<VelunorPlatform::Pasteboard> connectClipboard(const RunSession& run);

// The session's primary selection as a program without a window reads
// and sets it; none on Wayland, where the run leaves it alone.
std::unique_ptr<VelunorPlatform::Pasteboard> connectPrimarySelection(const RunSession& run);

}  // namespace VelunorApp::LinuxRun

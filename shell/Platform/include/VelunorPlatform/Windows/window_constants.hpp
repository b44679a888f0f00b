#pragma once

#include <cstdint>

// The window server's numbers, with the values its wire form uses, so that a
// real backend maps them one to one.
namespace VelunorPlatform {

namespace WindowStyle {
inline constexpr std::uint64_t borderless = 0;
inline constexpr std::uint64_t titled = 1;
inline constexpr std::uint64_t closable = 2;
inline constexpr std::uint64_t miniaturizable = 4;
inline constexpr std::uint64_t resizable = 8;
// The content view runs under the title bar, over the whole window.
inline constexpr std::uint64_t fullSizeContentView = 1 << 15;
// A panel that takes clicks without activating its application.
inline constexpr std::uint64_t nonactivatingPanel = 128;
}  // namespace WindowStyle

// Where a window sits among the others: a higher level is always in front.
namespace WindowLevel {
inline constexpr std::int64_t normal = 0;
inline constexpr std::int64_t floating = 3;
inline constexpr std::int64_t status = 25;
}  // namespace WindowLevel

// How a window behaves across spaces, the overview and window cycling.
namespace WindowCollection {
inline constexpr std::uint64_t canJoinAllSpaces = 1;
inline constexpr std::uint64_t stationary = 16;
inline constexpr std::uint64_t ignoresCycle = 64;
inline constexpr std::uint64_t fullScreenAuxiliary = 256;
}  // namespace WindowCollection

// The animation the window server plays when a window is shown or hidden.
enum class WindowAnimation : std::int64_t {
  automatic = 0,
  none = 2,
  documentWindow = 3,
  utilityWindow = 4,
  alertPanel = 5
};

enum class WindowTitleVisibility : std::int64_t { visible = 0, hidden = 1 };

enum class WindowBacking : std::int64_t { retained = 0, nonretained = 1, buffered = 2 };

// What a tracking area reports and when.
namespace TrackingOptions {
inline constexpr std::uint64_t mouseEnteredAndExited = 1;
inline constexpr std::uint64_t mouseMoved = 2;
inline constexpr std::uint64_t activeAlways = 128;
// The area follows the view's visible rectangle; its own rectangle is unused.
inline constexpr std::uint64_t inVisibleRect = 512;
}  // namespace TrackingOptions

}  // namespace VelunorPlatform

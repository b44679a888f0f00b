#include <atspi/atspi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "VelunorPlatform/Linux/common/Accessibility/accessibility_bus.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/accessibility_events.hpp"
#include "VelunorPlatform/Linux/wayland/Workspace/wayland_active_windows.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The applications that tell the accessibility bus of their windows'
// activation (GTK 3's do; GTK 4's and most others' send nothing). The
// process named is the one whose window was activated last and has not
// been deactivated since: when activation moves to a program that sends
// nothing, the deactivation of the last one leaves none named rather than
// a program that is no longer in front. The window is kept, not only its
// process, since one window's deactivation may be read after another's
// activation, of the same process or another.
class AtspiActiveWindow final : public ActiveWindow {
 public:
  explicit AtspiActiveWindow(std::function<void()> activated) : activated_(std::move(activated)) {}
  ~AtspiActiveWindow() override {
    events_.reset();
    if (window_ != nullptr) g_object_unref(window_);
  }
  AtspiActiveWindow(const AtspiActiveWindow&) = delete;
  AtspiActiveWindow& operator=(const AtspiActiveWindow&) = delete;

  bool start() {
    events_ = AccessibilityEvents::listen(kinds, [this](const AtspiEvent& event) { deliver(event); });
    return events_ != nullptr;
  }

  std::optional<std::int32_t> activePid() override { return pid_; }

 private:
  static constexpr const char* kinds[] = {"window:activate", "window:deactivate"};

  void deliver(const AtspiEvent& event) {
    if (event.source == nullptr || event.type == nullptr) return;
    const std::string_view type = event.type;
    if (type.starts_with("window:deactivate")) {
      if (event.source == window_) named(nullptr, std::nullopt);
      return;
    }
    if (!type.starts_with("window:activate")) return;
    GlibError error;
    const guint process = atspi_accessible_get_process_id(event.source, error.out());
    if (error) {
      // The sender went before its event was read: it is in front of nothing.
      error.report("Reading the process of the window just activated", LogLevel::info);
      return;
    }
    if (process == 0 || process > 0x7fffffffu) return;
    named(event.source, static_cast<std::int32_t>(process));
  }

  // The library keeps one object per accessible, so a window is the same
  // object in each of its events.
  void named(AtspiAccessible* window, std::optional<std::int32_t> pid) {
    if (window != nullptr) g_object_ref(window);
    if (window_ != nullptr) g_object_unref(window_);
    window_ = window;
    if (pid == pid_) return;
    pid_ = pid;
    // A handler may end the watch.
    const auto handler = activated_;
    if (pid && handler) handler();
  }

  std::function<void()> activated_;
  std::unique_ptr<AccessibilityEvents> events_;
  // The window last activated, none once it was deactivated.
  AtspiAccessible* window_ = nullptr;
  std::optional<std::int32_t> pid_;
};

}  // namespace

std::unique_ptr<ActiveWindow> openAccessibilityActiveWindow(std::function<void()> activated) {
  if (!joinAccessibilityBus()) return nullptr;
  auto watch = std::make_unique<AtspiActiveWindow>(std::move(activated));
  if (!watch->start()) return nullptr;
  return watch;
}

}  // namespace VelunorPlatform::Linux

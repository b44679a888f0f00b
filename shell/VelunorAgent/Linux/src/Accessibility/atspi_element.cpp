#include "VelunorAgent/Linux/Accessibility/atspi_element.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "VelunorAgent/Linux/Accessibility/atspi_accessibility_tree.hpp"

namespace VelunorAgent::Linux {

namespace {

// Which application and which of its objects: what names an element on the
// bus for as long as it lives.
std::uint64_t identityOf(AtspiAccessible* accessible) {
  const auto* object = &accessible->parent;
  std::string name = object->app != nullptr && object->app->bus_name != nullptr ? object->app->bus_name : "";
  name += '\n';
  if (object->path != nullptr) name += object->path;
  return std::hash<std::string>{}(name);
}

class AtspiReference final : public VelunorPlatform::AccessibilityReference {
 public:
  explicit AtspiReference(AtspiAccessible* accessible)
      : AccessibilityReference(identityOf(accessible)), accessible_(accessible) {}
  ~AtspiReference() override { g_object_unref(accessible_); }
  AtspiReference(const AtspiReference&) = delete;
  AtspiReference& operator=(const AtspiReference&) = delete;

  AtspiAccessible* accessible() const noexcept { return accessible_; }

 private:
  AtspiAccessible* accessible_;
};

}  // namespace

VelunorPlatform::AccessibilityElement atspiElement(_AtspiAccessible* accessible) {
  if (accessible == nullptr) return {};
  return VelunorPlatform::AccessibilityElement(std::make_shared<AtspiReference>(accessible));
}

_AtspiAccessible* atspiAccessible(const VelunorPlatform::AccessibilityElement& element) noexcept {
  const auto* reference = dynamic_cast<const AtspiReference*>(element.reference());
  return reference != nullptr ? reference->accessible() : nullptr;
}

void aimAt(const VelunorPlatform::AccessibilityElement& element) noexcept {
  const float seconds = element.reference() != nullptr && element.reference()->messagingTimeout() > 0
                            ? element.reference()->messagingTimeout()
                            : defaultMessagingTimeout;
  // The bus counts milliseconds; a time-out never rounds to "none".
  atspi_set_timeout(std::max(1, static_cast<int>(std::lround(seconds * 1000.0f))), -1);
}

bool namesAGoneObject(const _GError* error) noexcept {
  return error != nullptr && error->message != nullptr &&
         (g_strrstr(error->message, "UnknownObject") != nullptr || g_strrstr(error->message, "does not exist") != nullptr);
}

}  // namespace VelunorAgent::Linux

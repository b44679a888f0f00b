#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"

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
  AtspiReference(AtspiAccessible* accessible, BusPatience patience)
      : AccessibilityReference(identityOf(accessible)), accessible_(accessible), patience_(patience) {}
  ~AtspiReference() override { g_object_unref(accessible_); }
  AtspiReference(const AtspiReference&) = delete;
  AtspiReference& operator=(const AtspiReference&) = delete;

  AtspiAccessible* accessible() const noexcept { return accessible_; }
  BusPatience patience() const noexcept { return patience_; }

 private:
  AtspiAccessible* accessible_;
  BusPatience patience_;
};

// Whether the application's toolkit is Qt 5, whose bridge counts the
// offsets of a text in UTF-16 code units. The library keeps the answer
// with the application, so it is asked once.
bool countsUTF16Units(AtspiAccessible* accessible) noexcept {
  auto* application = accessible->parent.app;
  if (application == nullptr) return false;
  // The application's own object answers for it; an object below it may
  // not carry the application's interface.
  auto* asked = application->root != nullptr ? application->root : accessible;
  VelunorPlatform::Linux::GlibError error;
  gchar* name = atspi_accessible_get_toolkit_name(asked, error.out());
  reportBusError("Reading an application's toolkit", error.get());
  gchar* version = nullptr;
  if (name != nullptr && g_strcmp0(name, "Qt") == 0) {
    version = atspi_accessible_get_toolkit_version(asked, error.out());
    reportBusError("Reading an application's toolkit version", error.get());
  }
  const bool qt5 = version != nullptr && g_str_has_prefix(version, "5.");
  g_free(version);
  g_free(name);
  return qt5;
}

}  // namespace

std::optional<std::int64_t> unitsOfBusOffset(_AtspiAccessible* accessible, std::u16string_view units,
                                             std::int64_t offset) noexcept {
  if (!countsUTF16Units(accessible)) return utf16Offset(units, offset);
  if (offset < 0 || static_cast<std::uint64_t>(offset) > units.size()) return std::nullopt;
  // Still no offset between the two halves of a pair.
  if (!characterOffset(units, offset)) return std::nullopt;
  return offset;
}

std::optional<std::int64_t> busOffsetOfUnits(_AtspiAccessible* accessible, std::u16string_view units,
                                             std::int64_t offset) noexcept {
  const auto characters = characterOffset(units, offset);
  if (!characters) return std::nullopt;
  return countsUTF16Units(accessible) ? offset : *characters;
}

std::int64_t busInsertionLength(_AtspiAccessible* accessible, std::string_view text) noexcept {
  if (!countsUTF16Units(accessible)) return static_cast<std::int64_t>(text.size());
  return static_cast<std::int64_t>(utf16Repairing(text).size());
}

VelunorPlatform::AccessibilityElement atspiElement(_AtspiAccessible* accessible, BusPatience patience) {
  if (accessible == nullptr) return {};
  return VelunorPlatform::AccessibilityElement(std::make_shared<AtspiReference>(accessible, patience));
}

_AtspiAccessible* atspiAccessible(const VelunorPlatform::AccessibilityElement& element) noexcept {
  const auto* reference = dynamic_cast<const AtspiReference*>(element.reference());
  return reference != nullptr ? reference->accessible() : nullptr;
}

BusPatience patienceOf(const VelunorPlatform::AccessibilityElement& element) noexcept {
  const auto* reference = dynamic_cast<const AtspiReference*>(element.reference());
  return reference != nullptr ? reference->patience() : BusPatience{};
}

int BusPatience::milliseconds(float seconds) const noexcept {
  // The bus counts milliseconds; a time-out never rounds to "none".
  return std::max(1, static_cast<int>(std::lround(seconds * times * 1000.0f)));
}

void aimAt(const VelunorPlatform::AccessibilityElement& element) noexcept {
  const float seconds = element.reference() != nullptr && element.reference()->messagingTimeout() > 0
                            ? element.reference()->messagingTimeout()
                            : defaultMessagingTimeout;
  atspi_set_timeout(patienceOf(element).milliseconds(seconds), -1);
}

bool namesAGoneObject(const _GError* error) noexcept {
  return error != nullptr && error->message != nullptr &&
         (g_strrstr(error->message, "UnknownObject") != nullptr ||
          g_strrstr(error->message, "does not exist") != nullptr);
}

void reportBusError(std::string_view what, const _GError* error) {
  VelunorPlatform::Linux::reportGlibError(
      what, error, namesAGoneObject(error) ? VelunorPlatform::LogLevel::info : VelunorPlatform::LogLevel::error);
}

int childCountOf(AtspiAccessible* accessible) {
  VelunorPlatform::Linux::GlibError error;
  const gint count = atspi_accessible_get_child_count(accessible, error.out());
  if (!error) return std::max(0, count);
  reportBusError("Counting an accessible object's children", error.get());
  return 0;
}

AtspiAccessible* childAtIndex(AtspiAccessible* accessible, int index) {
  VelunorPlatform::Linux::GlibError error;
  AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, index, error.out());
  reportBusError("Reading an accessible object's child", error.get());
  return child;
}

std::optional<std::uint32_t> processIdOf(AtspiAccessible* accessible) {
  VelunorPlatform::Linux::GlibError error;
  const guint process = atspi_accessible_get_process_id(accessible, error.out());
  if (!error) return process;
  reportBusError("Reading an accessible object's process", error.get());
  return std::nullopt;
}

}  // namespace VelunorAgent::Linux

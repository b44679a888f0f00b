#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"

namespace VelunorAgent::Linux {

// The time every call into another application waits at most, unless the
// element's own time-out says otherwise.
inline constexpr float defaultMessagingTimeout = 0.25f;

// Another application's elements over the accessibility bus (AT-SPI 2). It
// counts offsets in UTF-16 code units as the agent does, turning the bus's
// character offsets both ways. A password field (or a field inside one) is
// secure: its text and selection are never read. The focused element is
// the last one the desktop reported focused, while its application is still
// there; an application's own focused element, when that report is of
// another application or of one that has ended (an ended process reports no
// loss of focus, and the report of the focus that came after may still be
// on its way), is the one its tree says is focused. Main thread only: the
// bus's events arrive through the thread's GLib main context.
//
// Where the window manager names the active window, that window's process
// has the keyboard: a report of focus in another application is one the
// user has left. A process that is on no bus (a terminal, any X client
// without accessibility) while its window is active is an application of
// its own whose one element is that window: it shows no text, takes none
// by a write, and can only be pasted into.
class AtspiAccessibilityTree final : public AccessibilityTree {
 public:
  // The window manager's active window, asked now; none when no window is
  // active (or there is no manager to say).
  using ActiveWindow = std::function<std::optional<VelunorPlatform::Linux::ProcessWindow>()>;

  // Connects to the accessibility bus and starts watching focus; none when
  // the bus does not answer. Without an active window (a Wayland session
  // names none to its clients) only the bus's reports tell of focus. Its
  // calls, and those made through the elements it answers, wait `patience`
  // times their time-outs.
  static std::shared_ptr<AtspiAccessibilityTree> connect(ActiveWindow activeWindow = {}, BusPatience patience = {});
  ~AtspiAccessibilityTree() override;
  AtspiAccessibilityTree(const AtspiAccessibilityTree&) = delete;
  AtspiAccessibilityTree& operator=(const AtspiAccessibilityTree&) = delete;

  ElementRead<Element> focusedApplication() override;
  Element application(std::int32_t pid) override;
  ElementRead<Element> focusedElement(const Element& application) override;
  ElementRead<Element> focusedWindow(const Element& application) override;
  ElementRead<std::int32_t> pid(const Element& element) override;
  void setTimeout(const Element& element, float seconds) override;
  ElementRead<ElementRole> role(const Element& element) override;
  ElementRead<ElementSubrole> subrole(const Element& element) override;
  ElementRead<bool> isEnabled(const Element& element) override;
  // The terminal role (VTE's screen has it, whichever program holds it).
  ElementRead<bool> isTerminal(const Element& element) override;
  ElementRead<bool> isDrawnDocument(const Element& element) override;
  ElementRead<bool> isSheet(const Element& element) override;
  ElementRead<std::set<ElementAttribute>> attributeNames(const Element& element) override;
  ElementRead<std::set<ElementParameterizedAttribute>> parameterizedAttributeNames(const Element& element) override;
  ElementRead<bool> isSettable(ElementAttribute attribute, const Element& element) override;
  ElementRead<std::int64_t> selectedRangeCount(const Element& element) override;
  ElementRead<SelectedRangeReading> selectedRange(const Element& element) override;
  ElementRead<UTF16Span> selectedUTF16Range(const Element& element) override;
  ElementRead<std::int64_t> characterCount(const Element& element) override;
  ElementRead<std::u16string> text(const Element& element, UTF16Span range) override;
  ElementRead<bool> hasIdentifier(std::string_view identifier, const Element& element) override;
  bool same(const Element& a, const Element& b) override;
  ElementRead<std::shared_ptr<FocusObservation>> observe(const Element& application, const Element& element,
                                                         std::int32_t pid, FocusSignalHandler handler) override;

  // The application's name on the bus.
  ElementRead<std::string> applicationName(const Element& application);
  // What identifies the element's application to the per-application
  // policy: its desktop file's id where the toolkit gives one, else the
  // name of its executable.
  ElementRead<std::string> applicationId(const Element& element);
  // Whether the element hides its text: never read, never written. An
  // element whose application does not answer fails as it does (never
  // taken for secure nor for plain); whoever writes refuses it then.
  ElementRead<bool> isSecure(const Element& element);

 private:
  struct State;
  AtspiAccessibilityTree();
  std::unique_ptr<State> state_;
};

}  // namespace VelunorAgent::Linux

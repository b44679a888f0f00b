#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Accessibility/answered_role.hpp"
#include "common/Accessibility/loop_turn.hpp"
#include "common/Accessibility/owned_object.hpp"
#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Accessibility/text_reads.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/accessibility_bus.hpp"
#include "VelunorPlatform/Linux/common/Accessibility/accessibility_events.hpp"
#include "VelunorPlatform/Linux/common/Log/glib_error.hpp"
#include "VelunorPlatform/Linux/common/Workspace/application_identity.hpp"

namespace VelunorAgent::Linux {

namespace {

using Element = AccessibilityTree::Element;

// A process on no bus while its window is active: the application (window
// 0) and its active window, named apart from every object of the bus.
class OffBusReference final : public VelunorPlatform::AccessibilityReference {
 public:
  OffBusReference(std::int32_t pid, std::uint64_t window)
      : AccessibilityReference(identityOf(pid, window)), pid_(pid), window_(window) {}

  std::int32_t pid() const noexcept { return pid_; }
  bool isApplication() const noexcept { return window_ == 0; }

 private:
  static std::uint64_t identityOf(std::int32_t pid, std::uint64_t window) {
    return std::hash<std::string>{}("x11 window\n" + std::to_string(pid) + "\n" + std::to_string(window));
  }
  std::int32_t pid_;
  std::uint64_t window_;
};

Element offBusElement(std::int32_t pid, std::uint64_t window) {
  return Element(std::make_shared<OffBusReference>(pid, window));
}

const OffBusReference* offBus(const Element& element) noexcept {
  return dynamic_cast<const OffBusReference*>(element.reference());
}

// How far up from a field the secure check and the window search look.
constexpr int deepestAncestor = 24;

// A bus error as the agent's failure: a call that found no answer in time
// (or no application at all) could not complete; an object that is gone is
// an invalid element.
ElementReadFailure failureOf(GError* error) {
  const bool gone = namesAGoneObject(error);
  reportBusError("Reading an accessible object", error);
  if (error != nullptr) g_error_free(error);
  return gone ? ElementReadFailure::invalidElement : ElementReadFailure::cannotComplete;
}

struct OwnedString {
  gchar* text = nullptr;
  explicit OwnedString(gchar* owned) : text(owned) {}
  ~OwnedString() { g_free(text); }
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
};

ElementRead<AtspiAccessible*> accessibleOf(const Element& element) {
  auto* accessible = atspiAccessible(element);
  if (accessible == nullptr) return std::unexpected(ElementReadFailure::invalidElement);
  aimAt(element);
  return accessible;
}

// What the bus answered of accessibles in this turn of the main loop (see
// loopTurn): the checks before one write, the write and its read-back ask
// the same of the same field and its ancestors many times over within one
// turn, one bus call each time. Only an accessible's role, and whether it
// or a field it is part of hides its text, are kept, never its text or its
// selection, which a write changes within the turn. Each answer holds a
// reference to its accessible, so that no other object takes its address
// while it is kept. Outside a turn, and after a failure, the bus is asked.
template <typename T>
class TurnAnswers {
 public:
  ElementRead<T> answer(AtspiAccessible* accessible, ElementRead<T> (*ask)(AtspiAccessible*)) {
    const auto turn = loopTurn();
    if (!turn) return ask(accessible);
    if (turn_ != *turn) {
      answers_.clear();
      turn_ = *turn;
    }
    for (const auto& [asked, answer] : answers_)
      if (asked.object == accessible) return answer;
    auto asked = ask(accessible);
    if (asked)
      answers_.emplace_back(Owned<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(accessible))), *asked);
    return asked;
  }

 private:
  std::uint64_t turn_ = 0;
  std::vector<std::pair<Owned<AtspiAccessible>, T>> answers_;
};

ElementRead<AtspiRole> askedRole(AtspiAccessible* accessible) {
  GError* error = nullptr;
  const auto role = atspi_accessible_get_role(accessible, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  return role;
}

ElementRead<AtspiRole> roleOf(AtspiAccessible* accessible) {
  // Never destroyed: the library may be gone by the time statics are.
  static auto* const known = new TurnAnswers<AtspiRole>;
  return known->answer(accessible, askedRole);
}

// The states; a set that the application did not answer in time holds only
// "defunct" (the library's answer for an object it cannot reach).
ElementRead<Owned<AtspiStateSet>> statesOf(AtspiAccessible* accessible) {
  Owned<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  if (!states) return std::unexpected(ElementReadFailure::cannotComplete);
  if (atspi_state_set_contains(states.object, ATSPI_STATE_DEFUNCT))
    return std::unexpected(ElementReadFailure::invalidElement);
  return states;
}

// Whether the accessible, or a field it is part of, hides its text, asked
// of it and its ancestors one bus call at a time; a failure when its role
// or a parent's cannot be asked.
ElementRead<bool> askedWhetherHides(AtspiAccessible* accessible) {
  auto* at = static_cast<AtspiAccessible*>(g_object_ref(accessible));
  ElementRead<bool> hidden = false;
  for (int depth = 0; at != nullptr && depth < deepestAncestor; ++depth) {
    const auto role = roleOf(at);
    if (!role) {
      hidden = std::unexpected(role.error());
      break;
    }
    if (*role == ATSPI_ROLE_PASSWORD_TEXT) {
      hidden = true;
      break;
    }
    if (*role == ATSPI_ROLE_FRAME || *role == ATSPI_ROLE_WINDOW || *role == ATSPI_ROLE_DIALOG ||
        *role == ATSPI_ROLE_APPLICATION)
      break;
    GError* error = nullptr;
    auto* parent = atspi_accessible_get_parent(at, &error);
    g_object_unref(at);
    at = parent;
    if (error != nullptr) {
      hidden = std::unexpected(failureOf(error));
      break;
    }
  }
  if (at != nullptr) g_object_unref(at);
  return hidden;
}

// As askedWhetherHides, the bus asked once a turn for each accessible; a
// failure is asked again.
ElementRead<bool> hides(AtspiAccessible* accessible) {
  // Never destroyed: the library may be gone by the time statics are.
  static auto* const known = new TurnAnswers<bool>;
  return known->answer(accessible, askedWhetherHides);
}

// The application an accessible belongs to, known from the bus connection
// it was reached over, so that no message goes to an application that may
// have stopped answering: the library's own walk up the parents asks the
// application at every step, and takes the time-out of each when it does
// not answer. The root of an application is known once the desktop has
// listed it; the desktop (the registry, not the application) answers for
// that. A new reference, or null.
AtspiAccessible* applicationOf(AtspiAccessible* accessible) {
  AtspiApplication* application = accessible->parent.app;
  if (application == nullptr) return nullptr;
  if (application->root == nullptr) {
    Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
    const auto count = desktop ? childCountOf(desktop.object) : 0;
    for (gint i = 0; i < count && application->root == nullptr; ++i)
      if (auto* child = childAtIndex(desktop.object, i); child != nullptr) g_object_unref(child);
  }
  return application->root != nullptr ? static_cast<AtspiAccessible*>(g_object_ref(application->root)) : nullptr;
}

// Whether the element belongs to the application.
bool belongsTo(AtspiAccessible* accessible, const Element& application, BusPatience patience) {
  Owned<AtspiAccessible> owner(applicationOf(accessible));
  return owner && atspiElement(static_cast<AtspiAccessible*>(g_object_ref(owner.object)), patience) == application;
}

// A field's whole text as UTF-16 units, with what is needed to turn its
// character offsets into units. An editable region of a browser holds each
// block below it (a paragraph, the line a person started with Return) as
// an object of its own, shown in the region's text as one object
// replacement character: its units then hold the blocks' texts in their
// places, each block on a line of its own, as the region shows them;
// `unitsAt` gives the units before each of the region's own characters
// and `caret` the caret's place in the units, in a block or not.
struct FieldText {
  Owned<AtspiText> iface;
  std::u16string units;
  std::vector<std::int64_t> unitsAt;
  std::optional<std::int64_t> caret;
  explicit FieldText(AtspiText* text) : iface(text) {}
};

constexpr char16_t objectReplacement = u'\uFFFC';

// The object a replacement character of the text stands for, or null.
AtspiAccessible* embeddedAt(AtspiHypertext* hypertext, gint offset) {
  GError* error = nullptr;
  const gint index = atspi_hypertext_get_link_index(hypertext, offset, &error);
  if (error != nullptr || index < 0) {
    if (error != nullptr) g_error_free(error);
    return nullptr;
  }
  Owned<AtspiHyperlink> link(atspi_hypertext_get_link(hypertext, index, &error));
  if (error != nullptr || !link) {
    if (error != nullptr) g_error_free(error);
    return nullptr;
  }
  AtspiAccessible* object = atspi_hyperlink_get_object(link.object, 0, &error);
  if (error != nullptr) {
    g_error_free(error);
    if (object != nullptr) g_object_unref(object);
    return nullptr;
  }
  return object;
}

// Whether an embedded object flows within the line of the text around it
// (a link, an image) rather than making a block of its own.
bool flowsInLine(AtspiAccessible* object) {
  const auto role = roleOf(object);
  return role && (*role == ATSPI_ROLE_LINK || *role == ATSPI_ROLE_IMAGE || *role == ATSPI_ROLE_STATIC);
}

// Appends an object's text to `out`, its embedded objects' texts in their
// places (a block on a line of its own), and answers where the caret is in
// `out` when it is in the object or one of its blocks. `budget` bounds the
// objects asked, so that a long document does not hold the thread; an
// object past it stays one replacement character. `offsets`, when given,
// takes the units before each of the object's own characters.
std::optional<std::int64_t> appendFlattened(AtspiAccessible* object, std::u16string& out, int depth, int& budget,
                                            std::vector<std::int64_t>* offsets) {
  Owned<AtspiText> text(atspi_accessible_get_text_iface(object));
  if (!text) return std::nullopt;
  GError* error = nullptr;
  OwnedString whole(atspi_text_get_text(text.object, 0, -1, &error));
  if (error != nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  const std::u16string units = utf16Repairing(whole.text != nullptr ? std::string_view(whole.text) : "");
  gint ownCaret = atspi_text_get_caret_offset(text.object, &error);
  if (error != nullptr) {
    g_error_free(error);
    ownCaret = -1;
  }
  Owned<AtspiHypertext> hypertext(units.find(objectReplacement) != std::u16string::npos && depth < 4
                                      ? atspi_accessible_get_hypertext_iface(object)
                                      : nullptr);
  std::optional<std::int64_t> caretAt;
  bool afterBlock = false;
  gint character = 0;
  for (std::size_t unit = 0; unit < units.size(); ++character) {
    const bool pair = unit + 1 < units.size() && units[unit] >= 0xD800 && units[unit] < 0xDC00 &&
                      units[unit + 1] >= 0xDC00 && units[unit + 1] < 0xE000;
    const std::size_t width = pair ? 2 : 1;
    if (afterBlock && units[unit] != u'\n') out.push_back(u'\n');
    afterBlock = false;
    if (offsets != nullptr) offsets->push_back(static_cast<std::int64_t>(out.size()));
    if (character == ownCaret && !caretAt) caretAt = static_cast<std::int64_t>(out.size());
    Owned<AtspiAccessible> embedded(units[unit] == objectReplacement && hypertext && budget > 0
                                        ? embeddedAt(hypertext.object, character)
                                        : nullptr);
    if (embedded) {
      --budget;
      const bool block = !flowsInLine(embedded.object);
      if (block && !out.empty() && out.back() != u'\n') out.push_back(u'\n');
      const std::size_t before = out.size();
      const auto inner = appendFlattened(embedded.object, out, depth + 1, budget, nullptr);
      if (before == out.size() && !inner) {
        out.push_back(objectReplacement);
      } else if (inner && (ownCaret == character || ownCaret < 0)) {
        // The caret in the block, not before it.
        caretAt = inner;
      }
      afterBlock = block;
    } else {
      out.append(units, unit, width);
    }
    unit += width;
  }
  if (offsets != nullptr) offsets->push_back(static_cast<std::int64_t>(out.size()));
  if (character == ownCaret && !caretAt) caretAt = static_cast<std::int64_t>(out.size());
  return caretAt;
}

ElementRead<std::unique_ptr<FieldText>> fieldText(const Element& element) {
  if (offBus(element) != nullptr) return std::unexpected(ElementReadFailure::attributeUnsupported);
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  // A secure field's text is never asked for.
  const auto hidden = hides(*accessible);
  if (!hidden) return std::unexpected(hidden.error());
  if (*hidden) return std::unexpected(ElementReadFailure::attributeUnsupported);
  aimAt(element);
  auto field = std::make_unique<FieldText>(atspi_accessible_get_text_iface(*accessible));
  if (!field->iface) return std::unexpected(ElementReadFailure::attributeUnsupported);
  GError* error = nullptr;
  OwnedString whole(atspi_text_get_text(field->iface.object, 0, -1, &error));
  if (error != nullptr) return std::unexpected(failureOf(error));
  field->units = utf16Repairing(whole.text != nullptr ? std::string_view(whole.text) : std::string_view());
  if (field->units.find(objectReplacement) == std::u16string::npos) return field;
  // A region whose blocks are objects of their own.
  std::u16string flattened;
  int budget = 400;
  const auto caret = appendFlattened(*accessible, flattened, 0, budget, &field->unitsAt);
  if (field->unitsAt.empty()) return field;
  field->units = std::move(flattened);
  // The region's own caret is before the block the caret is in.
  field->caret = caret;
  return field;
}

// The selection (the caret where nothing is selected), in characters.
ElementRead<std::pair<gint, gint>> selectionOf(AtspiText* text) {
  GError* error = nullptr;
  const auto count = atspi_text_get_n_selections(text, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  if (count > 0) {
    AtspiRange* range = atspi_text_get_selection(text, 0, &error);
    if (error != nullptr) return std::unexpected(failureOf(error));
    const std::pair<gint, gint> answer{std::min(range->start_offset, range->end_offset),
                                       std::max(range->start_offset, range->end_offset)};
    g_free(range);
    return answer;
  }
  const auto caret = atspi_text_get_caret_offset(text, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  return std::pair<gint, gint>{caret, caret};
}

// One of the object's attributes, none when it has none of that name.
std::optional<std::string> attributeValue(AtspiAccessible* accessible, const char* name) {
  VelunorPlatform::Linux::GlibError error;
  GHashTable* attributes = atspi_accessible_get_attributes(accessible, error.out());
  if (attributes == nullptr) {
    reportBusError("Reading an accessible object's attributes", error.get());
    return std::nullopt;
  }
  std::optional<std::string> value;
  if (const auto* found = static_cast<const char*>(g_hash_table_lookup(attributes, name)); found != nullptr)
    value = found;
  g_hash_table_unref(attributes);
  return value;
}

// Forgets the element last reported focused once its application has left
// the bus: an application that ends reports no loss of focus.
void forgetGoneFocus(Element& focused) {
  if (!focused) return;
  auto* accessible = atspiAccessible(focused);
  const auto* application = accessible != nullptr ? accessible->parent.app : nullptr;
  auto* bus = atspi_get_a11y_bus();
  if (application != nullptr && application->bus_name != nullptr && bus != nullptr &&
      !dbus_bus_name_has_owner(bus, application->bus_name, nullptr))
    focused = {};
}

bool hasRole(AtspiAccessible* accessible, AtspiRole wanted) { return answeredRole(accessible) == wanted; }

bool isParagraph(AtspiAccessible* accessible) { return hasRole(accessible, ATSPI_ROLE_PARAGRAPH); }

// Whether the element says it has focus when asked now, not as the bus
// last reported it.
bool saysFocused(AtspiAccessible* accessible) {
  atspi_accessible_clear_cache(accessible);
  Owned<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.object, ATSPI_STATE_FOCUSED) &&
         !atspi_state_set_contains(states.object, ATSPI_STATE_DEFUNCT);
}

// Whether the element is an editable text, which holds a caret: what the
// person types into.
bool isEditableText(AtspiAccessible* accessible, AtspiStateSet* states) {
  if (states == nullptr || !atspi_state_set_contains(states, ATSPI_STATE_EDITABLE)) return false;
  Owned<AtspiText> text(atspi_accessible_get_text_iface(accessible));
  return static_cast<bool>(text);
}

bool isEditableText(AtspiAccessible* accessible) {
  Owned<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return isEditableText(accessible, states.object);
}

// Whether the element can hold no caret of its own: a container or a
// control (a filler, a panel, a window's root pane, a tab, a button, a
// status bar, a list's item). A program may mark such objects focused
// beside the text that has the keyboard (Kate marks a dozen at once,
// LibreOffice a panel before its paragraph, and its window's root pane as
// a click puts the caret into the document, of whose paragraph it then
// tells no focus).
bool holdsNoCaret(AtspiAccessible* accessible) {
  switch (answeredRole(accessible)) {
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_PAGE_TAB:
    case ATSPI_ROLE_PAGE_TAB_LIST:
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_STATUS_BAR:
    case ATSPI_ROLE_TOOL_BAR:
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_SCROLL_PANE:
    case ATSPI_ROLE_SPLIT_PANE:
    // A list's current item, which Qt marks focused whether or not its
    // list has the keyboard (Kate's list of documents).
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
    // And a list's or a table's header, which Kate may tell of last, beside
    // its editor that has the keyboard.
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_ROW_HEADER:
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
      return true;
    default:
      return false;
  }
}

// Whether the table is a spreadsheet document's sheet that takes what is
// typed, focused as a whole while its current cell is not being edited
// (LibreOffice's): editable, its cells descendants it manages itself, and
// no text of its own. The person's keys replace the current cell's
// content, and so does the paste every spreadsheet binds to Ctrl+V; a
// list or a table of another kind (a file manager's, where Ctrl+V pastes
// files) sits in no spreadsheet, and a sheet that does not say it is
// editable takes nothing.
ElementRead<bool> isTypedSheet(AtspiAccessible* table) {
  if (!hasRole(table, ATSPI_ROLE_TABLE)) return false;
  auto states = statesOf(table);
  if (!states) return std::unexpected(states.error());
  for (const auto state : {ATSPI_STATE_EDITABLE, ATSPI_STATE_FOCUSABLE, ATSPI_STATE_MANAGES_DESCENDANTS})
    if (!atspi_state_set_contains(states->object, state)) return false;
  if (Owned<AtspiText> text(atspi_accessible_get_text_iface(table)); text) return false;
  GError* error = nullptr;
  Owned<AtspiAccessible> parent(atspi_accessible_get_parent(table, &error));
  if (error != nullptr) return std::unexpected(failureOf(error));
  return parent && hasRole(parent.object, ATSPI_ROLE_DOCUMENT_SPREADSHEET);
}

// The descendant of an application that is focused, looked for among the
// showing elements (a focused one is showing) of its active window first;
// none when no element says it is focused. Where several say so, an
// editable text among them is the focus (the person types there), looked
// for inside the others too; else the first one found. `afresh` asks each element for
// its children rather than taking the library's copy of them: a program
// that has just started (GTK 4) comes on the bus with its windows, whose
// children it adds without telling, and told of its focus before it was
// on the bus, where no one heard it.
ElementRead<Element> focusedWithin(AtspiAccessible* application, bool afresh, BusPatience patience) {
  const auto fresh = [afresh](AtspiAccessible* at) {
    if (afresh) at->cached_properties &= ~static_cast<guint>(ATSPI_CACHE_CHILDREN);
  };
  fresh(application);
  // A window's tree is tens of elements; the bound keeps a huge one from
  // holding the thread.
  constexpr int mostElements = 2000;
  int asked = 0;
  std::vector<Owned<AtspiAccessible>> windows;
  std::vector<Owned<AtspiAccessible>> inactive;
  {
    GError* error = nullptr;
    const auto count = atspi_accessible_get_child_count(application, &error);
    if (error != nullptr) return std::unexpected(failureOf(error));
    for (gint i = 0; i < count; ++i) {
      Owned<AtspiAccessible> window(childAtIndex(application, i));
      if (!window) continue;
      Owned<AtspiStateSet> states(atspi_accessible_get_state_set(window.object));
      const bool active = states && atspi_state_set_contains(states.object, ATSPI_STATE_ACTIVE);
      (active ? windows : inactive).push_back(std::move(window));
    }
  }
  for (auto& window : inactive) windows.push_back(std::move(window));
  std::optional<Element> first;
  for (auto& window : windows) {
    std::vector<AtspiAccessible*> pending{static_cast<AtspiAccessible*>(g_object_ref(window.object))};
    std::optional<Element> found;
    while (!pending.empty()) {
      Owned<AtspiAccessible> at(pending.back());
      pending.pop_back();
      if (found || ++asked > mostElements) continue;
      Owned<AtspiStateSet> states(atspi_accessible_get_state_set(at.object));
      // GTK 4 says its window's descendants are showing only once it has
      // told of each: a visible one may hold the focus too.
      if (!states || atspi_state_set_contains(states.object, ATSPI_STATE_DEFUNCT) ||
          !(atspi_state_set_contains(states.object, ATSPI_STATE_SHOWING) ||
            (afresh && atspi_state_set_contains(states.object, ATSPI_STATE_VISIBLE))))
        continue;
      if (atspi_state_set_contains(states.object, ATSPI_STATE_FOCUSED)) {
        if (isEditableText(at.object, states.object)) {
          found = atspiElement(static_cast<AtspiAccessible*>(g_object_ref(at.object)), patience);
          continue;
        }
        // A focused object that holds no caret may hold the text that has
        // it, or have it beside; any other (a terminal's screen, a
        // document) is the focus.
        if (!holdsNoCaret(at.object)) {
          found = atspiElement(static_cast<AtspiAccessible*>(g_object_ref(at.object)), patience);
          continue;
        }
        if (!first) first = atspiElement(static_cast<AtspiAccessible*>(g_object_ref(at.object)), patience);
      }
      fresh(at.object);
      const auto count = childCountOf(at.object);
      for (gint i = count - 1; i >= 0; --i)
        if (auto* child = childAtIndex(at.object, i)) pending.push_back(child);
    }
    if (found) return *found;
  }
  if (first) return *first;
  return std::unexpected(ElementReadFailure::noValue);
}

}  // namespace

struct AtspiAccessibilityTree::State {
  AtspiEventListener* focusListener = nullptr;
  AtspiEventListener* caretListener = nullptr;
  // The element the desktop last reported focused, none once it lost focus.
  Element focused;
  // The element whose caret the desktop last reported moved.
  Element caretMoved;
  // It is a paragraph of a document, which a word processor may replace
  // (as the person types, or the caret goes into another paragraph)
  // without a word of focus: asked again whether it still has focus.
  // Unknown until the focused element is asked for: a focus event of
  // velunor's own windows reaches this process's main loop, which is the
  // one that would answer a question about them, so the event is never
  // the moment to ask (the call would wait out its whole time-out).
  std::optional<bool> focusedParagraph;
  ActiveWindow activeWindow;
  BusPatience patience;

  std::optional<VelunorPlatform::Linux::ProcessWindow> active() const {
    return activeWindow ? activeWindow() : std::nullopt;
  }

  // The element of the application whose caret last moved, where it still
  // shows and takes text.
  std::optional<Element> caretHolderIn(const Element& application) {
    forgetGoneFocus(caretMoved);
    if (!caretMoved) return std::nullopt;
    auto accessible = accessibleOf(caretMoved);
    if (!accessible) return std::nullopt;
    if (!belongsTo(*accessible, application, patience)) return std::nullopt;
    atspi_accessible_clear_cache(*accessible);
    Owned<AtspiStateSet> states(atspi_accessible_get_state_set(*accessible));
    if (!states || atspi_state_set_contains(states.object, ATSPI_STATE_DEFUNCT) ||
        !atspi_state_set_contains(states.object, ATSPI_STATE_SHOWING) || !isEditableText(*accessible, states.object))
      return std::nullopt;
    return caretMoved;
  }
};

AtspiAccessibilityTree::AtspiAccessibilityTree() : state_(std::make_unique<State>()) {}

std::shared_ptr<AtspiAccessibilityTree> AtspiAccessibilityTree::connect(ActiveWindow activeWindow,
                                                                        BusPatience patience) {
  // 0: connected now; 1: connected before. Anything else: no bus.
  if (!VelunorPlatform::Linux::joinAccessibilityBus()) return nullptr;
  std::shared_ptr<AtspiAccessibilityTree> tree(new AtspiAccessibilityTree());
  tree->state_->activeWindow = std::move(activeWindow);
  tree->state_->patience = patience;
  tree->state_->focusListener = atspi_event_listener_new(
      [](AtspiEvent* event, void* data) {
        auto& state = *static_cast<State*>(data);
        if (event->source != nullptr) {
          auto element = atspiElement(static_cast<AtspiAccessible*>(g_object_ref(event->source)), state.patience);
          if (event->detail1 != 0) {
            state.focused = std::move(element);
            state.focusedParagraph.reset();
          } else if (state.focused == element) {
            state.focused = {};
          }
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
      },
      tree->state_.get(), nullptr);
  VelunorPlatform::Linux::GlibError error;
  if (!atspi_event_listener_register(tree->state_->focusListener, "object:state-changed:focused", error.out())) {
    reportBusError("Listening to the accessibility bus's focus changes", error.get());
    return nullptr;
  }
  tree->state_->caretListener = atspi_event_listener_new(
      [](AtspiEvent* event, void* data) {
        auto& state = *static_cast<State*>(data);
        if (event->source != nullptr)
          state.caretMoved = atspiElement(static_cast<AtspiAccessible*>(g_object_ref(event->source)), state.patience);
        g_boxed_free(ATSPI_TYPE_EVENT, event);
      },
      tree->state_.get(), nullptr);
  // Without them the tree still tells of the focus.
  VelunorPlatform::Linux::GlibError caretError;
  if (!atspi_event_listener_register(tree->state_->caretListener, "object:text-caret-moved", caretError.out()))
    reportBusError("Listening to the accessibility bus's caret moves", caretError.get());
  return tree;
}

AtspiAccessibilityTree::~AtspiAccessibilityTree() {
  if (state_->caretListener != nullptr) {
    VelunorPlatform::Linux::GlibError error;
    if (!atspi_event_listener_deregister(state_->caretListener, "object:text-caret-moved", error.out()))
      reportBusError("No longer listening to the accessibility bus's caret moves", error.get());
    g_object_unref(state_->caretListener);
  }
  if (state_->focusListener == nullptr) return;
  VelunorPlatform::Linux::GlibError error;
  if (!atspi_event_listener_deregister(state_->focusListener, "object:state-changed:focused", error.out()))
    reportBusError("No longer listening to the accessibility bus's focus changes", error.get());
  g_object_unref(state_->focusListener);
}

ElementRead<Element> AtspiAccessibilityTree::focusedApplication() {
  forgetGoneFocus(state_->focused);
  if (!state_->focused) return std::unexpected(ElementReadFailure::noValue);
  auto accessible = accessibleOf(state_->focused);
  if (!accessible) return std::unexpected(accessible.error());
  auto* application = applicationOf(*accessible);
  if (application == nullptr) return std::unexpected(ElementReadFailure::noValue);
  auto element = atspiElement(application, state_->patience);
  // The report is of an application the user has left for a window that
  // reports nothing (a terminal's): no application of the bus has focus.
  if (const auto active = state_->active()) {
    GError* error = nullptr;
    const auto pid = atspi_accessible_get_process_id(application, &error);
    if (error != nullptr) return std::unexpected(failureOf(error));
    if (static_cast<std::int32_t>(pid) != active->pid) return std::unexpected(ElementReadFailure::noValue);
  }
  return element;
}

Element AtspiAccessibilityTree::application(std::int32_t pid) {
  Owned<AtspiAccessible> desktop(atspi_get_desktop(0));
  if (!desktop) return {};
  atspi_set_timeout(state_->patience.milliseconds(defaultMessagingTimeout), -1);
  // The library keeps the desktop's list of applications from the bus's
  // events; an application that has just started may not be on it yet, and
  // the registry itself is asked then. Only the desktop's own list is
  // dropped for that: the library's clearing of a cache walks everything it
  // keeps below the object, every application's tree, and recurses without
  // end where what it keeps of an application that has ended still names
  // an ancestor among its children. A process on no bus (a terminal) takes
  // that road every time it is frontmost.
  const auto kept = desktop.object->cached_properties;
  for (int round = 0; round < 2; ++round) {
    if (round == 1) desktop.object->cached_properties = kept & ~static_cast<guint>(ATSPI_CACHE_CHILDREN);
    const auto count = childCountOf(desktop.object);
    for (gint i = 0; i < count; ++i) {
      auto* child = childAtIndex(desktop.object, i);
      if (child == nullptr) continue;
      if (processIdOf(child) == static_cast<std::uint32_t>(pid)) {
        desktop.object->cached_properties = kept;
        return atspiElement(child, state_->patience);
      }
      g_object_unref(child);
    }
  }
  desktop.object->cached_properties = kept;
  if (const auto active = state_->active(); active && active->pid == pid) return offBusElement(pid, 0);
  return {};
}

ElementRead<Element> AtspiAccessibilityTree::focusedElement(const Element& application) {
  // Its window is all it shows; nothing in it is focused.
  if (offBus(application) != nullptr) return std::unexpected(ElementReadFailure::noValue);
  forgetGoneFocus(state_->focused);
  if (state_->focused) {
    auto accessible = accessibleOf(state_->focused);
    if (!accessible) return std::unexpected(accessible.error());
    if (belongsTo(*accessible, application, state_->patience)) {
      if (!state_->focusedParagraph) state_->focusedParagraph = isParagraph(*accessible);
      // An object that holds no caret told of focus beside the text that
      // has the keyboard: the text is the focus.
      if (holdsNoCaret(*accessible)) {
        auto root = accessibleOf(application);
        if (!root) return std::unexpected(root.error());
        auto found = focusedWithin(*root, false, state_->patience);
        if (found && *found && isEditableText(atspiAccessible(*found))) return *found;
        // A window's root pane, told of as the window takes the keyboard
        // (a click into a document's page, the window activated again)
        // where the program then tells of no focus inside it: the text
        // whose caret last moved there, while it shows and takes text.
        if (hasRole(*accessible, ATSPI_ROLE_ROOT_PANE))
          if (auto moved = state_->caretHolderIn(application)) return *moved;
        // A spreadsheet's sheet that says it is focused, its current cell
        // not being edited: a Calc just started may tell of focus on its
        // root pane alone, and never on the sheet that has the keys.
        if (found && *found && isTypedSheet(atspiAccessible(*found)).value_or(false)) return *found;
        return state_->focused;
      }
      if (!*state_->focusedParagraph || saysFocused(*accessible)) return state_->focused;
      // The paragraph that has the caret now, where the tree tells of one.
      auto root = accessibleOf(application);
      if (!root) return std::unexpected(root.error());
      auto found = focusedWithin(*root, false, state_->patience);
      if (found && *found) {
        state_->focused = *found;
        state_->focusedParagraph = isParagraph(atspiAccessible(*found));
        return *found;
      }
      return state_->focused;
    }
  }
  // The last report is of another application, or of nothing focused now:
  // the application's tree tells which of its elements is focused.
  auto root = accessibleOf(application);
  if (!root) return std::unexpected(root.error());
  auto found = focusedWithin(*root, false, state_->patience);
  if (!found && found.error() == ElementReadFailure::noValue) found = focusedWithin(*root, true, state_->patience);
  if (!found) return std::unexpected(found.error());
  if (!state_->focused && *found) {
    state_->focused = *found;
    state_->focusedParagraph = isParagraph(atspiAccessible(*found));
  }
  return *found;
}

ElementRead<Element> AtspiAccessibilityTree::focusedWindow(const Element& application) {
  if (const auto* process = offBus(application)) {
    const auto active = state_->active();
    if (!active || active->pid != process->pid()) return std::unexpected(ElementReadFailure::noValue);
    return offBusElement(active->pid, active->window);
  }
  auto focused = focusedElement(application);
  if (!focused) return std::unexpected(focused.error());
  aimAt(application);
  auto* at = static_cast<AtspiAccessible*>(g_object_ref(atspiAccessible(*focused)));
  for (int depth = 0; at != nullptr && depth < deepestAncestor; ++depth) {
    const auto role = roleOf(at);
    if (!role) {
      g_object_unref(at);
      return std::unexpected(role.error());
    }
    if (*role == ATSPI_ROLE_FRAME || *role == ATSPI_ROLE_WINDOW || *role == ATSPI_ROLE_DIALOG)
      return atspiElement(at, state_->patience);
    GError* error = nullptr;
    auto* parent = atspi_accessible_get_parent(at, &error);
    g_object_unref(at);
    if (error != nullptr) return std::unexpected(failureOf(error));
    at = parent;
  }
  if (at != nullptr) g_object_unref(at);
  return std::unexpected(ElementReadFailure::noValue);
}

ElementRead<std::int32_t> AtspiAccessibilityTree::pid(const Element& element) {
  if (const auto* process = offBus(element)) return process->pid();
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  GError* error = nullptr;
  const auto pid = atspi_accessible_get_process_id(*accessible, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  return static_cast<std::int32_t>(pid);
}

void AtspiAccessibilityTree::setTimeout(const Element& element, float seconds) {
  if (element.reference() != nullptr) element.reference()->setMessagingTimeout(seconds);
}

ElementRead<ElementRole> AtspiAccessibilityTree::role(const Element& element) {
  if (const auto* process = offBus(element)) return process->isApplication() ? ElementRole::other : ElementRole::window;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  const auto role = roleOf(*accessible);
  if (!role) return std::unexpected(role.error());
  switch (*role) {
    case ATSPI_ROLE_ENTRY: {
      // Browsers show a multi-line field (a textarea) as an entry of
      // several lines: its line breaks are the person's.
      auto states = statesOf(*accessible);
      if (!states) return std::unexpected(states.error());
      return atspi_state_set_contains(states->object, ATSPI_STATE_MULTI_LINE) ? ElementRole::textArea
                                                                              : ElementRole::textField;
    }
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_PARAGRAPH: {
      // A browser's editable region (contenteditable) is a section that
      // says it is editable: a text area where it has several lines.
      auto states = statesOf(*accessible);
      if (!states) return std::unexpected(states.error());
      if (!atspi_state_set_contains(states->object, ATSPI_STATE_EDITABLE)) return ElementRole::other;
      return atspi_state_set_contains(states->object, ATSPI_STATE_SINGLE_LINE) ? ElementRole::textField
                                                                               : ElementRole::textArea;
    }
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_SPIN_BUTTON:
      return ElementRole::textField;
    case ATSPI_ROLE_TEXT: {
      auto states = statesOf(*accessible);
      if (!states) return std::unexpected(states.error());
      return atspi_state_set_contains(states->object, ATSPI_STATE_SINGLE_LINE) ? ElementRole::textField
                                                                               : ElementRole::textArea;
    }
    case ATSPI_ROLE_COMBO_BOX:
      return ElementRole::comboBox;
    case ATSPI_ROLE_DOCUMENT_WEB:
      return ElementRole::webArea;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_GROUPING:
      return ElementRole::group;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
      return ElementRole::window;
    default:
      return ElementRole::other;
  }
}

ElementRead<ElementSubrole> AtspiAccessibilityTree::subrole(const Element& element) {
  if (offBus(element) != nullptr) return ElementSubrole::none;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  // A field that does not answer whether it hides its text fails as
  // unresponsive: it is not reported secure for want of an answer.
  const auto hidden = hides(*accessible);
  if (!hidden) return std::unexpected(hidden.error());
  if (*hidden) return ElementSubrole::secureTextField;
  aimAt(element);
  const auto role = roleOf(*accessible);
  if (!role) return std::unexpected(role.error());
  if (*role == ATSPI_ROLE_ENTRY) {
    if (attributeValue(*accessible, "input-type") == "search") return ElementSubrole::searchField;
  }
  return ElementSubrole::none;
}

ElementRead<bool> AtspiAccessibilityTree::isEnabled(const Element& element) {
  if (offBus(element) != nullptr) return true;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  auto states = statesOf(*accessible);
  if (!states) return std::unexpected(states.error());
  return atspi_state_set_contains(states->object, ATSPI_STATE_ENABLED) ||
         atspi_state_set_contains(states->object, ATSPI_STATE_SENSITIVE);
}

ElementRead<bool> AtspiAccessibilityTree::isTerminal(const Element& element) {
  if (offBus(element) != nullptr) return false;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  const auto role = roleOf(*accessible);
  if (!role) return std::unexpected(role.error());
  return *role == ATSPI_ROLE_TERMINAL;
}

ElementRead<bool> AtspiAccessibilityTree::isDrawnDocument(const Element& element) {
  if (offBus(element) != nullptr) return false;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  const auto role = roleOf(*accessible);
  if (!role) return std::unexpected(role.error());
  if (*role == ATSPI_ROLE_TABLE) return isTypedSheet(*accessible);
  // A drawing area or a canvas, or a bare container with nothing in it
  // that takes the keyboard: a widget of the program's own that draws its
  // document (Gnumeric's sheet shows as one).
  if (*role != ATSPI_ROLE_DRAWING_AREA && *role != ATSPI_ROLE_CANVAS && *role != ATSPI_ROLE_PANEL) return false;
  auto states = statesOf(*accessible);
  if (!states) return std::unexpected(states.error());
  if (!atspi_state_set_contains(states->object, ATSPI_STATE_FOCUSABLE)) return false;
  if (*role == ATSPI_ROLE_PANEL && childCountOf(*accessible) != 0) return false;
  // A canvas that shows its text on the bus is written as a text is.
  if (Owned<AtspiText> text(atspi_accessible_get_text_iface(*accessible)); text) return false;
  // GTK's: the toolkit's own paste binding is Ctrl+V.
  Owned<AtspiAccessible> owner(applicationOf(*accessible));
  if (!owner) return false;
  GError* error = nullptr;
  gchar* toolkit = atspi_accessible_get_toolkit_name(owner.object, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  const bool gtk = toolkit != nullptr && g_ascii_strcasecmp(toolkit, "gtk") == 0;
  g_free(toolkit);
  return gtk;
}

ElementRead<bool> AtspiAccessibilityTree::isSheet(const Element& element) {
  if (offBus(element) != nullptr) return false;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  return isTypedSheet(*accessible);
}

ElementRead<std::set<ElementAttribute>> AtspiAccessibilityTree::attributeNames(const Element& element) {
  if (offBus(element) != nullptr) return std::set<ElementAttribute>{};
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  std::set<ElementAttribute> names{ElementAttribute::enabled};
  // A secure field shows none of its text.
  const auto hidden = hides(*accessible);
  if (!hidden) return std::unexpected(hidden.error());
  if (*hidden) return names;
  aimAt(element);
  Owned<AtspiText> text(atspi_accessible_get_text_iface(*accessible));
  if (text)
    names.insert({ElementAttribute::value, ElementAttribute::selectedText, ElementAttribute::selectedTextRange,
                  ElementAttribute::selectedTextRanges});
  return names;
}

ElementRead<std::set<ElementParameterizedAttribute>> AtspiAccessibilityTree::parameterizedAttributeNames(
    const Element& element) {
  if (offBus(element) != nullptr) return std::set<ElementParameterizedAttribute>{};
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  const auto hidden = hides(*accessible);
  if (!hidden) return std::unexpected(hidden.error());
  if (*hidden) return std::set<ElementParameterizedAttribute>{};
  aimAt(element);
  Owned<AtspiText> text(atspi_accessible_get_text_iface(*accessible));
  if (!text) return std::set<ElementParameterizedAttribute>{};
  return std::set<ElementParameterizedAttribute>{ElementParameterizedAttribute::stringForRange};
}

// The value and the selected text are both written through the editable
// text, and only while the field says it is editable.
ElementRead<bool> AtspiAccessibilityTree::isSettable(ElementAttribute, const Element& element) {
  if (offBus(element) != nullptr) return false;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  const auto hidden = hides(*accessible);
  if (!hidden) return std::unexpected(hidden.error());
  if (*hidden) return false;
  aimAt(element);
  Owned<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(*accessible));
  if (!editable) return false;
  auto states = statesOf(*accessible);
  if (!states) return std::unexpected(states.error());
  return static_cast<bool>(atspi_state_set_contains(states->object, ATSPI_STATE_EDITABLE));
}

ElementRead<std::int64_t> AtspiAccessibilityTree::selectedRangeCount(const Element& element) {
  auto field = fieldText(element);
  if (!field) return std::unexpected(field.error());
  GError* error = nullptr;
  const auto count = atspi_text_get_n_selections((*field)->iface.object, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  // A caret is one empty range.
  return std::max<std::int64_t>(1, count);
}

ElementRead<SelectedRangeReading> AtspiAccessibilityTree::selectedRange(const Element& element) {
  auto range = selectedUTF16Range(element);
  if (!range) {
    if (range.error() == ElementReadFailure::other) return SelectedRangeReading::invalidRange;
    return std::unexpected(range.error());
  }
  return SelectedRangeReading::utf16Range;
}

ElementRead<UTF16Span> AtspiAccessibilityTree::selectedUTF16Range(const Element& element) {
  auto field = fieldText(element);
  if (!field) return std::unexpected(field.error());
  const auto selection = selectionOf((*field)->iface.object);
  if (!selection) return std::unexpected(selection.error());
  if (const auto& at = (*field)->unitsAt; !at.empty()) {
    const auto of = [&](gint offset) -> std::optional<std::int64_t> {
      if (offset < 0 || static_cast<std::size_t>(offset) >= at.size()) return std::nullopt;
      return at[static_cast<std::size_t>(offset)];
    };
    if (selection->first == selection->second && (*field)->caret) return UTF16Span{*(*field)->caret, *(*field)->caret};
    const auto start = of(selection->first);
    const auto end = of(selection->second);
    if (!start || !end) return std::unexpected(ElementReadFailure::other);
    return UTF16Span{*start, *end};
  }
  auto* accessible = atspiAccessible(element);
  const auto start = unitsOfBusOffset(accessible, (*field)->units, selection->first);
  const auto end = unitsOfBusOffset(accessible, (*field)->units, selection->second);
  if (!start || !end) return std::unexpected(ElementReadFailure::other);
  return UTF16Span{*start, *end};
}

ElementRead<std::int64_t> AtspiAccessibilityTree::characterCount(const Element& element) {
  auto field = fieldText(element);
  if (!field) return std::unexpected(field.error());
  return static_cast<std::int64_t>((*field)->units.size());
}

ElementRead<std::u16string> AtspiAccessibilityTree::text(const Element& element, UTF16Span range) {
  if (!ContextWindow::isReadable(range)) return std::unexpected(ElementReadFailure::other);
  auto field = fieldText(element);
  if (!field) return std::unexpected(field.error());
  return unitsOfRange((*field)->units, range);
}

ElementRead<bool> AtspiAccessibilityTree::hasIdentifier(std::string_view identifier, const Element& element) {
  if (offBus(element) != nullptr) return std::unexpected(ElementReadFailure::noValue);
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  GError* error = nullptr;
  OwnedString id(atspi_accessible_get_accessible_id(*accessible, &error));
  if (error != nullptr) return std::unexpected(failureOf(error));
  if (id.text == nullptr || *id.text == '\0') return std::unexpected(ElementReadFailure::noValue);
  return identifier == id.text;
}

bool AtspiAccessibilityTree::same(const Element& a, const Element& b) { return a == b; }

namespace {

// Watches one process: focus moving inside it, the field's text changing
// or the field going, and the process's window losing activation.
class AtspiFocusObservation final : public FocusObservation {
 public:
  AtspiFocusObservation(Element element, std::int32_t pid, FocusSignalHandler handler)
      : element_(std::move(element)), pid_(pid), handler_(std::move(handler)) {}
  ~AtspiFocusObservation() override { stop(); }

  bool start() {
    events_ =
        VelunorPlatform::Linux::AccessibilityEvents::listen(kinds, [this](const AtspiEvent& event) { deliver(event); });
    return events_ != nullptr;
  }

  void stop() override { events_.reset(); }

 private:
  static constexpr const char* kinds[] = {"object:state-changed:focused", "object:state-changed:defunct",
                                          "object:text-changed", "window:deactivate"};

  void deliver(const AtspiEvent& event) {
    if (events_ == nullptr || event.source == nullptr || event.type == nullptr) return;
    const std::string_view type = event.type;
    const auto source = atspiElement(static_cast<AtspiAccessible*>(g_object_ref(event.source)), patienceOf(element_));
    std::optional<FocusSignal> signal;
    if (type.starts_with("object:state-changed:focused")) {
      if (event.detail1 != 0 && source != element_) signal = FocusSignal::focusedElementChanged;
    } else if (type.starts_with("object:state-changed:defunct")) {
      if (event.detail1 != 0 && source == element_) signal = FocusSignal::elementDestroyed;
    } else if (type.starts_with("object:text-changed")) {
      if (source == element_) signal = FocusSignal::valueChanged;
    } else if (type.starts_with("window:deactivate")) {
      signal = FocusSignal::applicationDeactivated;
    }
    if (!signal) return;
    aimAt(source);
    if (processIdOf(event.source) != static_cast<std::uint32_t>(pid_)) return;
    // The handler may stop this observation.
    const auto handler = handler_;
    handler(*signal);
  }

  Element element_;
  std::int32_t pid_;
  FocusSignalHandler handler_;
  std::unique_ptr<VelunorPlatform::Linux::AccessibilityEvents> events_;
};

}  // namespace

ElementRead<std::shared_ptr<FocusObservation>> AtspiAccessibilityTree::observe(const Element&, const Element& element,
                                                                               std::int32_t pid,
                                                                               FocusSignalHandler handler) {
  // Such a process tells nothing of its focus: the workspace's activations
  // are all there is to watch.
  if (offBus(element) != nullptr) return std::unexpected(ElementReadFailure::notImplemented);
  if (atspiAccessible(element) == nullptr) return std::unexpected(ElementReadFailure::invalidElement);
  auto observation = std::make_shared<AtspiFocusObservation>(element, pid, std::move(handler));
  if (!observation->start()) return std::unexpected(ElementReadFailure::cannotComplete);
  return std::shared_ptr<FocusObservation>(std::move(observation));
}

ElementRead<std::string> AtspiAccessibilityTree::applicationName(const Element& application) {
  if (offBus(application) != nullptr) return std::unexpected(ElementReadFailure::noValue);
  auto accessible = accessibleOf(application);
  if (!accessible) return std::unexpected(accessible.error());
  GError* error = nullptr;
  OwnedString name(atspi_accessible_get_name(*accessible, &error));
  if (error != nullptr) return std::unexpected(failureOf(error));
  return std::string(name.text != nullptr ? name.text : "");
}

ElementRead<std::string> AtspiAccessibilityTree::applicationId(const Element& element) {
  if (const auto* process = offBus(element)) {
    const auto id = VelunorPlatform::Linux::applicationIdentifier(process->pid(), std::nullopt);
    if (auto bundle = id ? VelunorPlatform::Linux::bundleIdentifierOf(*id) : std::nullopt) return *bundle;
    return std::unexpected(ElementReadFailure::noValue);
  }
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  GError* error = nullptr;
  Owned<AtspiAccessible> application(applicationOf(*accessible));
  if (!application) return std::unexpected(ElementReadFailure::noValue);
  // The toolkit's own id of the program (its desktop file's), where it
  // gives one.
  std::optional<std::string> toolkitId;
  for (const char* key : {"desktop-file-id", "app-id", "id"}) {
    if (auto id = attributeValue(application.object, key); id && !id->empty()) {
      toolkitId = std::move(id);
      break;
    }
  }
  const auto pid = atspi_accessible_get_process_id(application.object, &error);
  if (error != nullptr) return std::unexpected(failureOf(error));
  // Named as the workspace names the process, so both agree.
  const auto id = VelunorPlatform::Linux::applicationIdentifier(static_cast<std::int32_t>(pid), toolkitId);
  if (auto bundle = id ? VelunorPlatform::Linux::bundleIdentifierOf(*id) : std::nullopt) return *bundle;
  return std::unexpected(ElementReadFailure::noValue);
}

ElementRead<bool> AtspiAccessibilityTree::isSecure(const Element& element) {
  if (offBus(element) != nullptr) return false;
  auto accessible = accessibleOf(element);
  if (!accessible) return std::unexpected(accessible.error());
  return hides(*accessible);
}

}  // namespace VelunorAgent::Linux

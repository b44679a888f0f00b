#include "VelunorAgent/Linux/common/Execution/atspi_paste_menu.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"
#include "common/Accessibility/answered_role.hpp"
#include "common/Accessibility/owned_object.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorAgent/Targets/paste_only_targets.hpp"

namespace VelunorAgent::Linux {

namespace {

// How far up a field's window is looked for, and how many objects of its
// menus are asked at most, so that a deep or wide tree does not hold the
// thread.
constexpr int kAncestors = 64;
constexpr int kMenuObjects = 2000;
// How many children of the focused widget are asked whether they are a page.
constexpr int kHeldChildren = 8;

using HeldObject = Owned<AtspiAccessible>;

bool madeWithQt(AtspiAccessible* accessible) {
  auto* application = accessible->parent.app;
  AtspiAccessible* asked = application != nullptr && application->root != nullptr ? application->root : accessible;
  GError* error = nullptr;
  gchar* toolkit = atspi_accessible_get_toolkit_name(asked, &error);
  reportBusError("Reading an application's toolkit", error);
  if (error != nullptr) g_error_free(error);
  const bool qt = toolkit != nullptr && g_strcmp0(toolkit, "Qt") == 0;
  g_free(toolkit);
  return qt;
}

// Whether the focused widget holds a web engine's page among its children:
// a Qt web view whose page is kept off the bus (Qt WebEngine's as shipped)
// is focused itself, and shows the page as an empty web document below it.
bool holdsPage(AtspiAccessible* field) {
  const int children = std::min(childCountOf(field), kHeldChildren);
  for (int index = 0; index < children; ++index) {
    HeldObject child(childAtIndex(field, index));
    if (child.object != nullptr && answeredRole(child.object) == ATSPI_ROLE_DOCUMENT_WEB) return true;
  }
  return false;
}

// The window holding the field, where the field lies in a web engine's
// page or holds one; none elsewhere.
HeldObject pageWindowOf(AtspiAccessible* field) {
  bool inPage = holdsPage(field);
  HeldObject at(static_cast<AtspiAccessible*>(g_object_ref(field)));
  for (int step = 0; step < kAncestors && at.object != nullptr; ++step) {
    const AtspiRole role = answeredRole(at.object);
    if (role == ATSPI_ROLE_DOCUMENT_WEB) inPage = true;
    if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG)
      return inPage ? std::move(at) : HeldObject();
    GError* error = nullptr;
    HeldObject parent(atspi_accessible_get_parent(at.object, &error));
    reportBusError("Reading an accessible object's parent", error);
    if (error != nullptr) {
      g_error_free(error);
      return HeldObject();
    }
    at = std::move(parent);
  }
  return HeldObject();
}

// The keystroke as Qt's bridge names an action's key binding.
bool boundTo(AtspiAction* action, gint index, const char* keystroke) {
  GError* error = nullptr;
  gchar* binding = atspi_action_get_key_binding(action, index, &error);
  if (error != nullptr) g_error_free(error);
  const bool bound = binding != nullptr && g_ascii_strcasecmp(binding, keystroke) == 0;
  g_free(binding);
  return bound;
}

// The items of the window's menu bars bound to the keystroke, the walk
// through its menus and their submenus bounded.
std::vector<HeldObject> itemsBoundTo(AtspiAccessible* window, const char* keystroke) {
  std::vector<HeldObject> found;
  std::vector<HeldObject> pending;
  int asked = 0;
  const int children = childCountOf(window);
  for (int index = 0; index < children; ++index) {
    HeldObject child(childAtIndex(window, index));
    if (child.object != nullptr && answeredRole(child.object) == ATSPI_ROLE_MENU_BAR)
      pending.push_back(std::move(child));
  }
  while (!pending.empty() && asked < kMenuObjects) {
    HeldObject at = std::move(pending.back());
    pending.pop_back();
    ++asked;
    if (answeredRole(at.object) == ATSPI_ROLE_MENU_ITEM) {
      if (AtspiAction* action = atspi_accessible_get_action_iface(at.object)) {
        GError* error = nullptr;
        const gint actions = atspi_action_get_n_actions(action, &error);
        if (error != nullptr) g_error_free(error);
        bool bound = false;
        for (gint index = 0; index < actions && !bound; ++index) bound = boundTo(action, index, keystroke);
        g_object_unref(action);
        if (bound) {
          found.push_back(std::move(at));
          continue;
        }
      }
    }
    const int count = childCountOf(at.object);
    for (int index = 0; index < count; ++index) {
      HeldObject child(childAtIndex(at.object, index));
      if (child.object == nullptr) continue;
      const AtspiRole role = answeredRole(child.object);
      if (role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU)
        pending.push_back(std::move(child));
    }
  }
  return found;
}

}  // namespace

AtspiPasteMenu::Lookup AtspiPasteMenu::find(const ClearedTarget& in) {
  const auto element = elementOf(in);
  AtspiAccessible* field = element ? atspiAccessible(*element) : nullptr;
  if (field == nullptr) return {Lookup::none{}};
  // Only Ctrl+V has a name of Qt's to look for.
  if (PasteOnlyTargets::pasteKeystroke(in.target.facts.bundleId, in.target.identity.terminal) !=
      PasteKeystroke::controlV)
    return {Lookup::none{}};
  aimAt(*element);
  if (!madeWithQt(field)) return {Lookup::none{}};
  const HeldObject window = pageWindowOf(field);
  if (window.object == nullptr) return {Lookup::none{}};
  auto items = itemsBoundTo(window.object, "Ctrl+V");
  if (items.empty()) return {Lookup::none{}};
  if (items.size() > 1) return {Lookup::several{}};
  auto item = atspiElement(std::exchange(items.front().object, nullptr), patienceOf(*element));
  if (enabled(item) == true) return {Lookup::found{std::move(item)}};
  return {Lookup::disabledCandidate{std::move(item)}};
}

std::optional<bool> AtspiPasteMenu::enabled(const Element& item) {
  AtspiAccessible* accessible = atspiAccessible(item);
  if (accessible == nullptr) return std::nullopt;
  aimAt(item);
  AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
  if (states == nullptr) return std::nullopt;
  const bool on =
      atspi_state_set_contains(states, ATSPI_STATE_ENABLED) || atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE);
  g_object_unref(states);
  return on;
}

std::expected<void, ElementWriteFailure> AtspiPasteMenu::press(Element item, const VerifiedAnchor&, MutationPermit) {
  AtspiAccessible* accessible = atspiAccessible(item);
  if (accessible == nullptr) return std::unexpected(ElementWriteFailure::notImplemented);
  aimAt(item);
  AtspiAction* action = atspi_accessible_get_action_iface(accessible);
  if (action == nullptr) return std::unexpected(ElementWriteFailure::notImplemented);
  GError* error = nullptr;
  const bool done = atspi_action_do_action(action, 0, &error) != FALSE;
  reportBusError("Pressing a menu's paste item", error);
  const bool failed = error != nullptr;
  if (failed) g_error_free(error);
  g_object_unref(action);
  if (!done || failed) return std::unexpected(ElementWriteFailure::cannotComplete);
  return {};
}

}  // namespace VelunorAgent::Linux

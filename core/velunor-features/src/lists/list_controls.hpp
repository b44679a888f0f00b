#pragma once

// The controls a listing pane's model builds the same way in every pane.

#include <string>
#include <utility>
#include <vector>

#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/service/service_status.hpp"

namespace velunor::features::lists {

inline generated::ControlRole primary() { return {generated::ControlRole::primary{}}; }
inline generated::ControlRole secondary() { return {generated::ControlRole::secondary{}}; }
inline generated::ControlRole quiet() { return {generated::ControlRole::quiet{}}; }

template <class Control, class Intent>
Control control(std::string id, std::string title, generated::ControlRole role, Intent intent, bool enabled,
                bool busy = false) {
  return Control{std::move(id), std::move(title), std::move(role), std::move(intent), enabled, busy};
}

// The control the list's status offers, at most one; its id is
// `pane`.<intent>. The account page is offered only where it is configured.
template <class Control>
std::vector<Control> status_controls(const std::string& pane, service::ServiceStatus status, bool account_page) {
  using Intent = decltype(Control::intent);
  using service::ServiceStatus;
  auto offer = [&](const char* name, const char* title, Intent intent) {
    return std::vector<Control>{control<Control>(pane + "." + name, title, secondary(), std::move(intent), true)};
  };
  switch (status.value()) {
    case ServiceStatus::unreachable:
    case ServiceStatus::failed:
    case ServiceStatus::deviceKeyLocked:
      return offer("tryAgain", "Try again", {typename Intent::tryAgain{}});
    case ServiceStatus::signInRequired:
      return offer("signIn", "Sign in", {typename Intent::signIn{}});
    case ServiceStatus::accountDeletionPending:
      if (!account_page) return {};
      return offer("manageAccount", "Manage account", {typename Intent::manageAccount{}});
    default:
      return {};
  }
}

// The control that opens the editor on a new item; its id is `pane`.add.
template <class Control>
Control add_control(const std::string& pane, const char* title, bool enabled) {
  using Intent = decltype(Control::intent);
  return control<Control>(pane + ".add", title, primary(), Intent{typename Intent::add{}}, enabled);
}

// An item's edit and delete controls, in that order; their ids are
// `pane`.`edit`.<id> and `pane`.delete.<id>.
template <class Control>
std::vector<Control> row_controls(const std::string& pane, const char* edit, const char* edit_title,
                                  const std::string& id, bool enabled) {
  using Intent = decltype(Control::intent);
  return {control<Control>(pane + "." + edit + "." + id, edit_title, secondary(), Intent{typename Intent::edit{id}},
                           enabled),
          control<Control>(pane + ".delete." + id, "Delete", quiet(), Intent{typename Intent::delete_{id}}, enabled)};
}

// The editor's controls by its phase: while saving, the save under way and
// a cancel that waits; once the item is gone, a close; after an unknown
// outcome, a check again and a cancel; else a save that `savable` enables
// and a cancel. Their ids are `prefix` and the control's name; `save_first`
// puts the save or the check before the cancel. `enabled` is false while
// the pane holds the editor's controls for something else.
template <class Control, class Phase>
std::vector<Control> editor_controls(const std::string& prefix, bool save_first, const Phase& phase,
                                     const std::string& save_title, bool enabled, bool savable) {
  using Intent = decltype(Control::intent);
  auto cancel = [&](bool on) {
    return control<Control>(prefix + "cancel", "Cancel", secondary(), Intent{typename Intent::cancel{}}, on);
  };
  auto with_cancel = [&](Control action, bool on) {
    if (save_first) return std::vector<Control>{std::move(action), cancel(on)};
    return std::vector<Control>{cancel(on), std::move(action)};
  };
  if (phase.template is<typename Phase::Saving>()) {
    return with_cancel(
        control<Control>(prefix + "save", save_title, primary(), Intent{typename Intent::save{}}, false, true), false);
  }
  if (phase.template is<typename Phase::Removed>()) {
    return {control<Control>(prefix + "close", "Close", primary(), Intent{typename Intent::close{}}, true)};
  }
  if (phase.template is<typename Phase::Unresolved>()) {
    return with_cancel(
        control<Control>(prefix + "checkAgain", "Try again", primary(), Intent{typename Intent::checkAgain{}}, enabled),
        enabled);
  }
  return with_cancel(
      control<Control>(prefix + "save", save_title, primary(), Intent{typename Intent::save{}}, enabled && savable),
      enabled);
}

// The controls of a deletion's question by its step: ask, wait, or offer to
// try again; their ids are `pane`.confirm.delete and so on.
template <class Control, class Kind>
std::vector<Control> deletion_controls(const std::string& pane, Kind kind) {
  using Intent = decltype(Control::intent);
  switch (kind) {
    case Kind::Asking:
      return {control<Control>(pane + ".confirm.delete", "Delete", primary(), Intent{typename Intent::confirmDelete{}},
                               true),
              control<Control>(pane + ".confirm.keep", "Cancel", quiet(), Intent{typename Intent::keep{}}, true)};
    case Kind::Deleting:
      return {control<Control>(pane + ".confirm.delete", "Delete", primary(), Intent{typename Intent::confirmDelete{}},
                               false, true)};
    case Kind::Failed:
      return {control<Control>(pane + ".deleteAgain", "Try again", secondary(), Intent{typename Intent::deleteAgain{}},
                               true)};
  }
  return {};
}

}  // namespace velunor::features::lists

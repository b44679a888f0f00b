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

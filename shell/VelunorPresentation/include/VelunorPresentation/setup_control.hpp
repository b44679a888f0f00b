#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "VelunorCore/generated/screen_shared.hpp"
#include "VelunorPresentation/setup_intent.hpp"

namespace VelunorPresentation {

// How prominent a control is; `choice` and `option` carry whether they are
// the chosen one.
struct SetupControlRole {
  struct choice {
    bool selected = false;
    friend bool operator==(const choice&, const choice&) = default;
  };
  struct option {
    bool selected = false;
    friend bool operator==(const option&, const option&) = default;
  };
  struct primary {
    friend bool operator==(const primary&, const primary&) = default;
  };
  struct secondary {
    friend bool operator==(const secondary&, const secondary&) = default;
  };
  struct quiet {
    friend bool operator==(const quiet&, const quiet&) = default;
  };
  std::variant<choice, option, primary, secondary, quiet> value;
  friend bool operator==(const SetupControlRole&, const SetupControlRole&) = default;

  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }
};

// The core's role, case for case; the core has no option rows.
SetupControlRole setupRole(const VelunorCore::ControlRole& role);

// A button the core made: its id is also its identity in lists and its
// accessibility identifier.
template <SetupIntent Intent>
struct SetupControl {
  std::string id;
  std::string title;
  SetupControlRole role;
  Intent intent;
  bool isEnabled = true;
  bool isBusy = false;
  friend bool operator==(const SetupControl&, const SetupControl&) = default;
};

// A switch the core made, with the intents that turn it on and off.
template <SetupIntent Intent>
struct SetupToggle {
  std::string id;
  std::string label;
  std::string hint;
  bool isOn = false;
  bool isEnabled = true;
  bool isBusy = false;
  Intent turnOn;
  Intent turnOff;
  friend bool operator==(const SetupToggle&, const SetupToggle&) = default;
};

// Any control record of a core screen.
template <typename Record>
concept CoreControlRecord = requires(const Record& record) {
  { record.id } -> std::convertible_to<std::string>;
  { record.title } -> std::convertible_to<std::string>;
  { record.role } -> std::convertible_to<VelunorCore::ControlRole>;
  { record.enabled } -> std::convertible_to<bool>;
  { record.busy } -> std::convertible_to<bool>;
  requires SetupIntent<std::remove_cvref_t<decltype(record.intent)>>;
};

// Any toggle record of a core screen; its hint may be optional.
template <typename Record>
concept CoreToggleRecord = requires(const Record& record) {
  { record.id } -> std::convertible_to<std::string>;
  { record.label } -> std::convertible_to<std::string>;
  { record.on } -> std::convertible_to<bool>;
  { record.enabled } -> std::convertible_to<bool>;
  { record.busy } -> std::convertible_to<bool>;
  requires SetupIntent<std::remove_cvref_t<decltype(record.turnOn)>>;
  requires std::same_as<decltype(record.turnOn), decltype(record.turnOff)>;
};

template <CoreControlRecord Record>
auto setupControl(const Record& record) {
  using Intent = std::remove_cvref_t<decltype(record.intent)>;
  return SetupControl<Intent>{record.id,     record.title,   setupRole(record.role),
                              record.intent, record.enabled, record.busy};
}

template <CoreToggleRecord Record>
auto setupToggle(const Record& record) {
  using Intent = std::remove_cvref_t<decltype(record.turnOn)>;
  std::string hint;
  if constexpr (requires { record.hint.value_or(std::string{}); }) {
    hint = record.hint.value_or(std::string{});
  } else {
    hint = record.hint;
  }
  return SetupToggle<Intent>{record.id,      record.label, std::move(hint), record.on,
                             record.enabled, record.busy,  record.turnOn,   record.turnOff};
}

}  // namespace VelunorPresentation

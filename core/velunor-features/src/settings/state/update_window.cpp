#include "velunor/features/settings/state/update_window.hpp"

#include <utility>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::settings::state {

namespace {

namespace copy = protocol::copy;
using generated::UpdaterFailure;
using generated::UpdateWindowControl;
using generated::UpdateWindowIntent;
using S = generated::UpdaterState;

constexpr std::string_view kProduct = "Velunor";
constexpr std::string_view kNotVerified = "The update couldn't be verified, so nothing was installed.";
constexpr std::string_view kTryLater = "Couldn't check for updates. Try again later.";

generated::ControlRole window_primary() { return {generated::ControlRole::primary{}}; }
generated::ControlRole window_quiet() { return {generated::ControlRole::quiet{}}; }

// The version text of the four states that carry one.
const std::string* offered_version(const S& state) {
  if (const auto* s = std::get_if<S::available>(&state.value)) return &s->version.short_;
  if (const auto* s = std::get_if<S::downloading>(&state.value)) return &s->version.short_;
  if (const auto* s = std::get_if<S::ready>(&state.value)) return &s->version.short_;
  if (const auto* s = std::get_if<S::installing>(&state.value)) return &s->version.short_;
  return nullptr;
}

std::optional<UpdaterFailure> failure(const std::optional<S>& state) {
  if (!state) return std::nullopt;
  if (const auto* f = std::get_if<S::failed>(&state->value)) return f->failure;
  return std::nullopt;
}

UpdateWindowControl window_control(std::string id, std::string title, generated::ControlRole role,
                                   UpdateWindowIntent intent, bool enabled = true, bool busy = false) {
  return {std::move(id), std::move(title), std::move(role), intent, enabled, busy};
}

}  // namespace

std::optional<std::string> update_hint(const S& state, std::string_view version,
                                       std::optional<std::string_view> since_check) {
  struct Hint {
    std::string_view version;
    std::optional<std::string_view> since_check;
    std::optional<std::string> operator()(const S::off&) const { return std::nullopt; }
    std::optional<std::string> operator()(const S::idle&) const {
      if (since_check) return copy::settings_up_to_date_checked_line(kProduct, version, *since_check);
      return copy::settings_up_to_date_unchecked(kProduct, version);
    }
    std::optional<std::string> operator()(const S::checking&) const { return "Checking for updates…"; }
    std::optional<std::string> operator()(const S::available& s) const {
      return copy::settings_available(kProduct, s.version.short_);
    }
    std::optional<std::string> operator()(const S::downloading& s) const {
      return copy::settings_downloading_line(kProduct, s.version.short_);
    }
    std::optional<std::string> operator()(const S::ready& s) const {
      return copy::settings_ready_line(kProduct, s.version.short_);
    }
    std::optional<std::string> operator()(const S::installing& s) const {
      return copy::settings_installing_line(kProduct, s.version.short_);
    }
    std::optional<std::string> operator()(const S::failed& s) const {
      switch (s.failure) {
        case UpdaterFailure::archiveRejected:
        case UpdaterFailure::downgradeRefused:
        case UpdaterFailure::notAuthorized:
          return std::string(kNotVerified);
        case UpdaterFailure::runningFromDiskImage:
          return "Drag the app to Applications and open it from there to get updates.";
        case UpdaterFailure::offline:
        case UpdaterFailure::feedRejected:
        case UpdaterFailure::other:
          break;
      }
      return "Couldn't check for updates. Trying again later.";
    }
  };
  return std::visit(Hint{version, since_check}, state.value);
}

std::string manual_sentence(const std::optional<S>& state, std::string_view version) {
  if (!state || std::holds_alternative<S::off>(state->value)) return "Updates aren’t available in this build.";
  if (std::holds_alternative<S::idle>(state->value)) return copy::updates_current(kProduct, version);
  if (const auto* s = std::get_if<S::available>(&state->value))
    return copy::updates_available(kProduct, s->version.short_);
  if (const auto failed = failure(state)) {
    switch (*failed) {
      case UpdaterFailure::offline:
        return "Couldn't check for updates. Check your connection and try again.";
      case UpdaterFailure::feedRejected:
        return "Couldn't verify the update information. Try again later.";
      case UpdaterFailure::other:
        return std::string(kTryLater);
      case UpdaterFailure::archiveRejected:
      case UpdaterFailure::downgradeRefused:
      case UpdaterFailure::notAuthorized:
      case UpdaterFailure::runningFromDiskImage:
        break;
    }
  }
  return update_hint(*state, version, std::nullopt).value_or(std::string(kTryLater));
}

generated::UpdateWindowState window_state(const model::UpdateWindowFacts& facts, bool needs_move,
                                          std::optional<std::string> announcement, std::string_view version) {
  generated::UpdateWindowState window;
  window.state = facts.state;
  window.manual = facts.manual;
  window.visible = facts.open;
  window.announcement = std::move(announcement);
  const auto failed = failure(facts.state);
  const bool from_disk_image = failed == UpdaterFailure::runningFromDiskImage;
  const std::string* offered = facts.state ? offered_version(*facts.state) : nullptr;
  const bool available = facts.state && std::holds_alternative<S::available>(facts.state->value);

  if (facts.manual) {
    window.heading = "Software Update";
    window.sentences.push_back(manual_sentence(facts.state, version));
    if (available) window.sentences.emplace_back("The update takes a few seconds and keeps your settings.");
    window.controls.push_back(window_control("update.close", "Close", window_quiet(), UpdateWindowIntent::notNow));
    if (available) {
      window.controls.push_back(
          window_control("update.install", "Update to " + *offered, window_primary(), UpdateWindowIntent::update));
    } else if (failed == UpdaterFailure::offline || failed == UpdaterFailure::feedRejected ||
               failed == UpdaterFailure::other) {
      window.controls.push_back(
          window_control("update.retry", "Try Again", window_primary(), UpdateWindowIntent::retry));
    } else if (from_disk_image && needs_move) {
      window.controls.push_back(window_control("update.move", "Move to Applications", window_primary(),
                                               UpdateWindowIntent::moveToApplications));
    }
    return window;
  }

  window.heading = "Update Velunor to carry on";
  window.sentences.push_back("This version (" + std::string(version) + ") can no longer talk to Velunor's servers.");
  if (facts.state && std::holds_alternative<S::checking>(facts.state->value)) {
    window.sentences.emplace_back("Looking for the update…");
  } else if (offered != nullptr) {
    window.sentences.emplace_back("The update takes a few seconds and keeps your settings.");
  } else if (from_disk_image) {
    window.sentences.push_back(update_hint(*facts.state, version, std::nullopt).value_or(std::string()));
  } else {
    window.sentences.emplace_back("Install the latest build of Velunor, then open it again.");
  }
  window.controls.push_back(window_control("update.notNow", "Not now", window_quiet(), UpdateWindowIntent::notNow));
  if (offered != nullptr) {
    window.controls.push_back(window_control("update.install", "Update to " + *offered, window_primary(),
                                             UpdateWindowIntent::update, available, !available));
  } else if (needs_move && from_disk_image) {
    window.controls.push_back(window_control("update.move", "Move to Applications", window_primary(),
                                             UpdateWindowIntent::moveToApplications));
  } else {
    window.controls.push_back(
        window_control("update.quit", "Quit Velunor", window_primary(), UpdateWindowIntent::quit));
  }
  return window;
}

generated::UpdateWindowState update_window_without_core(std::string_view version) {
  return window_state(model::UpdateWindowFacts{std::nullopt, false, true}, false, std::nullopt, version);
}

}  // namespace velunor::features::settings::state

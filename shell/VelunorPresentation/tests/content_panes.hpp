#pragma once

// The home and account screens held by the test, for the states a core
// cannot be made to show on demand, and those states' parts as the core
// words them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/home_and_account.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "held_screen.hpp"

namespace VelunorPresentation::Testing {

using namespace VelunorCore;

// A store over a held screen: each published state is told under the next
// revision, as a core screen would tell it.
template <typename State, typename Intent>
struct HeldStore {
  using Held = VelunorScreenSupport::Testing::HeldScreen<State, Intent>;
  using Store = VelunorScreenSupport::ScreenStore<State, Intent>;

  HeldStore(VelunorPlatform::MainQueue& queue, State first)
      : screen(std::make_shared<Held>(std::move(first))),
        store(Store::make(
            queue, [screen = screen] { return screen->state(); },
            [screen = screen](const Intent& intent) { screen->send(intent); },
            [screen = screen](const std::shared_ptr<ScreenObserver>& relay) { screen->observe(relay); })) {}

  void publish(State state) {
    screen->hold(std::move(state), ++revision);
    screen->tell(revision);
  }
  std::vector<Intent> sent() const { return screen->sent(); }

  std::shared_ptr<Held> screen;
  std::shared_ptr<Store> store;
  std::uint64_t revision = 0;
};

inline HomeControl homeControl(std::string id, std::string title, HomeIntent intent,
                               ControlRole role = ControlRole{ControlRole::secondary{}}) {
  return HomeControl{std::move(id), std::move(title), std::move(role), intent, true, false};
}
inline HomeControl homeTryAgain() { return homeControl("home.tryAgain", "Try again", HomeIntent::tryAgain); }
inline HomeControl signIn() {
  return homeControl("home.signIn", "Sign in", HomeIntent::signIn, ControlRole{ControlRole::primary{}});
}

inline HomeFigure figure(std::string value, std::optional<std::string> unit, std::string label, std::string spoken) {
  return HomeFigure{std::move(value), std::move(unit), std::move(label), std::move(spoken)};
}
// This month's three figures as the core counts them.
inline std::vector<HomeFigure> monthFigures() {
  return {figure("1,200", std::nullopt, "words this month", "1,200 words this month"),
          figure("9", "min", "dictating this month", "9 min dictating this month"),
          figure("133", std::nullopt, "words a minute", "133 words a minute")};
}

inline HomeState homeState(HomeBody body) {
  HomeState state{};
  state.heading = "Home";
  state.date = "Tuesday 14 May";
  state.body = std::move(body);
  return state;
}
inline HomeState readingHome() { return homeState({HomeBody::reading{"Reading this month's numbers"}}); }
inline HomeState figuresHome(std::vector<HomeFigure> figures = monthFigures()) {
  return homeState({HomeBody::figures{std::move(figures)}});
}

inline AccountControl accountControl(std::string id, std::string title, AccountIntent intent,
                                     ControlRole role = ControlRole{ControlRole::secondary{}}) {
  return AccountControl{std::move(id), std::move(title), std::move(role), intent, true, false};
}
inline AccountControl reportControl() {
  return accountControl("account.reportProblem", "Report a problem…", AccountIntent::reportProblem);
}
inline AccountWebsiteRow websiteRow() {
  return AccountWebsiteRow{"Your account", "Your Macs and account deletion are on the Velunor website.",
                           accountControl("account.manageAccount", "Manage account", AccountIntent::manageAccount)};
}
inline AccountBody accountBody(std::string usage = "1,200 words this month", bool row = true) {
  return AccountBody{AccountBody::account{{std::move(usage)}, row ? std::optional(websiteRow()) : std::nullopt}};
}
inline std::vector<AccountFact> facts(std::size_t count) {
  const std::vector<AccountFact> all{{"account.diagnostics.version", "Velunor", "1.2.3 (42), protocol 1"},
                                     {"account.diagnostics.service", "Velunor's service", "Protocol 2, needs 1.2.0"},
                                     {"account.diagnostics.connection", "Connection", "Connected"},
                                     {"account.diagnostics.microphone", "Microphone", "Allowed"}};
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

// An account read, signed in, with nothing to retry.
inline AccountState accountState(AccountBody body = accountBody()) {
  AccountState state{};
  state.heading = "Account";
  state.subtitle = "ada@example.com";
  state.signOut = accountControl("account.signOut", "Sign out", AccountIntent::signOut);
  state.body = std::move(body);
  state.diagnosticsTitle = "Diagnostics";
  state.diagnostics = facts(2);
  state.report = reportControl();
  return state;
}

// A pane first shown speaking `first`, then told: the same text in another
// state, `other`, none, and `other` again; with what each should speak.
struct AnnouncementStep {
  const char* name;
  std::optional<std::string> announcement;
  std::vector<std::string> spoken;
};
inline std::vector<AnnouncementStep> announcementSteps(const std::string& first, const std::string& other) {
  return {{"the same text in another state", first, {}},
          {"another text", other, {other}},
          {"none", std::nullopt, {}},
          {"a text again", other, {other}}};
}

}  // namespace VelunorPresentation::Testing

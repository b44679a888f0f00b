#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorPresentation/account_views.hpp"
#include "VelunorPresentation/home_views.hpp"
#include "content_panes.hpp"
#include "kit_intent.hpp"
#include "page_fixture.hpp"

namespace VelunorPresentation::content_page_test {
namespace {

using namespace Testing;

// The home and account panes' pages in the main window's 820 by 500
// detail column, each written where the browser run of the view layer
// loads it and checked here by a strict parse.
class PageContent : public ::testing::Test, protected PageFixture {
 protected:
  void home(const std::string& state, HomeState shown, const std::vector<std::string>& texts) {
    home_ = std::make_unique<HeldStore<HomeState, HomeIntent>>(queue_, std::move(shown));
    writeChecked(
        "main-home", state,
        [this] {
          return HomePane{home_->store, queue_, nullptr}.body().frame(820, 500);
        },
        {820, 500}, texts);
  }
  void account(const std::string& state, AccountState shown, const std::vector<std::string>& texts) {
    account_ = std::make_unique<HeldStore<AccountState, AccountIntent>>(queue_, std::move(shown));
    writeChecked(
        "main-account", state,
        [this] {
          return AccountPane{account_->store, queue_, nullptr}.body().frame(820, 500);
        },
        {820, 500}, texts);
  }

  std::unique_ptr<HeldStore<HomeState, HomeIntent>> home_;
  std::unique_ptr<HeldStore<AccountState, AccountIntent>> account_;
};

HomeState connected(HomeState state) {
  state.chip = HomeChip{HomeChipTone::connected, "Connected"};
  return state;
}

TEST_F(PageContent, HomeReading) { home("reading", readingHome(), {"Home", "Tuesday 14 May"}); }

TEST_F(PageContent, HomeMessageWithSignIn) {
  auto state = homeState({HomeBody::message{"Sign in again to keep dictating"}});
  state.controls = {signIn()};
  home("message-sign-in", state, {"Sign in again to keep dictating", "Sign in"});
}

TEST_F(PageContent, HomeFirstWeekKeyed) {
  auto state = connected(homeState({HomeBody::firstWeek{
      "Nothing dictated yet",
      {HomeFirstWeekLine::keyed{{plain("Hold "), key("fn"), plain(" and speak. Let go to write.")}}}}}));
  home("first-week-keyed", state,
       {"Nothing dictated yet", " and speak.\nLet go to write.", "Hold fn and speak. Let go to write."});
}

TEST_F(PageContent, HomeFirstWeekNotSetUp) {
  auto state = homeState(
      {HomeBody::firstWeek{"Nothing dictated yet", {HomeFirstWeekLine::notSetUp{"Velunor isn't set up yet"}}}});
  state.controls = {homeControl("home.finishSetup", "Finish setting up Velunor", HomeIntent::finishSetup)};
  home("first-week-not-set-up", state,
       {"Nothing dictated yet", "Velunor isn't set up yet", "Finish setting up Velunor"});
}

TEST_F(PageContent, HomeThreeFiguresAsOf) {
  auto state = connected(figuresHome());
  state.asOf = "As of 14 May, 09:30";
  home("figures", state, {"1,200", "min", "words a minute", "As of 14 May, 09:30"});
}

TEST_F(PageContent, HomeNoticeWithTwoControlsRefreshing) {
  auto state = figuresHome();
  state.chip = HomeChip{HomeChipTone::offline, "Offline"};
  state.asOf = "As of 14 May, 09:30";
  state.notice = "Velunor's service didn't answer";
  state.controls = {homeTryAgain(), homeControl("home.manageAccount", "Manage account", HomeIntent::manageAccount)};
  state.refreshing = "Reading this month's numbers";
  home("notice-refreshing", state, {"Offline", "Velunor's service didn't answer", "Try again", "Manage account"});
}

TEST_F(PageContent, AccountReading) {
  auto state = accountState({AccountBody::reading{"Reading your account"}});
  state.subtitle.reset();
  account("reading", state, {"Account", "Diagnostics", "Report a problem…"});
}

TEST_F(PageContent, AccountMessageWithControls) {
  auto state = accountState({AccountBody::message{"Update Velunor to carry on"}});
  state.controls = {
      accountControl("account.update", "How to update", AccountIntent::update, ControlRole{ControlRole::primary{}}),
      accountControl("account.tryAgain", "Try again", AccountIntent::tryAgain)};
  account("message", state, {"Update Velunor to carry on", "How to update", "Try again"});
}

TEST_F(PageContent, AccountUsageRetryWebsiteReadinessFourFacts) {
  auto state = accountState(accountBody("Usage isn't available right now."));
  state.usageRetry = accountControl("account.usage.tryAgain", "Try again", AccountIntent::tryAgain);
  state.readinessUnavailable = "Account readiness isn't available right now.";
  state.readinessRetry = accountControl("account.readiness.tryAgain", "Try again", AccountIntent::tryAgain);
  state.diagnostics = facts(4);
  account("account", state,
          {"ada@example.com", "Sign out", "Usage isn't available right now.", "Your account", "Manage account",
           "Account readiness isn't available right now.", "Microphone", "Allowed", "Report a problem…"});
}

}  // namespace
}  // namespace VelunorPresentation::content_page_test

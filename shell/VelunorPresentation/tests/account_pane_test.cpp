#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPresentation/account_views.hpp"
#include "content_panes.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::account_pane_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;

const AccountControl retry = accountControl("account.tryAgain", "Try again", AccountIntent::tryAgain);
const AccountControl usageRetry = accountControl("account.usage.tryAgain", "Try again", AccountIntent::tryAgain);
const AccountControl readinessRetry =
    accountControl("account.readiness.tryAgain", "Try again", AccountIntent::tryAgain);
constexpr const char* kReadiness = "account.readiness.unavailable";

bool contains(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

class AccountPaneView : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(AccountState state) {
    held_ = std::make_unique<HeldStore<AccountState, AccountIntent>>(queue_, std::move(state));
    return open([this] { return AccountPane{held_->store, queue_, &announcer_}.body(); });
  }
  void publish(AccountState state) {
    held_->publish(std::move(state));
    probe_->settle();
  }
  std::vector<AccountIntent> sent() const { return held_->sent(); }

  const Views::Element& header() const { return window_->root().children.at(0); }
  // The column inside the scroll view, in order of its parts.
  const Views::Element& column() const { return window_->root().children.at(2).children.at(0); }
  std::vector<std::string> ids() const { return identifiers(window_->root()); }
  std::optional<Views::AccessibilityNode> node(const std::string& identifier) const {
    return accessibilityNode(window_->root(), identifier);
  }

  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::unique_ptr<HeldStore<AccountState, AccountIntent>> held_;
};

TEST_F(AccountPaneView, TheHeaderEndsInASmallSignOutButtonOnlyWhenOffered) {
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered ? "offered" : "not offered");
    auto state = accountState();
    if (!offered) state.signOut.reset();
    auto& probe = show(state);
    EXPECT_EQ(header().children.back().node.kind, offered ? NodeKind::button : NodeKind::spacer);
    EXPECT_EQ(identifiers(header()),
              offered ? std::vector<std::string>{"account.signOut"} : std::vector<std::string>{});
    if (offered) {
      EXPECT_EQ(probe.find("account.signOut").environment.controlSize, Views::ControlSize::small);
    }
  }
}

TEST_F(AccountPaneView, OnlyAnAccountBodyShowsTheUsageTheRefreshAndTheWebsiteRowAndOnlyAMessageItsControls) {
  struct Case {
    const char* name;
    AccountBody body;
    std::vector<std::string> only;
  };
  const std::vector<Case> cases{
      {"reading", {AccountBody::reading{"Reading your account"}}, {}},
      {"message", {AccountBody::message{"Velunor's service didn't answer"}}, {"account.tryAgain"}},
      {"account", accountBody(), {"account.usage", "account.website.row", "account.manageAccount"}},
  };
  const std::vector<std::string> bodyOnly{"account.usage", "account.website.row", "account.manageAccount",
                                          "account.tryAgain"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = accountState(c.body);
    state.controls = {retry};
    state.refreshing = "Reading your account";
    state.readinessUnavailable = "Account readiness isn't available right now.";
    show(state);
    const auto shown = ids();
    for (const auto& id : bodyOnly) EXPECT_EQ(contains(shown, id), contains(c.only, id)) << id;
    // The parts every body keeps.
    for (const char* id :
         {kReadiness, "account.diagnostics.version", "account.diagnostics.service", "account.reportProblem"}) {
      EXPECT_TRUE(contains(shown, id)) << id;
    }
    EXPECT_TRUE(findAll(column(), [](const Views::Element& e) { return runsText(e) == "Diagnostics"; }).size() == 1);
    const auto spinners = findAll(column(), [](const Views::Element& e) { return e.node.kind == NodeKind::spinner; });
    const bool reading = std::holds_alternative<AccountBody::reading>(c.body.value);
    const bool account = std::holds_alternative<AccountBody::account>(c.body.value);
    EXPECT_EQ(spinners.size(), reading || account ? 1U : 0U) << "the reading spinner, or the refresh beside an account";
  }
}

TEST_F(AccountPaneView, TheAccountsPartsComeInOrderWithNoGapForAMissingOne) {
  struct Case {
    const char* name;
    bool refreshing;
    bool row;
    std::vector<NodeKind> parts;
  };
  // Usage box, refresh, website rows, then the diagnostics title, rows and
  // report button that every body has.
  const std::vector<Case> cases{
      {"all",
       true,
       true,
       {NodeKind::vstack, NodeKind::spinner, NodeKind::vstack, NodeKind::text, NodeKind::vstack, NodeKind::button}},
      {"no refresh",
       false,
       true,
       {NodeKind::vstack, NodeKind::vstack, NodeKind::text, NodeKind::vstack, NodeKind::button}},
      {"no website row",
       true,
       false,
       {NodeKind::vstack, NodeKind::spinner, NodeKind::text, NodeKind::vstack, NodeKind::button}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = accountState(accountBody("1,200 words this month", c.row));
    if (c.refreshing) state.refreshing = "Reading your account";
    show(state);
    std::vector<NodeKind> parts;
    for (const auto& part : column().children) parts.push_back(part.node.kind);
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(column().children.front().node.modifiers.padding, (Views::EdgeInsets{14, 14, 14, 14}));
    if (c.refreshing) {
      EXPECT_EQ(column().children.at(1).node.modifiers.padding, (Views::EdgeInsets{10, 0, 0, 0}));
      EXPECT_EQ(tree(column().children.at(1)).front().label, "Reading your account");
    }
    EXPECT_EQ(identifiers(column()).front(), "account.usage");
  }
}

TEST_F(AccountPaneView, TheUsageBoxHoldsItsRetryOnlyWhenOffered) {
  for (const bool offered : {false, true}) {
    SCOPED_TRACE(offered ? "with a retry" : "without");
    auto state = accountState(accountBody("Usage isn't available right now.", false));
    if (offered) state.usageRetry = usageRetry;
    auto& probe = show(state);
    const auto& box = column().children.at(0);
    EXPECT_EQ(box.children.size(), offered ? 2U : 1U);
    EXPECT_EQ(runsText(box.children.at(0)), "Usage isn't available right now.");
    EXPECT_TRUE(box.children.at(0).node.modifiers.monospacedDigits);
    EXPECT_EQ(identifiers(box), offered ? (std::vector<std::string>{"account.usage", "account.usage.tryAgain"})
                                        : std::vector<std::string>{"account.usage"});
    if (offered) {
      EXPECT_EQ(probe.find("account.usage.tryAgain").environment.controlSize, Views::ControlSize::small);
    }
  }
}

TEST_F(AccountPaneView, TheReadinessRowShowsItsRetryOnlyWhenGivenAndNothingWithoutItsMessage) {
  struct Case {
    const char* name;
    bool message;
    bool retry;
    std::vector<std::string> row;
  };
  const std::vector<Case> cases{
      {"message and retry", true, true, {"Account readiness isn't available right now.", "Try again"}},
      {"message alone", true, false, {"Account readiness isn't available right now."}},
      {"a retry without its message", false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = accountState();
    if (c.message) state.readinessUnavailable = "Account readiness isn't available right now.";
    if (c.retry) state.readinessRetry = readinessRetry;
    show(state);
    const auto row = node(kReadiness);
    EXPECT_EQ(row.has_value(), c.message);
    EXPECT_EQ(contains(ids(), "account.readiness.tryAgain"), c.message && c.retry);
    if (!row) continue;
    // One container whose message and button stay separate elements.
    std::vector<std::string> labels;
    for (const auto& child : row->children) labels.push_back(child.label);
    EXPECT_EQ(labels, c.row);
  }
}

TEST_F(AccountPaneView, FactsAreOneStaticElementEachWithADividerBeforeEachButTheFirst) {
  for (const std::size_t count : {0U, 1U, 3U}) {
    SCOPED_TRACE(count);
    auto state = accountState();
    state.diagnostics = facts(count);
    show(state);
    const auto& rows = column().children.at(column().children.size() - 2);
    ASSERT_EQ(rows.children.size(), count) << "the title is followed by the group, empty or not";
    std::size_t dividers = 0;
    for (std::size_t at = 0; at < count; ++at) {
      const auto& entry = rows.children[at];
      const bool divided = entry.children.size() == 2;
      dividers += divided ? 1 : 0;
      EXPECT_EQ(divided, at > 0) << at;
      const auto& fact = state.diagnostics[at];
      const auto read = node(fact.id);
      ASSERT_TRUE(read) << fact.id;
      EXPECT_EQ(read->label, fact.label + ", " + fact.value);
      EXPECT_TRUE(read->children.empty());
      EXPECT_EQ(read->traits, std::vector<Views::AccessibilityTrait>{Views::AccessibilityTrait::staticText});
      const auto values = findAll(entry, [&](const Views::Element& e) { return runsText(e) == fact.value; });
      ASSERT_EQ(values.size(), 1U);
      EXPECT_TRUE(values.front()->node.modifiers.textSelection) << "the value can be copied";
    }
    EXPECT_EQ(dividers, count > 0 ? count - 1 : 0);
  }
}

TEST_F(AccountPaneView, TheWebsiteRowReadsItsLabelAndHintAsOneElementBesideItsButton) {
  auto& probe = show(accountState());
  const auto row = node("account.website.row");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->label, "Your account, Your Macs and account deletion are on the Velunor website.");
  EXPECT_TRUE(row->children.empty());
  EXPECT_EQ(probe.find("account.manageAccount").environment.controlSize, Views::ControlSize::small);
}

TEST_F(AccountPaneView, OnlyAChangeToAnotherPresentAnnouncementIsSpoken) {
  auto first = accountState({AccountBody::message{"Velunor's service didn't answer"}});
  first.announcement = "Velunor's service didn't answer";
  show(first);
  EXPECT_TRUE(announcer_.announcements().empty()) << "the text first shown is not spoken";
  const auto steps = announcementSteps("Velunor's service didn't answer", "Velunor couldn't read your account");
  int round = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    announcer_.clear();
    auto state = first;
    state.announcement = step.announcement;
    state.subtitle = "round " + std::to_string(++round);
    publish(state);
    EXPECT_EQ(announcer_.announcements(), step.spoken);
  }
}

TEST_F(AccountPaneView, EachButtonSendsItsRecordsIntentAndDrawingSendsNothing) {
  auto account = accountState();
  account.usageRetry = usageRetry;
  account.readinessUnavailable = "Account readiness isn't available right now.";
  account.readinessRetry = readinessRetry;
  auto message = accountState({AccountBody::message{"Sign in again to keep dictating"}});
  message.signOut.reset();
  message.controls = {accountControl("account.signIn", "Sign in", AccountIntent::signIn),
                      accountControl("account.update", "How to update", AccountIntent::update)};
  struct Case {
    const char* name;
    AccountState state;
    std::vector<std::pair<std::string, AccountIntent>> presses;
  };
  const std::vector<Case> cases{
      {"an account",
       account,
       {{"account.signOut", AccountIntent::signOut},
        {"account.usage.tryAgain", AccountIntent::tryAgain},
        {"account.manageAccount", AccountIntent::manageAccount},
        {"account.readiness.tryAgain", AccountIntent::tryAgain},
        {"account.reportProblem", AccountIntent::reportProblem}}},
      {"a message", message, {{"account.signIn", AccountIntent::signIn}, {"account.update", AccountIntent::update}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& probe = show(c.state);
    auto again = c.state;
    again.heading = "Your account";
    publish(again);
    EXPECT_TRUE(sent().empty()) << "drawn twice, nothing sent";
    std::vector<AccountIntent> expected;
    for (const auto& [id, intent] : c.presses) {
      EXPECT_TRUE(probe.press(id)) << id;
      expected.push_back(intent);
      EXPECT_EQ(sent(), expected) << id;
    }
  }
}

TEST_F(AccountPaneView, TheBodyIsDrawnOnTheMainThreadOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto held = std::make_shared<HeldStore<AccountState, AccountIntent>>(queue_, accountState());
  EXPECT_DEATH(std::thread([&] {
                 (void)AccountPane{held->store, queue_, nullptr}.body();
               }).join(),
               "off the main thread");
}

}  // namespace
}  // namespace VelunorPresentation::account_pane_test

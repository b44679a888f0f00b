// The account state's snapshot lines: the heading line's subtitle and
// sign-out control, what each body form writes, and texts copied unchanged.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velunor/features/testing/account/account_lines.hpp"

namespace velunor::features::generated::account_lines_test {

AccountControl control(std::string id, std::string title, bool enabled = true, bool busy = false) {
  return {std::move(id), std::move(title), {ControlRole::secondary{}}, AccountIntent::tryAgain, enabled, busy};
}

// A state reading the account, with no subtitle, sign-out control or facts.
AccountState reading() {
  return {"Account",    std::nullopt,
          std::nullopt, {AccountBody::reading{"Reading your account"}},
          std::nullopt, control("account.readiness.retry", "Check again"),
          "Not ready",  {},
          std::nullopt, "Diagnostics",
          {},           control("account.report", "Report a problem"),
          "announced"};
}

TEST(AccountLines, WritesTheHeadingBodyAndDiagnostics) {
  struct Row {
    const char* name;
    AccountState state;
    std::vector<std::string> lines;
  };
  auto changed = [](auto change) {
    AccountState state = reading();
    change(state);
    return state;
  };
  const std::vector<std::string> tail{"group Diagnostics", "[x] Report a problem (account.report)"};
  auto with_tail = [&](std::vector<std::string> lines) {
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  const std::vector<Row> rows{
      {"reading without facts: four lines", reading(), with_tail({"# Account", "spinner \"Reading your account\""})},
      {"a present empty subtitle", changed([](AccountState& s) { s.subtitle = ""; }),
       with_tail({"# Account \u2014 ", "spinner \"Reading your account\""})},
      {"a busy disabled sign-out control", changed([](AccountState& s) {
         s.subtitle = "ada@example.com";
         s.sign_out = control("account.signOut", "Sign out", false, true);
       }),
       with_tail({"# Account \u2014 ada@example.com | [ ] Sign out (account.signOut) spinner",
                  "spinner \"Reading your account\""})},
      {"a message without controls", changed([](AccountState& s) { s.body = {AccountBody::message{"Signed out."}}; }),
       with_tail({"# Account", "notice Signed out."})},
      {"a message with its controls", changed([](AccountState& s) {
         s.body = {AccountBody::message{"Signed out."}};
         s.controls = {control("account.signIn", "Sign in"), control("account.update", "Update", false)};
       }),
       with_tail({"# Account", "notice Signed out.", "[x] Sign in (account.signIn)", "[ ] Update (account.update)"})},
      {"the same controls under an account body are not written; its own parts are", changed([](AccountState& s) {
         s.body = {AccountBody::account{
             {"12 of 100 minutes"},
             AccountWebsiteRow{"Website", "Manage your plan", control("account.website", "Open")}}};
         s.controls = {control("account.signIn", "Sign in")};
         s.usage_retry = control("account.usage.retry", "Try again", true, true);
         s.refreshing = "Refreshing";
       }),
       with_tail({"# Account", "[x] Try again (account.usage.retry) spinner",
                  "row Website \u2014 Manage your plan (account.website.row) | [x] Open (account.website)",
                  "spinner \"Refreshing\""})},
      {"facts, with a line feed copied into one line",
       changed([](AccountState& s) {
         s.body = {AccountBody::account{{"usage"}, std::nullopt}};
         s.diagnostics = {{"account.fact.device", "Device\nid", "3f2c"}, {"account.fact.version", "Version", "1.4.0"}};
       }),
       {"# Account", "group Diagnostics", "fact Device\nid: 3f2c (account.fact.device)",
        "fact Version: 1.4.0 (account.fact.version)", "[x] Report a problem (account.report)"}},
  };
  for (const Row& row : rows) EXPECT_EQ(visible_lines(row.state), row.lines) << row.name;
}

}  // namespace velunor::features::generated::account_lines_test

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/async/watch.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/context/ordered.hpp"

namespace velunor::features::context {
namespace {

TEST(HoldKeys, StoredNamesMatchExactly) {
  struct Row {
    std::optional<std::string> stored;
    std::optional<HoldKey> key;
  };
  const Row rows[] = {
      {"fn", HoldKey::fn},          {"rightShift", HoldKey::rightShift},
      {"f5", HoldKey::f5},          {"f20", HoldKey::f20},
      {"F5", std::nullopt},   // case-sensitive
      {" f5", std::nullopt},  // untrimmed
      {"f21", std::nullopt},        {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    const std::string shown = row.stored.value_or("(absent)");
    if (row.stored) {
      EXPECT_EQ(from_raw(*row.stored), row.key) << shown;
    }
    EXPECT_EQ(LocalPreferences::from_stored(row.stored).hold_key(), row.key) << shown;
  }
  ASSERT_EQ(hold_keys().size(), 32u);
  for (const HoldKey key : hold_keys()) EXPECT_EQ(from_raw(stored_name(key)), key);
  const std::vector<HoldKey> list = {HoldKey::f12, HoldKey::fn, HoldKey::optionSpace};
  EXPECT_EQ(stored_names(list), (std::vector<std::string>{"f12", "fn", "optionSpace"}));
}

TEST(HoldKeys, DisplayNamesAndCaps) {
  struct Row {
    HoldKey key;
    std::string name;
    std::vector<std::string> caps;
  };
  const Row rows[] = {
      {HoldKey::fn, "fn", {"fn"}},
      {HoldKey::rightCommand, "right \u2318", {"right \u2318"}},
      {HoldKey::optionSpace, "\u2325 space", {"\u2325", "space"}},
      {HoldKey::controlSpace, "\u2303 space", {"\u2303", "space"}},
      {HoldKey::shiftSpace, "\u21e7 space", {"\u21e7", "space"}},
      {HoldKey::leftOption, "left \u2325", {"left \u2325"}},
      {HoldKey::rightControl, "right \u2303", {"right \u2303"}},
      {HoldKey::leftShift, "left \u21e7", {"left \u21e7"}},
      {HoldKey::f1, "F1", {"F1"}},
      {HoldKey::f12, "F12", {"F12"}},
      {HoldKey::f20, "F20", {"F20"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(name(row.key), row.name) << stored_name(row.key);
    EXPECT_EQ(caps(row.key), row.caps) << stored_name(row.key);
  }
}

TEST(HoldKeys, PreferencesKeepTheKeyInOneByte) {
  EXPECT_EQ(sizeof(LocalPreferences), 1u);
  EXPECT_EQ(LocalPreferences().hold_key(), std::nullopt);
  for (const HoldKey key : hold_keys()) EXPECT_EQ(LocalPreferences(key).hold_key(), key);
}

class AppContextTest : public ::testing::Test {
 protected:
  AppContext context_ = AppContext(protocol::generated::Platform::windows,
                                   links::Links::checked("https://example.com/account", std::nullopt, std::nullopt))
                            .with_build(BuildFacts{"1.4.0", "812", "14.5"});
};

TEST_F(AppContextTest, HoldsItsFactsFromTheStart) {
  EXPECT_EQ(context_.platform(), protocol::generated::Platform::windows);
  ASSERT_TRUE(context_.links().manage_account);
  EXPECT_EQ(context_.links().manage_account->text(), "https://example.com/account");
  EXPECT_EQ(context_.build(), (BuildFacts{"1.4.0", "812", "14.5"}));
  EXPECT_EQ(context_.facts(), ContextFacts{});
  EXPECT_EQ(std::move(context_).with_build(std::nullopt).build(), std::nullopt);
}

TEST_F(AppContextTest, EqualPreferencesWakeOnceAndEveryLocaleChangeWakes) {
  auto receiver = context_.subscribe();
  EXPECT_FALSE(context_.local_preferences_changed(LocalPreferences()));  // equal to the initial none
  EXPECT_EQ(receiver.has_changed(), false);
  EXPECT_TRUE(context_.local_preferences_changed(LocalPreferences(HoldKey::f5)));
  EXPECT_FALSE(context_.local_preferences_changed(LocalPreferences(HoldKey::f5)));
  EXPECT_EQ(receiver.has_changed(), true);
  EXPECT_EQ(receiver.borrow_and_update().local_preferences.hold_key(), HoldKey::f5);
  EXPECT_EQ(receiver.has_changed(), false);  // the repeat woke nobody
  for (std::uint64_t revision = 1; revision <= 2; ++revision) {
    context_.locale_changed();
    EXPECT_EQ(receiver.has_changed(), true);
    EXPECT_EQ(receiver.borrow_and_update().locale_revision, revision);
  }
}

TEST_F(AppContextTest, AReceiverMadeAfterAChangeDoesNotReportIt) {
  context_.locale_changed();
  auto receiver = context_.subscribe();
  EXPECT_EQ(receiver.has_changed(), false);
  EXPECT_EQ(receiver.borrow().locale_revision, 1u);
}

// A formatter that answers the order it was given.
class ScriptedFormatter final : public ports::Formatter {
 public:
  explicit ScriptedFormatter(std::vector<std::uint32_t> answer) : answer_(std::move(answer)) {}
  std::string debug_form() const override { return "ScriptedFormatter"; }
  std::string integer(std::int64_t value) override { return std::to_string(value); }
  std::string date(std::int64_t, ports::DateStyle) override { return {}; }
  std::int32_t year(std::int64_t) override { return 0; }
  std::string elapsed(std::uint64_t) override { return {}; }
  std::vector<std::uint32_t> order(const std::vector<std::string>&, ports::Collation) override { return answer_; }

 private:
  std::vector<std::uint32_t> answer_;
};

TEST(Ordered, AcceptsOnlyAPermutationOfTheTexts) {
  struct Row {
    std::vector<std::string> texts;
    std::vector<std::uint32_t> answer;
    std::vector<std::uint32_t> ordered;
  };
  const Row rows[] = {
      {{"b", "a"}, {1, 0}, {1, 0}},
      {{"b", "a"}, {0, 0}, {0, 1}},          // a repeated index
      {{"b", "a"}, {0, 2}, {0, 1}},          // out of range
      {{"b", "a"}, {2, 1, 0}, {0, 1}},       // too many
      {{"c", "b", "a"}, {2, 1}, {0, 1, 2}},  // too few
      {{}, {0}, {}},                         // no texts, whatever the answer
  };
  for (const Row& row : rows) {
    ScriptedFormatter formatter(row.answer);
    EXPECT_EQ(ordered(formatter, row.texts, ports::Collation::caseInsensitive), row.ordered)
        << ::testing::PrintToString(row.answer);
  }
}

}  // namespace
}  // namespace velunor::features::context

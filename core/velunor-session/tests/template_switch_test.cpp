#include "velunor/session/session/template_switch.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/library_samples.hpp"
#include "target_test_support.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/async/test_wall_clock.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/views/application_policy.hpp"
#include "velunor/session/session/connect.hpp"

namespace velunor::session {
namespace {
namespace template_switch_cases {

namespace generated = protocol::generated;
namespace samples = client::testing::library_samples;
using client::policy::ApplicationPolicyAccess;
using protocol::runtime::NativeText;

constexpr std::int64_t now_ms = 1'700'000'000'000;

template <class T>
T decoded(std::string_view json) {
  return T::decode(*protocol::json::scanner::parse(json), {}, protocol::runtime::Context{}).value();
}

const std::string letter = samples::id(1);

generated::TemplateLibrary library_with(std::string_view switches = "", std::string_view learned = "") {
  return decoded<generated::TemplateLibrary>(R"({"revision":4,"templates":[)" + samples::template_json(1, "Letter") +
                                             "," + samples::template_json(2, "Memo") + R"(],"learned":[)" +
                                             std::string(learned) + R"(],"switches":[)" + std::string(switches) + "]}");
}

std::string switch_json(std::string_view template_id, std::string_view application, int count, bool asked) {
  return R"({"templateId":")" + std::string(template_id) + R"(","application":")" + std::string(application) +
         R"(","count":)" + std::to_string(count) + R"(,"asked":)" + (asked ? "true" : "false") + "}";
}

std::string rule_json(std::string_view template_id, std::string_view application) {
  return R"({"templateId":")" + std::string(template_id) + R"(","application":")" + std::string(application) +
         R"(","learnedOn":"2023-11-14"})";
}

generated::TemplateOutcome outcome(std::string_view template_id, std::string_view how, std::string_view inserted) {
  return decoded<generated::TemplateOutcome>(
      R"({"templateId":")" + std::string(template_id) + R"(","name":"Letter","how":")" + std::string(how) +
      R"(","inserted":")" + std::string(inserted) +
      R"(","alternative":"  dear sam thanks\n","missingSections":["Greeting"],"signOff":"none"})");
}

TemplateHeld held_in(target::CapturedTarget captured, std::string_view how = "automatic") {
  return TemplateHeld::make(outcome(letter, how, "formatted"), "Dear Sam, thanks.",
                            target::ClearedTarget(std::move(captured)), async::Duration::from_seconds(5), 1);
}

// A policy that denies the operations in each application.
std::shared_ptr<ApplicationPolicyAccess> denying(const std::vector<std::pair<std::string, std::string>>& rules) {
  std::vector<generated::ApplicationDenial> denials;
  for (const auto& [bundle_id, operations] : rules) {
    denials.push_back(decoded<generated::ApplicationDenial>(R"({"application":{"platform":"macos","bundleId":")" +
                                                            bundle_id + R"("},"operations":)" + operations + "}"));
  }
  auto access = ApplicationPolicyAccess::make(std::make_shared<async::TestWallClock>(now_ms));
  access->publish(
      protocol::views::ApplicationRestrictionView::make(
          std::string(64, 'd'), 0, false, now_ms, protocol::views::application_policy::normalized(denials).value()),
      access->epoch());
  return access;
}

target::CapturedTarget routed(target::InsertionRoute route) {
  auto captured = testing::desktop_target("com.example.notes");
  captured.facts.insertion = route;
  return captured;
}

TEST(TemplateSwitch, RespacedKeepsTheWrittenTextsOuterWhiteSpace) {
  struct Case {
    std::string heard, written, expected;
  };
  const std::vector<Case> cases = {
      {"hello world", "Dear Sam, thanks.", "hello world"},
      {"  hello world \n", " Dear Sam,\nthanks.\n\n", " hello world\n\n"},
      {"hello", "\u00A0Dear\u2003", "\u00A0hello\u2003"},
      {"   ", "  x ", "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(template_switch::respaced(c.heard, c.written), c.expected) << c.written;
  }
}

TEST(TemplateSwitch, OnlyAnAutomaticTemplateSwitchedOffIsLearnedFrom) {
  const auto held = held_in(testing::desktop_target());
  const auto preview = TemplateHeld::make(outcome(execution::template_preview_id, "automatic", "formatted"), "x",
                                          target::ClearedTarget(testing::desktop_target()), {}, 1);
  using generated::TemplateHow;
  using generated::TemplateInserted;
  EXPECT_TRUE(template_switch::learns_from(TemplateHow::automatic, TemplateInserted::formatted, held));
  EXPECT_FALSE(template_switch::learns_from(TemplateHow::automatic, TemplateInserted::plain, held)) << "switched on";
  EXPECT_FALSE(template_switch::learns_from(TemplateHow::named, TemplateInserted::formatted, held));
  EXPECT_FALSE(template_switch::learns_from(TemplateHow::offered, TemplateInserted::formatted, held));
  EXPECT_FALSE(template_switch::learns_from(TemplateHow::automatic, TemplateInserted::formatted, preview));
}

TEST(TemplateSwitch, SwitchOffsCountToThreeAndAskOncePerTemplateAndApplication) {
  auto library = library_with();
  std::vector<bool> asks;
  for (int i = 0; i < 4; ++i) {
    // Letter case of the application does not make a second counter.
    const auto counted =
        template_switch::count_switch_off(library, letter, i % 2 ? "COM.Example.Notes" : "com.example.notes");
    ASSERT_TRUE(counted) << i;
    library = counted->first;
    asks.push_back(counted->second);
  }
  EXPECT_EQ(asks, (std::vector<bool>{false, false, true, true})) << "asked again while never marked asked";
  ASSERT_EQ(library.switches().size(), 1U);
  EXPECT_EQ(library.switches()[0].count(), 3);
  EXPECT_EQ(library.switches()[0].application().text(), "com.example.notes");
  EXPECT_EQ(library.revision(), 4);

  const auto asked = template_switch::mark_asked(library, letter, "Com.Example.NOTES");
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->switches()[0].asked());
  EXPECT_EQ(asked->switches()[0].count(), 3);
  EXPECT_EQ(template_switch::mark_asked(*asked, letter, "com.example.notes"), std::nullopt) << "asked once";
  const auto after = template_switch::count_switch_off(*asked, letter, "com.example.notes");
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->second);
  EXPECT_EQ(after->first, *asked) << "a counter at three stays there";

  // Another template, another application: counters of their own.
  const auto memo = template_switch::count_switch_off(library, samples::id(2), "com.example.notes");
  ASSERT_TRUE(memo);
  EXPECT_EQ(memo->first.switches().size(), 2U);
  EXPECT_EQ(template_switch::count_switch_off(library, samples::id(7), "com.example.notes"), std::nullopt)
      << "not in the library";
  EXPECT_EQ(template_switch::mark_asked(library_with(), letter, "com.example.notes"), std::nullopt) << "never counted";
}

TEST(TemplateSwitch, TwoHundredCountersAndFiftyRulesAreTheCaps) {
  std::string counters;
  for (int i = 0; i < 200; ++i) {
    counters += (i ? "," : "") + switch_json(letter, "com.example.app" + std::to_string(i), 1, false);
  }
  const auto full = library_with(counters);
  EXPECT_EQ(template_switch::count_switch_off(full, letter, "com.example.new"), std::nullopt);
  const auto known = template_switch::count_switch_off(full, letter, "com.example.app7");
  ASSERT_TRUE(known) << "a pair already counted still counts";
  EXPECT_EQ(known->first.switches()[7].count(), 2);

  const auto date = generated::IsoDate::make(NativeText::from_text("2023-11-14")).value();
  std::string rules;
  for (int i = 0; i < 49; ++i) rules += (i ? "," : "") + rule_json(letter, "com.example.app" + std::to_string(i));
  const auto almost = library_with("", rules);
  const auto learned = template_switch::learn_rule(almost, letter, "com.example.new", date);
  ASSERT_TRUE(learned);
  ASSERT_EQ(learned->learned().size(), 50U);
  EXPECT_EQ(learned->learned().back().learned_on(), date);
  EXPECT_EQ(template_switch::learn_rule(*learned, letter, "com.example.other", date), std::nullopt);
  EXPECT_EQ(template_switch::learn_rule(almost, letter, "COM.EXAMPLE.APP3", date), std::nullopt)
      << "one rule per template and application";
  EXPECT_EQ(template_switch::learn_rule(almost, samples::id(7), "com.example.new", date), std::nullopt);
}

TEST(TemplateSwitch, WritableAndCopyRulesFollowTheRouteAndThePolicy) {
  const auto no_paste = denying({{"com.example.notes", R"(["clipboardPaste"])"}});
  const auto no_direct = denying({{"com.example.notes", R"(["directInsert"])"}});
  struct Case {
    const char* name;
    target::InsertionRoute route;
    std::shared_ptr<ApplicationPolicyAccess> access;
    bool writable;
    bool copyable;
  };
  const std::vector<Case> cases = {
      {"no policy", target::InsertionRoute::pasteOnly, nullptr, true, true},
      {"direct, paste forbidden", target::InsertionRoute::direct, no_paste, true, false},
      {"paste-only, paste forbidden", target::InsertionRoute::pasteOnly, no_paste, false, false},
      {"clipboard editor, paste forbidden", target::InsertionRoute::clipboardEditor, no_paste, false, false},
      {"direct, direct forbidden", target::InsertionRoute::direct, no_direct, false, true},
      {"paste-only, direct forbidden", target::InsertionRoute::pasteOnly, no_direct, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Published published;
    published.template_held = held_in(routed(c.route));
    EXPECT_EQ(template_held::writable(published.template_held->target, c.access.get()), c.writable);
    const auto shown = template_held::shown(published, c.access.get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->switchable, c.writable);
    EXPECT_EQ(template_switch::template_alternative(published, c.access.get()),
              c.copyable ? std::optional<std::string>("dear sam thanks") : std::nullopt);
  }
}

TEST(TemplateSwitch, TheBarSeesTheHeldRecordExceptWhileAWriteExecutes) {
  Published published;
  EXPECT_EQ(template_held::shown(published, nullptr), std::nullopt);
  published.template_held = held_in(testing::desktop_target());
  published.template_held->copy_offered = true;
  published.template_held->text_changed = true;
  const TemplateView expected{"Letter",
                              generated::TemplateHow::automatic,
                              generated::TemplateInserted::formatted,
                              3,
                              {"Greeting"},
                              generated::TemplateSignOff::none,
                              true,
                              true,
                              true,
                              false};
  EXPECT_EQ(template_held::shown(published, nullptr), expected);
  std::ostringstream debug;
  debug << expected;
  EXPECT_EQ(debug.str(),
            "TemplateView { name: Redacted(6), how: automatic, inserted: formatted, words: 3, missingSections: 1, "
            "signOff: none, switchable: 1, copyOffered: 1, textChanged: 1, asking: 0 }");
  published.executing = true;
  EXPECT_EQ(template_held::shown(published, nullptr), std::nullopt);
  EXPECT_EQ(template_switch::template_alternative(published, nullptr), std::nullopt);
}

TEST(TemplateSwitch, OnlyAFieldMarkedPracticeAndPreviewCarriesTheDraft) {
  const auto draft = decoded<generated::TemplateDraft>(
      R"({"name":"Letter","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep"})");
  SessionShared shared(std::make_shared<async::TestClock>(), nullptr);
  shared.set_template_preview(draft);
  auto field = [](bool practice, bool preview) {
    auto captured = testing::desktop_target();
    captured.identity.practice_field = practice;
    captured.identity.preview_field = preview;
    return target::ClearedTarget(captured);
  };
  EXPECT_EQ(connect::template_preview(shared, field(true, true), false), draft);
  EXPECT_EQ(connect::template_preview(shared, field(true, true), true), std::nullopt) << "practising";
  EXPECT_EQ(connect::template_preview(shared, field(true, false), false), std::nullopt);
  EXPECT_EQ(connect::template_preview(shared, field(false, true), false), std::nullopt);
  shared.set_template_preview(std::nullopt);
  EXPECT_EQ(connect::template_preview(shared, field(true, true), false), std::nullopt);
}

}  // namespace template_switch_cases
}  // namespace
}  // namespace velunor::session

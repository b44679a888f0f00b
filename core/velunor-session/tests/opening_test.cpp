#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/session/target/opening.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using generated::FieldState;
using generated::RequestedOperation;
using protocol::runtime::NativeText;
using target::CapturedContext;
using target::ClearedTarget;
using target::ContextAnchor;
using target::ContextRelease;
using target::InsertionRoute;
using target::OpeningInputs;
using target::PolicyCheck;
using Operation = generated::ApplicationPolicyOperation;

// Records what the policy was asked, and answers from a list of refused
// operations.
struct Policy {
  std::vector<Operation> refused;
  std::vector<std::vector<Operation>> asked;
  std::vector<std::string> keys;
  PolicyCheck check() {
    return [this](std::string_view key, std::span<const Operation> operations) {
      keys.emplace_back(key);
      asked.emplace_back(operations.begin(), operations.end());
      for (const Operation operation : operations) {
        if (std::find(refused.begin(), refused.end(), operation) != refused.end()) return false;
      }
      return true;
    };
  }
};

CapturedContext caret_context(std::int64_t offset) {
  CapturedContext context = CapturedContext::unanchored(target_id(1), insert, target::ContextGap::Kind::untrusted);
  context.anchor = ContextAnchor::caret(offset);
  context.text = target::ContextText::captured();
  context.before = "before ";
  context.after = " after";
  context.document_length = 100;
  return context;
}

const ContextRelease with_text{target_id(1), 12, true, std::nullopt};
const ContextRelease without_text{target_id(1), 12, false, target::ContextOmission::notFresh};
const std::optional<generated::TemplateDraft> no_preview;

TEST(Opening, DesktopFieldTakesTheLegacyForm) {
  Policy policy;
  const PolicyCheck check = policy.check();
  const ClearedTarget cleared{desktop_target("com.example.notes")};
  const CapturedContext context = caret_context(7);
  const auto event =
      target::opening(cleared, OpeningInputs{insert, context, with_text, true, check, FieldState::hasText, no_preview});
  ASSERT_TRUE(event.has_value()) << event.error();
  const generated::SessionStarted* started = event->legacy();
  ASSERT_NE(started, nullptr);
  EXPECT_EQ(started->target().application().bundle_id().text(), "com.example.notes");
  EXPECT_EQ(started->target().secure_state(), generated::SecureState::unknown);
  EXPECT_EQ(started->target().role(), generated::TargetRole::textArea);
  EXPECT_EQ(started->target().capabilities(), generated::TargetCapabilities(true, true, true, true, false, false));
  EXPECT_EQ(started->context().before().text(), "before ");
  EXPECT_EQ(started->context().after().text(), " after");
  EXPECT_EQ(started->context().selection_range(), generated::SelectionRange::make(7, 7).value());
  EXPECT_EQ(started->preference_revision().value(), 12);
  EXPECT_EQ(started->field(), FieldState::hasText);
  EXPECT_EQ(policy.keys, (std::vector<std::string>{"com.example.notes", "com.example.notes"}));
  EXPECT_EQ(policy.asked,
            (std::vector<std::vector<Operation>>{{Operation::directInsert}, {Operation::replaceSelection}}));
}

TEST(Opening, KeyboardFieldTakesTheSelectedForm) {
  Policy policy;
  const PolicyCheck check = policy.check();
  const ClearedTarget cleared{
      keyboard_target(generated::IosKeyboardType::webSearch, generated::IosReturnKeyKind::search)};
  const CapturedContext context = caret_context(7);
  const auto event =
      target::opening(cleared, OpeningInputs{insert, context, with_text, true, check, FieldState::unknown, no_preview});
  ASSERT_TRUE(event.has_value()) << event.error();
  const generated::PlatformSessionStarted* started = event->selected();
  ASSERT_NE(started, nullptr);
  const auto* ios = std::get_if<generated::IosApplication>(&started->target().application().value());
  ASSERT_NE(ios, nullptr);
  EXPECT_EQ(ios->keyboard_type(), generated::IosKeyboardType::webSearch);
  EXPECT_EQ(ios->return_key_kind(), generated::IosReturnKeyKind::search);
  EXPECT_EQ(policy.keys.front(), R"(["ios","webSearch","search"])");
}

struct CapabilityCase {
  std::string name;
  InsertionRoute route;
  bool clipboard;
  bool insert_at_caret;
  std::vector<Operation> refused;
  bool insert_text;
  bool replace_selection;
  std::vector<std::vector<Operation>> asked;
};

TEST(Opening, CapabilitiesFollowRouteClipboardAndPolicy) {
  const std::vector<CapabilityCase> cases = {
      {"paste-only without the clipboard",
       InsertionRoute::pasteOnly,
       false,
       true,
       {},
       false,
       true,
       {{Operation::replaceSelection, Operation::clipboardPaste}}},
      {"paste-only with the clipboard",
       InsertionRoute::pasteOnly,
       true,
       false,
       {},
       true,
       true,
       {{Operation::clipboardPaste}, {Operation::replaceSelection, Operation::clipboardPaste}}},
      {"clipboard editor without the clipboard",
       InsertionRoute::clipboardEditor,
       false,
       true,
       {},
       false,
       false,
       {{Operation::replaceSelection, Operation::clipboardPaste}}},
      {"clipboard editor without a caret",
       InsertionRoute::clipboardEditor,
       true,
       false,
       {},
       false,
       true,
       {{Operation::replaceSelection, Operation::clipboardPaste}}},
      {"direct, policy refusing inserts",
       InsertionRoute::direct,
       true,
       true,
       {Operation::directInsert},
       false,
       true,
       {{Operation::directInsert}, {Operation::replaceSelection}}},
      {"direct, policy refusing replacement",
       InsertionRoute::direct,
       false,
       true,
       {Operation::replaceSelection},
       true,
       false,
       {{Operation::directInsert}, {Operation::replaceSelection}}},
      {"no route", InsertionRoute::none, true, true, {}, false, true, {{Operation::replaceSelection}}},
  };
  for (const CapabilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    Policy policy{c.refused, {}, {}};
    auto captured = desktop_target();
    captured.facts.insertion = c.route;
    captured.facts.operations.insert_at_caret = c.insert_at_caret;
    const auto described = target::wire(ClearedTarget{captured}, c.clipboard, policy.check());
    ASSERT_TRUE(described.has_value());
    EXPECT_EQ(described->capabilities.insert_text(), c.insert_text);
    EXPECT_EQ(described->capabilities.replace_selection(), c.replace_selection);
    EXPECT_FALSE(described->capabilities.replace_range());
    EXPECT_FALSE(described->capabilities.synthetic_keys());
    EXPECT_EQ(policy.asked, c.asked);
  }
}

TEST(Opening, TextContextFollowsTheReleaseAndTheAnchor) {
  const ClearedTarget cleared{desktop_target()};
  const auto empty_at = [](std::optional<std::pair<std::int64_t, std::int64_t>> range) {
    std::optional<generated::SelectionRange> selection;
    if (range) selection = generated::SelectionRange::make(range->first, range->second).value();
    const std::optional<std::int64_t> revision;
    return generated::TextContext::make({}, {}, {}, selection, revision).value();
  };
  // No text release: empty texts at the caret.
  EXPECT_EQ(target::text_context(cleared, caret_context(42), insert, without_text), empty_at(std::pair{42, 42}));
  // A context read for insert used to replace: nothing, not even the range.
  EXPECT_EQ(target::text_context(cleared, caret_context(42), replace, with_text), empty_at(std::nullopt));
  // A release or context for another target empties the texts the same way.
  EXPECT_EQ(
      target::text_context(cleared, caret_context(42), insert, ContextRelease{target_id(2), 1, true, std::nullopt}),
      empty_at(std::nullopt));
  // A focused window sends (0, 0) and no text; unanchored sends no range.
  CapturedContext focused = caret_context(3);
  focused.anchor = ContextAnchor::focused_window();
  EXPECT_EQ(target::text_context(cleared, focused, insert, with_text), empty_at(std::pair{0, 0}));
  const CapturedContext unanchored =
      CapturedContext::unanchored(target_id(1), insert, target::ContextGap::Kind::selectionNotCaret);
  EXPECT_EQ(target::text_context(cleared, unanchored, insert, with_text), empty_at(std::nullopt));
}

TEST(Opening, InvalidValuesFailTheBuild) {
  Policy policy;
  const PolicyCheck check = policy.check();
  const CapturedContext context = caret_context(1);
  // A bundle id the legacy application refuses.
  const auto bad_bundle =
      target::opening(ClearedTarget{desktop_target("not a bundle id")},
                      OpeningInputs{insert, context, with_text, true, check, FieldState::unknown, no_preview});
  EXPECT_FALSE(bad_bundle.has_value());
  // A selected text whose width disagrees with the range.
  CapturedContext wrong_width = caret_context(1);
  wrong_width.operation = replace;
  wrong_width.anchor = ContextAnchor::selection({1, 5});
  wrong_width.selected = "ab";
  EXPECT_FALSE(target::text_context(ClearedTarget{desktop_target()}, wrong_width, replace, with_text).has_value());
  // A negative preference revision.
  const ContextRelease negative{target_id(1), -1, true, std::nullopt};
  EXPECT_FALSE(target::opening(ClearedTarget{desktop_target()},
                               OpeningInputs{insert, context, negative, true, check, FieldState::unknown, no_preview})
                   .has_value());
}

}  // namespace
}  // namespace velunor::session::testing

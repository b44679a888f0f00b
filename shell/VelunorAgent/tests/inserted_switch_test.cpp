#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Execution/Direct/inserted_switch.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::inserted_switch_test {

using namespace std::chrono_literals;
using VelunorPlatform::Simulated::Delivery;

// The system's mover, recording every range it was asked to select.
class RecordingMover final : public SelectionMover {
 public:
  explicit RecordingMover(VelunorPlatform::Simulated::World& world) : inner_(world) {}
  bool select(UTF16Span range, const VelunorPlatform::AccessibilityElement& of) override {
    selected.push_back(range);
    return inner_.select(range, of);
  }
  std::vector<UTF16Span> selected;

 private:
  VelunorAgent::Simulated::SimulatedSelectionMover inner_;
};

class InsertedSwitchTest : public testing::WritingDesktop {
 protected:
  // The field as a dictation of " again" left it: the caret right after it.
  ClearedTarget inserted() {
    const auto target = begin().target;
    world_.user().edit(body_, u"Hello world again");
    world_.user().moveCaret(body_, 17);
    world_.forgetAsks();
    return target;
  }
  static ContextGrant fullGrant(const ClearedTarget& target) {
    ContextGrant grant;
    grant.targetId = target.target.id;
    return grant;
  }

  InsertedSwitch run(std::u16string text, std::string with, const ClearedTarget& on, const ContextGrant& grant) {
    std::optional<InsertedSwitch> answer;
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                          switch_->switchInserted(std::move(text), std::move(with), on, grant),
                          [&](std::exception_ptr error, InsertedSwitch switched) {
                            EXPECT_FALSE(error);
                            answer = switched;
                          });
    while (queue_.poll() > 0) {
    }
    for (int step = 0; !answer && step < 200 && world_.clock().pendingSleeps() > 0; ++step) {
      world_.clock().advance(10ms);
      while (queue_.poll() > 0) {
      }
    }
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(InsertedSwitch::unavailable);
  }
  std::vector<Delivery> writes() const {
    std::vector<Delivery> written;
    for (const auto& delivery : body_.deliveries())
      if (delivery.kind == Delivery::Kind::write) written.push_back(delivery);
    return written;
  }

  int identifiers_ = 0;
  std::shared_ptr<RecordingMover> mover_ = std::make_shared<RecordingMover>(world_);
  std::shared_ptr<FallbackClock> clock_ = std::make_shared<ContinuousFallbackClock>(world_.clock(), queue_);
  std::shared_ptr<AccessibilityInsertedSwitch> switch_ =
      std::make_shared<AccessibilityInsertedSwitch>(AccessibilityInsertedSwitch::Parts{
          tree_,
          mover_,
          trust_,
          detection_,
          capture_,
          gate_,
          std::make_shared<DirectInsertionExecutor>(
              gate_,
              std::make_shared<AccessibilityDirectInsertion>(
                  tree_, std::make_shared<VelunorAgent::Simulated::SimulatedAccessibilityWriter>(world_), detection_,
                  queue_),
              clock_),
          [this] { return "0000000A-0000-4000-8000-00000000000" + std::to_string(++identifiers_ % 10); },
      });
};

TEST_F(InsertedSwitchTest, TheInsertedTextFoundNextToTheCaretOrUnderTheSelectionIsReplaced) {
  const struct {
    const char* what;
    std::function<void()> place;
    std::vector<UTF16Span> selected;
  } rows[] = {
      {"the caret right after it", [] {}, {{11, 17}}},
      {"the caret moved back before it", [this] { world_.user().moveCaret(body_, 11); }, {{11, 17}}},
      {"the selection covering it", [this] { world_.user().select(body_, 11, 6); }, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto target = inserted();
    row.place();
    mover_->selected.clear();
    EXPECT_EQ(run(u" again", " a gain", target, fullGrant(target)), InsertedSwitch::switched);
    EXPECT_EQ(body_.text(), u"Hello world a gain");
    EXPECT_EQ(mover_->selected, row.selected);
    EXPECT_EQ(writes().back(), (Delivery{Delivery::Kind::write, u" a gain"}));
  }
}

TEST_F(InsertedSwitchTest, AFieldThatNoLongerProvablyHoldsTheTextIsLeftAsItIs) {
  const struct {
    const char* what;
    std::u16string text;
    std::int64_t selectFrom, selectLength;
    InsertedSwitch answer;
  } rows[] = {
      {"the user edited it", u"Hello world agian", 17, 0, InsertedSwitch::changed},
      {"a selection of another length", u"Hello world again", 10, 7, InsertedSwitch::changed},
      {"a selection of its length over other text", u"Hello world again", 0, 6, InsertedSwitch::changed},
      {"the same text on both sides of the caret", u"Hello again again", 11, 0, InsertedSwitch::unavailable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto target = inserted();
    world_.user().edit(body_, row.text);
    world_.user().select(body_, row.selectFrom, row.selectLength);
    const auto before = writes().size();
    mover_->selected.clear();
    EXPECT_EQ(run(u" again", " a gain", target, fullGrant(target)), row.answer);
    EXPECT_EQ(body_.text(), row.text);
    EXPECT_EQ(writes().size(), before);
    EXPECT_TRUE(mover_->selected.empty());
  }
}

TEST_F(InsertedSwitchTest, WhatTheSwitchMayNotTouchIsRefusedBeforeAnyRead) {
  const std::u16string unpaired{u' ', char16_t{0xD800}, u'x'};
  const struct {
    const char* what;
    std::u16string text;
    std::string with;
    std::function<void(ClearedTarget&, ContextGrant&)> change;
  } rows[] = {
      {"a grant for another target", u" again", " a gain",
       [](ClearedTarget&, ContextGrant& grant) { grant.targetId = "other"; }},
      {"a grant of the anchor only", u" again", " a gain",
       [](ClearedTarget&, ContextGrant& grant) { grant.reach = VelunorCore::ContextReach::anchorOnly; }},
      {"a password field", u" again", " a gain",
       [](ClearedTarget& target, ContextGrant&) {
         target.target.identity.shape.subrole = ElementSubrole::secureTextField;
       }},
      {"a field written only by paste", u" again", " a gain",
       [](ClearedTarget& target, ContextGrant&) {
         target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
       }},
      {"a field whose selection cannot be replaced", u" again", " a gain",
       [](ClearedTarget& target, ContextGrant&) { target.target.facts.operations.replaceSelection = false; }},
      {"nothing inserted", u"", " a gain", [](ClearedTarget&, ContextGrant&) {}},
      {"more than a selection the core reads", std::u16string(ContextWindow::selectionUnits() + 1, u'x'), " a gain",
       [](ClearedTarget&, ContextGrant&) {}},
      {"an unpaired surrogate", unpaired, " a gain", [](ClearedTarget&, ContextGrant&) {}},
      {"a replacement the core refuses", u" again", std::string(8001, 'x'), [](ClearedTarget&, ContextGrant&) {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto target = inserted();
    auto grant = fullGrant(target);
    row.change(target, grant);
    EXPECT_EQ(run(row.text, row.with, target, grant), InsertedSwitch::unavailable);
    EXPECT_EQ(body_.text(), u"Hello world again");
    EXPECT_TRUE(world_.textAsked().empty());
    EXPECT_EQ(world_.asked(VelunorPlatform::Simulated::Ask::selectedRange), 0u);
  }
}

TEST_F(InsertedSwitchTest, AWriteRefusedAfterSelectingPutsTheUsersCaretBack) {
  const auto target = inserted();
  gateTrust_->withdrawn = true;
  EXPECT_EQ(run(u" again", " a gain", target, fullGrant(target)), InsertedSwitch::unavailable);
  EXPECT_EQ(body_.text(), u"Hello world again");
  EXPECT_EQ(mover_->selected, (std::vector<UTF16Span>{{11, 17}, {17, 17}}));
  EXPECT_EQ(body_.selection(), (std::vector<UTF16Span>{{17, 17}}));

  // The application policy is asked before anything is selected.
  gateTrust_->withdrawn = false;
  mover_->selected.clear();
  refused_.insert({"com.example.editor", ApplicationPolicyOperation::replaceSelection});
  EXPECT_EQ(run(u" again", " a gain", target, fullGrant(target)), InsertedSwitch::unavailable);
  EXPECT_TRUE(mover_->selected.empty());
  EXPECT_EQ(body_.text(), u"Hello world again");
}

TEST_F(InsertedSwitchTest, AWriteThatRanButDidNotProveItselfIsAChange) {
  // The field takes the write but never shows it: something was written,
  // so the user's selection is left where the write put it.
  const auto target = inserted();
  body_.writeScripts({VelunorPlatform::Simulated::WriteScript::acceptedUnchanged()});
  EXPECT_EQ(run(u" again", " a gain", target, fullGrant(target)), InsertedSwitch::changed);
  EXPECT_EQ(writes().size(), 1u);
  EXPECT_EQ(mover_->selected, (std::vector<UTF16Span>{{11, 17}}));
}

}  // namespace VelunorAgent::inserted_switch_test

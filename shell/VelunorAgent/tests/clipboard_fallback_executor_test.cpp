// The clipboard fallback over the writing desktop: what it writes, pastes
// and gives back around another program's copies, and what it reports.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/Paste/clipboard_fallback_executor.hpp"
#include "VelunorAgent/Simulated/Execution/session_keyboard_paste.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_paste_menu.hpp"
#include "VelunorAgent/Simulated/Keys/session_input_activity.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/waited_answer.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "run_awaitable.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::clipboard_fallback_test {
namespace {

using namespace std::chrono_literals;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;

// The agent's pasteboard with another application's copy scripted at the
// moments around the executor's steps.
class ScriptedPasteboard final : public Pasteboard {
 public:
  ScriptedPasteboard(VelunorPlatform::Pasteboard& general, VelunorPlatform::Simulated::User& user)
      : system_(general), user_(&user) {}
  OwnerChange lastOwnerChange() override { return system_.lastOwnerChange(); }
  // The system's answer unless a test gives one.
  PasteboardAccess access() override { return accessAnswer.value_or(system_.access()); }
  boost::asio::awaitable<PasteboardSnapshotResult> snapshot(PasteboardBudget within) override {
    ++snapshots;
    if (copiesDuringSnapshot > 0) {
      --copiesDuringSnapshot;
      duringSnapshot = true;
    }
    auto saved = co_await system_.snapshot(within);
    if (duringSnapshot) {
      duringSnapshot = false;
      // The copy lands while the items are read.
      user_->copy(u"copied during the snapshot");
      if (!std::holds_alternative<SnapshotGap>(saved)) saved = SnapshotGap::changed;
    }
    if (afterSnapshot) std::exchange(afterSnapshot, nullptr)();
    co_return saved;
  }
  boost::asio::awaitable<PasteboardWrite> writeVelunor(std::string text) override {
    ++writes;
    auto written = co_await system_.writeVelunor(std::move(text));
    if (afterWrite) std::exchange(afterWrite, nullptr)();
    co_return written;
  }
  boost::asio::awaitable<PasteboardRestore> restore(PasteboardSnapshot snapshot) override {
    ++restores;
    if (duringRestore) std::exchange(duringRestore, nullptr)();
    return system_.restore(std::move(snapshot));
  }
  std::optional<std::int64_t> takenSinceWrite() override { return taken ? taken() : std::nullopt; }

  int copiesDuringSnapshot = 0;
  std::optional<PasteboardAccess> accessAnswer;
  // How often the target has taken the text, where the pasteboard tells.
  std::function<std::optional<std::int64_t>()> taken;
  std::function<void()> afterSnapshot;
  std::function<void()> afterWrite;
  std::function<void()> duringRestore;
  int snapshots = 0;
  int writes = 0;
  int restores = 0;

 private:
  SystemPasteboard system_;
  VelunorPlatform::Simulated::User* user_;
  bool duringSnapshot = false;
};

using Performed = ClipboardFallbackExecutor::Performed;
using Path = FallbackPath;
using Reason = VelunorCore::ActionFailureReason;
using VelunorPlatform::Simulated::Delivery;
using VelunorPlatform::Simulated::WriteScript;
namespace Flag = VelunorPlatform::ModifierFlag;

// The executor over the writing desktop: the editor has an Edit menu whose
// paste item works, the user's own text is on the pasteboard, and the
// waits run on the world's clock.
// The system's keystroke, or none at all where the desktop refused it to
// Velunor or lost what lends it.
class RefusableKeyboard final : public KeyboardPaste {
 public:
  explicit RefusableKeyboard(VelunorPlatform::Simulated::WorldKeyboard& keyboard) noexcept : system_(keyboard) {}
  KeyboardPasteAvailability availability() override {
    return refusing || gone ? KeyboardPasteAvailability::unavailable : system_.availability();
  }
  bool refused() override { return refusing; }
  bool unreachable() override { return gone; }
  std::expected<void, ElementWriteFailure> send(std::int32_t to, const VerifiedAnchor& at,
                                                MutationPermit permit) override {
    return system_.send(to, at, std::move(permit));
  }
  bool refusing = false;
  bool gone = false;

 private:
  VelunorAgent::Simulated::SessionKeyboardPaste system_;
};

class FallbackTest : public testing::WritingDesktop {
 protected:
  using Element = VelunorPlatform::AccessibilityElement;

  FallbackTest() {
    editor_.menu("Edit").addMenuItem("Paste", u'V', 0, true).pastes();
    world_.user().copy(u"the user's own");
    queue_.poll();
  }

  // One action started on the main queue; its answer lands in the slot.
  std::shared_ptr<std::optional<Performed>> start(const Dictation& dictation, std::shared_ptr<ActionLease> lease) {
    auto slot = std::make_shared<std::optional<Performed>>();
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                          executor_->perform(dictation.action, dictation.target, dictation.snapshot, {}, lease),
                          [this, slot](std::exception_ptr error, Performed answer) {
                            EXPECT_FALSE(error);
                            *slot = std::move(answer);
                            --running_;
                          });
    ++running_;
    while (queue_.poll() > 0) {
    }
    return slot;
  }
  // The host clock moved on in steps of 10 ms while anything sleeps; `at`
  // sees each instant after the start.
  Performed finish(const std::shared_ptr<std::optional<Performed>>& slot,
                   const std::function<void(std::chrono::nanoseconds)>& at = nullptr) {
    const auto started = clock_->now();
    for (int step = 0; !*slot && step < 500 && world_.clock().pendingSleeps() > 0; ++step) {
      world_.clock().advance(10ms);
      if (at) at(clock_->now() - started);
      while (queue_.poll() > 0) {
      }
    }
    EXPECT_TRUE(slot->has_value());
    if (running_ == 0) {
      EXPECT_FALSE(executor_->pending()) << "every answer clears the pending paste";
    }
    return slot->value_or(Performed{ActionExecution{ActionExecution::invalidated{}}, std::nullopt});
  }
  Performed run(const Dictation& dictation, const std::function<void(std::chrono::nanoseconds)>& at = nullptr) {
    return finish(start(dictation, liveLease()), at);
  }

  // A run in which the target takes the text from the pasteboard `takenAfter`
  // the start (never without one), and when the person's contents came back.
  struct TimedRestore {
    Performed performed;
    std::optional<std::chrono::nanoseconds> restoredAt;
  };
  TimedRestore runTakenAfter(const Dictation& dictation, std::optional<std::chrono::milliseconds> takenAfter) {
    const auto before = clock_->now();
    std::optional<std::chrono::nanoseconds> restoredAt;
    pasteboard_->duringRestore = [&] { restoredAt = clock_->now() - before; };
    pasteboard_->taken = [&]() -> std::optional<std::int64_t> {
      return takenAfter && clock_->now() - before >= *takenAfter ? 1 : 0;
    };
    auto performed = run(dictation);
    pasteboard_->taken = nullptr;
    pasteboard_->duringRestore = nullptr;
    return {std::move(performed), restoredAt};
  }

  // A dictation into the field, routed as one taking text only by paste.
  Dictation pasteOnly(std::string text = " again") {
    auto dictation = begin(RequestedOperation::insert, std::move(text));
    dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    return dictation;
  }
  std::u16string plainText() {
    const auto items = world_.pasteboardContents();
    if (items.empty()) return u"(empty)";
    const auto data = testing::pasteboardTextOf(items.front());
    return std::u16string(data.begin(), data.end());
  }
  static std::optional<Path> pathOf(const Performed& performed) {
    return performed.outcome ? std::optional(performed.outcome->path) : std::nullopt;
  }
  static ActionExecution failedWith(const Dictation& dictation, Reason reason) {
    return {ActionExecution::reported{
        ActionReport{ActionReport::failed{dictation.action.anchor.actionId, std::nullopt, reason}}}};
  }
  static ActionExecution appliedTo(const Dictation& dictation) {
    return {
        ActionExecution::reported{ActionReport{ActionReport::applied{dictation.action.anchor.actionId, std::nullopt}}}};
  }
  static ActionExecution noReadback(const Dictation& dictation,
                                    VelunorCore::UnverifiedReason reason = VelunorCore::UnverifiedReason::noReadback) {
    return {ActionExecution::reported{
        ActionReport{ActionReport::unverified{dictation.action.anchor.actionId, std::nullopt, reason}}}};
  }
  // A direct write into the body that the field refuses without a change.
  void refuseDirectWrites() { body_.writeScripts({WriteScript::refused(ElementWriteFailure::attributeUnsupported)}); }

  // The actions started and not yet answered.
  int running_ = 0;
  // When another application copies, after the start of the action.
  std::optional<std::chrono::nanoseconds> copyAt_;
  std::shared_ptr<FallbackClock> clock_ = std::make_shared<ContinuousFallbackClock>(world_.clock(), queue_);
  std::shared_ptr<ScriptedPasteboard> pasteboard_ =
      std::make_shared<ScriptedPasteboard>(world_.pasteboard(), world_.user());
  VelunorAgent::Simulated::SimulatedPasteMenu items_{world_};
  RefusableKeyboard keys_{world_.keyboard()};
  std::vector<ClipboardOutcome> outcomes_;
  std::vector<InsertionDiagnostic> diagnostics_;
  std::shared_ptr<PasteOnlyContinuation> continuation_ = std::make_shared<PasteOnlyContinuation>(
      [this](const Element& a, const Element& b) { return tree_->same(a, b); },
      [this] { return std::optional(VelunorAgent::Simulated::inputActivityOf(world_.keyboard())); });
  std::shared_ptr<ClipboardFallbackExecutor> executor_ =
      std::make_shared<ClipboardFallbackExecutor>(ClipboardFallbackExecutor::Parts{
          std::make_shared<DirectInsertionExecutor>(
              gate_,
              std::make_shared<AccessibilityDirectInsertion>(
                  tree_, std::make_shared<VelunorAgent::Simulated::SimulatedAccessibilityWriter>(world_), detection_,
                  queue_),
              clock_),
          gate_,
          tree_,
          detection_,
          std::make_shared<AutomaticPasteMenu<Element>>(items_, keys_),
          pasteboard_,
          std::make_shared<PreferencesClipboardConsent>(preferences_),
          clock_,
          continuation_,
          [this](const ClipboardOutcome& outcome) { outcomes_.push_back(outcome); },
          [this](const InsertionDiagnostic& diagnostic) { diagnostics_.push_back(diagnostic); },
          &queue_,
          nullptr,
      });
};

TEST_F(FallbackTest, AWriteTheFieldTookNeedsNoPasteAndAForbiddenPasteNoOutcome) {
  const auto dictation = begin();
  const auto written = run(dictation);
  EXPECT_EQ(written.execution, appliedTo(dictation));
  ASSERT_TRUE(written.outcome);
  EXPECT_EQ(written.outcome->path, (Path{Path::ineligible{ClipboardIneligibility::notRefusedUnchanged}}));
  EXPECT_EQ(written.outcome->restore, RestoreOutcome::notNeeded);
  EXPECT_EQ(ClipboardReport::from(*written.outcome), ClipboardReport{});
  EXPECT_EQ(pasteboard_->snapshots, 0);

  refused_.insert({"com.example.editor", ApplicationPolicyOperation::clipboardPaste});
  const auto forbidden = run(begin());
  EXPECT_EQ(forbidden.execution, appliedTo(dictation));
  EXPECT_FALSE(forbidden.outcome);
  EXPECT_TRUE(refusals_.empty()) << "the clipboard's policy after a direct write tells no refusal";
}

TEST_F(FallbackTest, AWriteRefusedUnchangedIsPastedAndTheUsersPasteboardComesBack) {
  refuseDirectWrites();
  const auto dictation = begin();
  const auto performed = run(dictation);
  EXPECT_EQ(performed.execution, appliedTo(dictation));
  ASSERT_TRUE(performed.outcome);
  EXPECT_EQ(performed.outcome->path, Path{Path::pasted{}});
  EXPECT_EQ(performed.outcome->restore, RestoreOutcome::restored);
  EXPECT_TRUE(performed.outcome->pasteAccepted);
  EXPECT_EQ(body_.text(), u"Hello world again");
  EXPECT_EQ(body_.deliveries().back(), (Delivery{Delivery::Kind::paste, u" again"}));
  EXPECT_EQ(plainText(), u"the user's own");
  ASSERT_EQ(diagnostics_.size(), 1u);
  EXPECT_EQ(diagnostics_[0].route, InsertionDiagnostic::Route::fallback);
  EXPECT_EQ(diagnostics_[0].transport, PasteTransportKind::menu);
  EXPECT_EQ(diagnostics_[0].restore, RestoreOutcome::restored);
  EXPECT_FALSE(executor_->activeDiagnostic());
}

// A field that answers the write and writes nothing (a browser's field)
// takes the paste as one that refuses the write does: the person's
// preference for the write over the paste chooses the road tried first.
// A replacement so left is pasted over the selection, still there.
TEST_F(FallbackTest, AWriteTakenAndLeftUnchangedIsPastedToo) {
  const struct {
    const char* what;
    RequestedOperation operation;
    std::string text;
    std::u16string shown;
  } rows[] = {
      {"an insert", RequestedOperation::insert, " again", u"Hello world again"},
      {"a replacement", RequestedOperation::replaceSelection, "Goodbye", u"Goodbye world"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.user().edit(body_, u"Hello world");
    if (row.operation == RequestedOperation::replaceSelection) world_.user().select(body_, 0, 5);
    world_.user().copy(u"the user's own");
    body_.writeScripts({WriteScript::acceptedUnchanged()});
    const auto dictation = begin(row.operation, row.text);
    const auto performed = run(dictation);
    EXPECT_EQ(performed.execution, appliedTo(dictation));
    ASSERT_TRUE(performed.outcome);
    EXPECT_EQ(performed.outcome->path, Path{Path::pasted{}});
    EXPECT_EQ(performed.outcome->restore, RestoreOutcome::restored);
    EXPECT_EQ(body_.text(), row.shown);
    EXPECT_EQ(plainText(), u"the user's own");
  }
}

TEST_F(FallbackTest, WhatTheLeaseConsentAndSystemWithholdEndsTheFallbackWithoutAWrite) {
  const struct {
    const char* what;
    std::function<void()> set;
    bool clipboardLease;
    ClipboardIneligibility why;
  } rows[] = {
      {"consent off", [this] { preferences_->consent = false; }, true, ClipboardIneligibility::consentOff},
      {"the lease keeps the clipboard out", [] {}, false, ClipboardIneligibility::notAccepted},
      {"access always denied", [this] { pasteboard_->accessAnswer = PasteboardAccess::denied; }, true,
       ClipboardIneligibility::accessDenied},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    preferences_->consent = true;
    // A system that asks the person does not keep the fallback out.
    pasteboard_->accessAnswer = PasteboardAccess::asking;
    row.set();
    refuseDirectWrites();
    const auto dictation = begin();
    const auto performed =
        finish(start(dictation, ActionLease::local(row.clipboardLease, nullptr, 0, [] { return true; })));
    ASSERT_TRUE(performed.outcome);
    EXPECT_EQ(performed.outcome->path, (Path{Path::ineligible{row.why}}));
    EXPECT_EQ(performed.execution, failedWith(dictation, Reason::capabilityMissing));
    EXPECT_EQ(ClipboardReport::from(*performed.outcome).consentWouldHelp,
              row.why == ClipboardIneligibility::consentOff);
    EXPECT_EQ(pasteboard_->snapshots, 0);
  }
}

TEST_F(FallbackTest, TheTextDecidesWhetherAPasteRouteTakesIt) {
  auto& notes = editorWindow_.addTextField("notes", u"").role(VelunorPlatform::Simulated::Role::textArea);
  // The core's preparation already puts a paste-only field's or a text
  // field's text on one line; the rules here keep out what it lets through.
  // A paste-only field that shows the text around its caret (a browser's)
  // is pasted into as an editor's field is.
  const struct {
    const char* what;
    Simulated* field;
    bool pasteOnly;
    RequestedOperation operation;
    std::string text;
    std::optional<ClipboardIneligibility> why;
    std::u16string pasted;
    bool shows = false;
  } rows[] = {
      {"paste only, a line feed", &notes, true, RequestedOperation::insert, "one\ntwo", std::nullopt, u"one two"},
      {"paste only, showing its text, a line feed into a text area", &notes, true, RequestedOperation::insert,
       "one\ntwo", std::nullopt, u"one\ntwo", true},
      {"paste only, showing its text, a line feed into a text field", &body_, true, RequestedOperation::insert,
       " one\ntwo", std::nullopt, u" one two", true},
      {"paste only, a tab", &body_, true, RequestedOperation::insert, " one\ttwo", std::nullopt, u" one two"},
      {"paste only, a control character", &body_, true, RequestedOperation::insert, " one\x01",
       ClipboardIneligibility::content, u""},
      // The selection of a field that shows no text was never read: the
      // paste cannot replace it. One that shows its text replaces it as a
      // person's paste does.
      {"paste only, a replacement", &body_, true, RequestedOperation::replaceSelection, "swapped",
       ClipboardIneligibility::notInsertText, u""},
      {"paste only, showing its text, a replacement", &body_, true, RequestedOperation::replaceSelection, "swapped",
       std::nullopt, u"swapped", true},
      {"editor text area, a line feed", &notes, false, RequestedOperation::insert, "one\ntwo", std::nullopt,
       u"one\ntwo"},
      {"editor text field, a line feed", &body_, false, RequestedOperation::insert, " one\ntwo", std::nullopt,
       u" one two"},
      {"editor text field, a replacement", &body_, false, RequestedOperation::replaceSelection, "swapped", std::nullopt,
       u"swapped"},
  };
  preferences_->preferClipboard = true;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.user().edit(body_, u"Hello world");
    focusOn(*row.field);
    if (row.operation == RequestedOperation::replaceSelection) world_.user().select(body_, 0, 5);
    world_.user().copy(u"the user's own");
    auto dictation = begin(row.operation, row.text);
    if (row.pasteOnly) {
      dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
      dictation.target.target.facts.operations.readSurroundingText = row.shows;
    }
    ASSERT_EQ(dictation.target.target.facts.insertion,
              row.pasteOnly ? VelunorCore::InsertionRoute::pasteOnly : VelunorCore::InsertionRoute::clipboardEditor);
    const auto owner = world_.pasteboard().lastOwnerChange();
    const auto delivered = row.field->deliveries().size();
    const auto performed = run(dictation);
    ASSERT_TRUE(performed.outcome);
    if (row.why) {
      EXPECT_EQ(performed.outcome->path, (Path{Path::ineligible{*row.why}}));
      EXPECT_EQ(performed.execution, failedWith(dictation, Reason::capabilityMissing));
      EXPECT_EQ(world_.pasteboard().lastOwnerChange(), owner) << "the pasteboard untouched";
      EXPECT_EQ(row.field->deliveries().size(), delivered);
    } else {
      EXPECT_EQ(performed.outcome->path, Path{Path::pasted{}});
      EXPECT_EQ(row.field->deliveries().back(), (Delivery{Delivery::Kind::paste, row.pasted}));
      EXPECT_EQ(plainText(), u"the user's own");
    }
  }
}

TEST_F(FallbackTest, ASecondActionWhileAPasteSettlesIsPending) {
  const auto first = pasteOnly();
  const auto settling = start(first, liveLease());
  ASSERT_TRUE(executor_->pending());
  ASSERT_FALSE(*settling);
  refuseDirectWrites();
  const auto second = finish(start(begin(), liveLease()));
  ASSERT_TRUE(second.outcome);
  EXPECT_EQ(second.outcome->path, (Path{Path::ineligible{ClipboardIneligibility::pending}}));
  const auto before = clock_->now();
  const auto performed = finish(settling);
  EXPECT_EQ(performed.execution, noReadback(first));
  EXPECT_EQ(performed.outcome->restore, RestoreOutcome::restored);
  EXPECT_TRUE(performed.outcome->pasteAccepted);
  EXPECT_EQ(clock_->now() - before, 500ms) << "the whole settle schedule before the restore";
}

// Where the pasteboard tells whether the target took the text, the
// person's contents go back only once it has (or after the wait's limit),
// and a paste nobody asked the text of does not count as accepted.
TEST_F(FallbackTest, APasteOnlyFieldMustTakeTheTextBeforeThePasteboardGoesBack) {
  const struct {
    const char* what;
    // After the keystroke; none for never.
    std::optional<std::chrono::milliseconds> takenAfter;
    bool accepted;
    std::chrono::milliseconds restoredAfter;
  } rows[] = {
      {"taken at once", 0ms, true, 500ms},
      {"taken after 1.2 s", 1200ms, true, 1200ms},
      {"never taken", std::nullopt, false, 3500ms},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto dictation = pasteOnly();
    const auto [performed, restoredAt] = runTakenAfter(dictation, row.takenAfter);
    EXPECT_EQ(performed.execution, noReadback(dictation));
    ASSERT_TRUE(performed.outcome);
    EXPECT_EQ(performed.outcome->pasteAccepted, row.accepted);
    EXPECT_EQ(performed.outcome->restore, RestoreOutcome::restored);
    ASSERT_TRUE(restoredAt);
    EXPECT_GE(*restoredAt, row.restoredAfter);
    EXPECT_LT(*restoredAt, row.restoredAfter + 150ms);
  }
}

// A field that has not shown the pasted text by the settle's end (a
// program too busy to answer its readers) may not have read the pasteboard
// yet: the person's contents come back only once it has, or once the wait
// for it ends, so that its late paste is the dictation and not them. A
// field that showed the text is not waited for.
TEST_F(FallbackTest, AFieldThatHasNotShownThePasteHasThePasteboardUntilItTakesTheText) {
  const struct {
    const char* what;
    bool shows;
    // After the keystroke; none for never.
    std::optional<std::chrono::milliseconds> takenAfter;
    std::chrono::milliseconds restoredAfter;
  } rows[] = {
      {"shown", true, std::nullopt, 0ms},
      {"not shown, taken at once", false, 0ms, 500ms},
      {"not shown, taken after 1.2 s", false, 1200ms, 1200ms},
      {"not shown, never taken", false, std::nullopt, 3500ms},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    refuseDirectWrites();
    if (!row.shows) body_.answersText(u"Hello world");
    const auto dictation = begin();
    const auto [performed, restoredAt] = runTakenAfter(dictation, row.takenAfter);
    EXPECT_EQ(performed.execution, row.shows ? appliedTo(dictation) : noReadback(dictation));
    ASSERT_TRUE(performed.outcome);
    EXPECT_EQ(performed.outcome->path, Path{Path::pasted{}});
    EXPECT_EQ(performed.outcome->restore, RestoreOutcome::restored);
    EXPECT_EQ(plainText(), u"the user's own");
    ASSERT_TRUE(restoredAt);
    EXPECT_GE(*restoredAt, row.restoredAfter);
    EXPECT_LT(*restoredAt, row.restoredAfter + 150ms);
  }
}

TEST_F(FallbackTest, HeldModifiersDelayTheKeystrokeUpToTheirLimit) {
  // The terminal has no paste item: the keystroke is its only route.
  const struct {
    const char* what;
    std::optional<std::chrono::nanoseconds> releasedAt;
    std::chrono::nanoseconds waited;
    Path path;
  } rows[] = {
      {"released after 120 ms", 120ms, 150ms, Path{Path::pasted{}}},
      {"still held after 300 ms", std::nullopt, 300ms, Path{Path::noRoute{}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    focusOn(shell_);
    world_.user().modifierChanged(56, Flag::shift);
    auto dictation = begin();
    dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    const auto started = clock_->now();
    auto slot = start(dictation, liveLease());
    const auto performed = finish(slot, [&](std::chrono::nanoseconds at) {
      if (row.releasedAt && at == *row.releasedAt) world_.user().modifierChanged(56, 0);
    });
    EXPECT_EQ(pathOf(performed), row.path);
    EXPECT_GE(clock_->now() - started, row.waited);
    ASSERT_FALSE(diagnostics_.empty());
    EXPECT_EQ(diagnostics_.back().lookup->keyboard,
              row.releasedAt ? KeyboardPasteAvailability::available : KeyboardPasteAvailability::modifiersHeld);
    world_.user().modifierChanged(56, 0);
  }
}

// A field that takes only the keystroke, which the desktop refused Velunor,
// fails for want of the permission (the person can give it), not as a field
// that takes no text; one with a paste item of its own is still pasted into.
TEST_F(FallbackTest, AKeystrokeTheDesktopRefusedIsAMissingPermissionWhereItWasTheOnlyRoute) {
  const auto intoTheTerminal = [this] {
    focusOn(shell_);
    auto dictation = begin();
    dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    return dictation;
  };
  // Refused, or gone with what lent it (the desktop's portal ended): either
  // way the desktop's remote control is missing, not the terminal's paste.
  for (bool* missing : {&keys_.refusing, &keys_.gone}) {
    SCOPED_TRACE(missing == &keys_.refusing ? "refused" : "gone");
    *missing = true;
    const auto dictation = intoTheTerminal();
    const auto denied = run(dictation);
    EXPECT_EQ(denied.execution, failedWith(dictation, Reason::permissionDenied));
    EXPECT_EQ(pathOf(denied), Path{Path::noRoute{}});
    EXPECT_EQ(pasteboard_->writes, 0);
    EXPECT_EQ(shell_.text(), u"$ ");
    *missing = false;
  }

  const auto sent = run(intoTheTerminal());
  EXPECT_EQ(pathOf(sent), Path{Path::pasted{}}) << "the keystroke once given";

  keys_.refusing = true;
  focusOn(body_);
  const auto pasted = run(pasteOnly());
  EXPECT_EQ(pathOf(pasted), Path{Path::pasted{}}) << "the editor's own paste item needs no keystroke";
}

TEST_F(FallbackTest, APasteboardThatCannotBeSavedIsNeverWritten) {
  const struct {
    const char* what;
    std::function<void()> set;
    SnapshotGap gap;
    int snapshots;
  } rows[] = {
      {"changed twice while read", [this] { pasteboard_->copiesDuringSnapshot = 2; }, SnapshotGap::changed, 2},
      {"over budget",
       [this] {
         std::vector<std::shared_ptr<VelunorPlatform::PasteboardItem>> items;
         for (int index = 0; index < 65; ++index) {
           items.push_back(world_.pasteboard().makeItem());
           items.back()->setData(pasteboardTextType, {'x'});
         }
         auto& board = world_.pasteboard();
         VelunorPlatform::waitedAnswer<VelunorPlatform::PasteboardClear>(
             [&](auto answer) { board.clear(std::move(answer)); });
         VelunorPlatform::waitedAnswer<bool>([&](auto answer) { board.write(std::move(items), std::move(answer)); });
       },
       SnapshotGap::overBudget, 1},
      {"unreadable", [this] { world_.failPasteboardItemList(true); }, SnapshotGap::unreadable, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.failPasteboardItemList(false);
    world_.user().copy(u"the user's own");
    pasteboard_->snapshots = 0;
    row.set();
    const auto dictation = pasteOnly();
    const auto delivered = body_.deliveries().size();
    const auto performed = run(dictation);
    EXPECT_EQ(pathOf(performed), (Path{Path::noSnapshot{row.gap}}));
    EXPECT_EQ(performed.execution, failedWith(dictation, Reason::capabilityMissing));
    EXPECT_EQ(pasteboard_->snapshots, row.snapshots);
    EXPECT_EQ(pasteboard_->writes, 0);
    EXPECT_EQ(body_.deliveries().size(), delivered) << "nothing pasted";
  }
}

TEST_F(FallbackTest, OnceTheTextIsStagedTheUsersContentsComeBackWhateverFollowed) {
  const struct {
    const char* what;
    std::function<void()> set;
    Path path;
    RestoreOutcome restore;
    std::u16string left;
    bool pasted;
  } rows[] = {
      {"a copy between the snapshot and the write",
       [this] { pasteboard_->afterSnapshot = [this] { world_.user().copy(u"newer"); }; }, Path{Path::newerCopy{}},
       RestoreOutcome::notNeeded, u"newer", false},
      {"a copy between the write and the press",
       [this] { pasteboard_->afterWrite = [this] { world_.user().copy(u"newer"); }; }, Path{Path::newerCopy{}},
       RestoreOutcome::skippedNewerCopy, u"newer", false},
      {"a final write that fails after the clear",
       [this] {
         world_.failPasteboardWrite(true);
         pasteboard_->afterWrite = [this] { world_.failPasteboardWrite(false); };
       },
       Path{Path::writeFailed{}}, RestoreOutcome::restored, u"the user's own", false},
      {"a copy while the paste settles", [this] { copyAt_ = 100ms; }, Path{Path::pasted{}},
       RestoreOutcome::skippedNewerCopy, u"newer", true},
      {"another writer during the restore",
       [this] { pasteboard_->duringRestore = [this] { world_.user().copy(u"racing"); }; }, Path{Path::pasted{}},
       RestoreOutcome::raced, u"the user's own", true},
      // Last: the refused type stays refused.
      {"a marker that cannot be set", [this] { world_.failPasteboardSetType(std::string(concealingMarker.type)); },
       Path{Path::writeFailed{}}, RestoreOutcome::notNeeded, u"the user's own", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.user().copy(u"the user's own");
    copyAt_.reset();
    row.set();
    const auto dictation = pasteOnly();
    const auto delivered = body_.deliveries().size();
    const auto performed = finish(start(dictation, liveLease()), [this](std::chrono::nanoseconds at) {
      if (copyAt_ == at) world_.user().copy(u"newer");
    });
    EXPECT_EQ(pathOf(performed), row.path);
    EXPECT_EQ(performed.outcome->restore, row.restore);
    EXPECT_EQ(plainText(), row.left);
    EXPECT_EQ(body_.deliveries().size(), delivered + (row.pasted ? 1 : 0));
    if (row.path == Path{Path::writeFailed{}}) {
      EXPECT_EQ(performed.execution, failedWith(dictation, Reason::executionFailed));
    }
    if (row.restore == RestoreOutcome::raced) {
      EXPECT_EQ(performed.outcome->notice, ClipboardNotice::restoreFailed);
      EXPECT_EQ(performed.execution, noReadback(dictation, VelunorCore::UnverifiedReason::clipboardRestoreFailed));
    }
  }
}

TEST_F(FallbackTest, APasteRouteRefusedBeforeItsWriteLeavesThePasteboardAlone) {
  const struct {
    const char* what;
    std::function<void()> set;
    std::function<std::shared_ptr<ActionLease>()> lease;
    std::optional<Path> path;
    std::optional<ActionGateRefusal> refusal;
  } rows[] = {
      {"the lease lost", [] {}, [] { return ActionLease::local(true, nullptr, 0, [] { return false; }); }, std::nullopt,
       ActionGateRefusal{ActionGateRefusal::leaseLost{}}},
      {"the policy forbids the paste",
       [this] {
         refused_.insert({"com.example.editor", ApplicationPolicyOperation::clipboardPaste});
       },
       [] { return liveLease(); }, std::nullopt, ActionGateRefusal{ActionGateRefusal::applicationPolicy{}}},
      {"trust withdrawn at the gate", [this] { gateTrust_->withdrawn = true; }, [] { return liveLease(); },
       Path{Path::refused{}}, ActionGateRefusal{ActionGateRefusal::mutationGate{}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    refused_.clear();
    refusals_.clear();
    gateTrust_->withdrawn = false;
    row.set();
    const auto dictation = pasteOnly();
    const auto owner = world_.pasteboard().lastOwnerChange();
    const auto performed = finish(start(dictation, row.lease()));
    EXPECT_EQ(pathOf(performed), row.path);
    if (row.path) {
      EXPECT_EQ(performed.outcome->restore, RestoreOutcome::notNeeded);
    }
    EXPECT_EQ(refusals_, std::vector{*row.refusal});
    EXPECT_EQ(world_.pasteboard().lastOwnerChange(), owner);
    EXPECT_TRUE(body_.deliveries().empty());
  }
}

TEST_F(FallbackTest, ADisabledPasteItemIsStagedForAndReplacedByTheKeystrokeOrRestoredOver) {
  auto& notes = world_.addApplication({"com.example.notes", "Notes", 1101, {}});
  notes.menu("Edit").addMenuItem("Paste", u'V', 0, false).pastes();
  auto& page = notes.window("Page").addTextField("page", u"");
  queue_.poll();
  auto twoKeys = VelunorPlatform::Simulated::KeyboardLayoutSetup::standard();
  twoKeys.keys[50] = u"v";
  const struct {
    const char* what;
    VelunorPlatform::Simulated::KeyboardLayoutSetup layout;
    Path path;
    bool pasted;
  } rows[] = {
      {"the keystroke can be sent", VelunorPlatform::Simulated::KeyboardLayoutSetup::standard(), Path{Path::pasted{}},
       true},
      {"two keys type v", twoKeys, Path{Path::noRoute{}}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    world_.setKeyboardLayout(row.layout);
    focusOn(page);
    world_.user().copy(u"the user's own");
    auto dictation = begin();
    dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    const auto delivered = page.deliveries().size();
    const auto performed = run(dictation);
    EXPECT_EQ(pathOf(performed), row.path);
    EXPECT_EQ(performed.outcome->restore, RestoreOutcome::restored) << "the staged text was put back over";
    EXPECT_EQ(plainText(), u"the user's own");
    EXPECT_EQ(page.deliveries().size(), delivered + (row.pasted ? 1u : 0u));
    ASSERT_FALSE(diagnostics_.empty());
    EXPECT_EQ(diagnostics_.back().lookup->menu, PasteLookupDiagnostic::Menu::commandDisabled);
    if (row.pasted) {
      EXPECT_EQ(diagnostics_.back().transport, PasteTransportKind::keyboard);
    }
  }
}

TEST_F(FallbackTest, ExecuteHandsEveryOutcomeOnAndAnswersTheExecution) {
  const auto dictation = pasteOnly();
  std::optional<ActionExecution> answered;
  boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                        executor_->execute(dictation.action, dictation.target, dictation.snapshot, {}, liveLease()),
                        [&](std::exception_ptr error, ActionExecution execution) {
                          EXPECT_FALSE(error);
                          answered = std::move(execution);
                        });
  for (int step = 0; !answered && step < 100; ++step) {
    while (queue_.poll() > 0) {
    }
    world_.clock().advance(10ms);
  }
  EXPECT_EQ(answered, noReadback(dictation));
  ASSERT_EQ(outcomes_.size(), 1u);
  EXPECT_EQ(outcomes_[0].path, Path{Path::pasted{}});
  EXPECT_TRUE(ClipboardReport::from(outcomes_[0]).usedClipboard);
}

TEST_F(FallbackTest, ATerminalsSecondDictationIsSpacedAfterItsFirstPaste) {
  // The terminal's prompt takes text only by paste, here by the keystroke.
  const auto dictate = [this](std::string text) {
    auto dictation = begin(RequestedOperation::insert, std::move(text));
    dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    const auto performed = run(dictation);
    EXPECT_EQ(pathOf(performed), Path{Path::pasted{}});
    EXPECT_TRUE(performed.outcome && performed.outcome->pasteAccepted);
  };
  focusOn(shell_);
  dictate("hello");
  dictate("world");
  EXPECT_EQ(shell_.text(), u"$ hello world");
  world_.user().click(shell_);
  queue_.poll();
  dictate("again");
  EXPECT_EQ(shell_.text(), u"$ hello worldagain") << "a click between leaves the text as it came";
  EXPECT_EQ(plainText(), u"the user's own");
}

}  // namespace
}  // namespace VelunorAgent::clipboard_fallback_test

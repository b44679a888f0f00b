// The shell's own translations between target enums, checked over every
// case of the generated lists; and the wrappers of the core's target
// objects, which own one core handle each.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelunorCore/generated/target_ports_converters.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/target_vocabulary.hpp"
#include "values/target_object_entries.h"

namespace VelunorCore::target_binding_test {

std::string lowerFirst(std::string_view name) {
  std::string lowered(name);
  if (!lowered.empty()) lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
  return lowered;
}

TEST(TargetVocabulary, EveryCaptureErrorPairsWithTheFailureOfItsNameAndBack) {
  ASSERT_EQ(allCases<TargetCaptureError>().size(), allCases<TargetCaptureFailure>().size());
  for (const auto error : allCases<TargetCaptureError>()) {
    SCOPED_TRACE(caseName(error));
    const auto failure = targetCaptureFailure(error);
    EXPECT_EQ(caseName(failure), lowerFirst(caseName(error)));
    EXPECT_EQ(static_cast<std::int32_t>(failure), static_cast<std::int32_t>(error)) << "both cross as one tag";
    EXPECT_EQ(targetCaptureError(failure), error);
  }
}

TEST(TargetVocabulary, EveryTargetChangeIsReportedAsItsFocusChange) {
  const struct {
    TargetChange change;
    FocusChange reported;
  } cases[] = {
      {TargetChange::differentApplication, FocusChange::applicationSwitched},
      {TargetChange::applicationRelaunched, FocusChange::applicationTerminated},
      {TargetChange::differentElement, FocusChange::focusMoved},
      {TargetChange::elementGone, FocusChange::targetDestroyed},
      {TargetChange::roleChanged, FocusChange::focusMoved},
      {TargetChange::noFocus, FocusChange::focusMoved},
      {TargetChange::unreadable, FocusChange::unverifiable},
      {TargetChange::untrusted, FocusChange::unverifiable},
  };
  std::vector<TargetChange> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.change));
    EXPECT_EQ(reportedFocusChange(c.change), c.reported);
    covered.push_back(c.change);
  }
  EXPECT_EQ(covered, std::vector<TargetChange>(allCases<TargetChange>().begin(), allCases<TargetChange>().end()))
      << "every case, each once";
  // A difference never reads as an edit of the text, which keeps a watch.
  for (const auto change : allCases<TargetChange>()) EXPECT_NE(reportedFocusChange(change), FocusChange::textChanged);
}

TEST(TargetVocabulary, ACaptureErrorDescribesItselfByItsQualifiedName) {
  EXPECT_EQ(describe(TargetCaptureError::ApplicationPolicy), "VelunorCore.TargetCaptureError.ApplicationPolicy");
  EXPECT_EQ(describe(TargetCaptureError::Untrusted), "VelunorCore.TargetCaptureError.Untrusted");
}

// Each wrapper is lifted from a fresh core handle, used twice (every call
// takes a clone, so the owned handle outlives the calls) and dropped.
TEST(TargetWrappers, ADroppedWrapperReleasesItsCoreObjectAndAHandlelessOneNothing) {
  const struct {
    const char* name;
    std::function<std::shared_ptr<void>()> liftAndUse;
  } cases[] = {
      {"FocusChanges",
       [] {
         auto changes = BoundaryConverter<std::shared_ptr<FocusChanges>>::lift(velunor_test_target_focus_changes());
         EXPECT_TRUE(changes->isActive());
         changes->changed(FocusChange::textChanged);
         EXPECT_TRUE(changes->isActive()) << "a text change keeps the listening";
         return std::shared_ptr<void>(changes);
       }},
      {"FocusWatchImpl",
       [] {
         auto watch = BoundaryConverter<std::shared_ptr<FocusWatch>>::lift(velunor_test_target_focus_watch());
         EXPECT_NE(dynamic_cast<FocusWatchImpl*>(watch.get()), nullptr) << "an even handle is the core's";
         EXPECT_TRUE(watch->observesElement());
         watch->stop();
         return std::shared_ptr<void>(watch);
       }},
      {"ContextReadsImpl",
       [] {
         auto reads = BoundaryConverter<std::shared_ptr<ContextReads>>::lift(velunor_test_target_held_reads());
         EXPECT_NE(dynamic_cast<ContextReadsImpl*>(reads.get()), nullptr);
         EXPECT_TRUE(reads->trusted());
         EXPECT_EQ(reads->text(Utf16Range{0, 2}), (std::vector<std::uint16_t>{u'a', u'b'}));
         return std::shared_ptr<void>(reads);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = velunor_test_target_objects_alive();
    auto wrapper = c.liftAndUse();
    EXPECT_EQ(velunor_test_target_objects_alive(), before + 1) << "held by the wrapper's one handle";
    wrapper.reset();
    EXPECT_EQ(velunor_test_target_objects_alive(), before) << "released when the wrapper went";
  }

  // Handle-less wrappers free nothing when they go: the live object beside
  // them stays alive and usable.
  const auto held = BoundaryConverter<std::shared_ptr<FocusChanges>>::lift(velunor_test_target_focus_changes());
  const auto alive = velunor_test_target_objects_alive();
  {
    const auto changes = std::make_shared<FocusChanges>(FocusChanges::NoHandle{});
    const auto watch = std::make_shared<FocusWatchImpl>(FocusWatchImpl::NoHandle{});
    const auto reads = std::make_shared<ContextReadsImpl>(ContextReadsImpl::NoHandle{});
  }
  EXPECT_EQ(velunor_test_target_objects_alive(), alive);
  EXPECT_TRUE(held->isActive());
}

}  // namespace VelunorCore::target_binding_test

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "target_test_support.hpp"

namespace velunor::session::testing {
namespace {

using protocol::generated::RequestedOperation;
using target::CapturedContext;
using target::ClearedTarget;
using target::ContextAnchor;
using target::ContextGap;
using Gap = ContextGap::Kind;

TEST(ContextCapture, OneCapturePerAdmission) {
  const auto field = InMemoryField::make(desktop_target(), units("Hello world"), {5, 5});
  const ClearedTarget cleared(field->captured());
  const auto grant = grant_for(cleared.target());

  const CapturedContext first = target::capture_context(*field, cleared, insert, grant);
  EXPECT_EQ(first.anchor, ContextAnchor::caret(5));
  EXPECT_EQ(first.before, "Hello");
  const FieldCalls after_first = field->calls();

  // A copy shares the latch: the second capture never reaches the reader.
  const ClearedTarget copy = cleared;
  EXPECT_TRUE(copy.context_latch_set());
  EXPECT_EQ(target::capture_context(*field, copy, insert, grant),
            CapturedContext::unanchored(target_id(1), insert, Gap::alreadyCaptured));
  EXPECT_EQ(field->calls().context_reads, after_first.context_reads);
  EXPECT_EQ(field->calls().trusted, after_first.trusted);
  EXPECT_EQ(field->calls().text, after_first.text);
}

TEST(ContextCapture, ForeignGrantLeavesTheLatchClear) {
  const auto field = InMemoryField::make(desktop_target(), units("Hello"), {0, 0});
  const ClearedTarget cleared(field->captured());
  auto grant = grant_for(cleared.target());
  grant.target_id = target_id(2);
  EXPECT_EQ(target::capture_context(*field, cleared, insert, grant),
            CapturedContext::unanchored(target_id(1), insert, Gap::foreignGrant));
  EXPECT_FALSE(cleared.context_latch_set());
  EXPECT_EQ(field->calls().context_reads, 0);
}

TEST(ContextCapture, WithoutAReaderTheTextIsUnreadable) {
  const auto field = InMemoryField::make(desktop_target(), units("Hello"), {0, 0});
  field->set_reader_available(false);
  const ClearedTarget cleared(field->captured());
  EXPECT_EQ(target::capture_context(*field, cleared, insert, grant_for(cleared.target())),
            CapturedContext::unanchored(target_id(1), insert, Gap::textUnreadable));
}

TEST(ContextCapture, AnchorOnlyGrantWithholdsTheSelection) {
  const auto field = InMemoryField::make(desktop_target(), units("Hello world"), {0, 5});
  const ClearedTarget cleared(field->captured());
  const CapturedContext context =
      target::capture_context(*field, cleared, replace, grant_for(cleared.target(), target::ContextReach::anchorOnly));
  EXPECT_EQ(context.text, target::ContextText::omitted(Gap::selectionWithheld));
  EXPECT_TRUE(context.local_selection_digest.has_value());
}

TEST(ContextCapture, ClonesRacingForOneLatchLetExactlyOneRead) {
  const auto field = InMemoryField::make(desktop_target(), units("Hello"), {0, 0});
  for (int round = 0; round < 50; ++round) {
    const ClearedTarget cleared(field->captured());
    const auto grant = grant_for(cleared.target());
    std::atomic<int> read{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, clone = cleared] {
        const CapturedContext context = target::capture_context(*field, clone, insert, grant);
        if (context.anchor.gap() == nullptr) ++read;
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(read.load(), 1);
  }
  EXPECT_EQ(field->calls().context_reads, 50);
}

TEST(ContextCapture, ReplacementOverAFoundSelectionOnce) {
  const auto field = InMemoryField::make(desktop_target(), units("Hello world"), {6, 11});
  const ClearedTarget cleared(field->captured());
  const auto grant = grant_for(cleared.target());
  const CapturedContext found = target::capture_context(*field, cleared, insert, grant);
  ASSERT_EQ(found.anchor, ContextAnchor::unanchored(Gap::selectionNotCaret));

  const CapturedContext replacement = target::capture_replacement_over(*field, cleared, found, grant);
  EXPECT_EQ(replacement.operation, replace);
  EXPECT_EQ(replacement.anchor, ContextAnchor::selection({6, 11}));
  EXPECT_EQ(replacement.selected, "world");
  EXPECT_EQ(target::capture_replacement_over(*field, cleared, found, grant),
            CapturedContext::unanchored(target_id(1), replace, Gap::alreadyCaptured));

  // Only an insert that met a selection is replaced.
  const ClearedTarget other(field->captured());
  EXPECT_EQ(target::capture_replacement_over(*field, other, replacement, grant),
            CapturedContext::unanchored(target_id(1), replace, Gap::alreadyCaptured));
  EXPECT_FALSE(other.replacement_latch_set());
  CapturedContext foreign = found;
  foreign.target_id = target_id(3);
  EXPECT_EQ(target::capture_replacement_over(*field, other, foreign, grant),
            CapturedContext::unanchored(target_id(1), replace, Gap::foreignGrant));
}

}  // namespace
}  // namespace velunor::session::testing

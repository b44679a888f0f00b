#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/client_events.hpp"
#include "velunor/protocol/generated/legacy_target.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/server_hello.hpp"
#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/protocol/generated/text_context.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::expect_root_checks_of_the_table;

// The checks each type runs on its value as a whole are the ones the root
// check table lists for it.
TEST(LiveWireTypes, RootChecksAreThoseOfTheRootCheckTable) {
  expect_root_checks_of_the_table<TextContext>(
      R"({"before":"a","selected":"bc","after":"","selectionRange":{"start":1,"end":3},"revision":2})");
  expect_root_checks_of_the_table<RevisedTextContext>(R"({"before":"","selected":"","after":"","revision":2})");
  expect_root_checks_of_the_table<SelectionRange>(R"({"start":1,"end":3})");
  expect_root_checks_of_the_table<TextHash>("\"" + live_test::repeat("ab", 32) + "\"");
  expect_root_checks_of_the_table<Cursor>(R"("bmV4dA")");
  expect_root_checks_of_the_table<TranscriptText>(R"("hello")");
  expect_root_checks_of_the_table<AudioEnded>(R"({"type":"audioEnded","frameCount":3})");
  expect_root_checks_of_the_table<ContextTooLarge>(R"({"_tag":"ContextTooLarge","field":"total","max":1})");
  expect_root_checks_of_the_table<DictationTooLong>(R"({"_tag":"DictationTooLong","maxDurationMs":1})");
  expect_root_checks_of_the_table<SessionFailure>(R"({"_tag":"DictationTooLong","maxDurationMs":1})");
  expect_root_checks_of_the_table<SessionError>(
      R"({"type":"error","error":{"_tag":"InvalidAudio","reason":"sequenceGap"},"traceId":"0123456789abcdef0123456789abcdef"})");
  expect_root_checks_of_the_table<ActionStale>(R"({"status":"stale","actionId":")" + std::string(live_test::kAction) +
                                               R"(","observedRevision":1,"error":"textChanged"})");
  expect_root_checks_of_the_table<ServerHello>(
      R"({"type":"serverHello","protocolVersion":1,"serverVersion":"1.0.0","acceptedCapabilities":{"audioStreaming":true,)"
      R"("focusedElement":true,"readSelection":true,"readSurroundingText":true,"insertText":true,"syntheticKeys":true,)"
      R"("clipboard":true}})");
  expect_root_checks_of_the_table<LegacyTarget>(
      R"({"id":")" + std::string(live_test::kTarget) +
      R"(","application":{"bundleId":"com.example.Notes"},)"
      R"("role":"textField","editable":true,"secureState":"unknown","capabilities":{"readSelection":true,)"
      R"("readSurroundingText":true,"insertText":true,"replaceSelection":true,"replaceRange":true,"syntheticKeys":true}})");
}

}  // namespace
}  // namespace velunor::protocol::generated

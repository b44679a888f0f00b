// Synchronous calls over the crafted core: every status a call can report,
// including those no real core produces.

#include <gtest/gtest.h>

#include <string>

#include "VelunorCore/generated/sample_converters.hpp"
#include "crafted_core.h"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace {

using Kind = BoundaryInternalError::Kind;

void answer(std::int8_t code, std::string error = {}, bool nullData = false) {
  crafted_set_status(code, error.data(), error.size(), nullData ? 1 : 0);
}

auto readFailure = [](CoreBuffer buffer) { return liftBuffer<Failure>(buffer); };

// The kind and description a status-code failure throws.
BoundaryInternalError thrown(std::int8_t code, std::string error = {}, bool nullData = false) {
  answer(code, std::move(error), nullData);
  try {
    (void)makeCoreCall(crafted_call);
  } catch (const BoundaryInternalError& failure) {
    return failure;
  }
  return BoundaryInternalError(Kind::unexpectedNullPointer);
}

TEST(MakeCoreCall, SuccessAnswersTheEntrysValue) {
  answer(0);
  EXPECT_EQ(makeCoreCall(crafted_call), 42);
  EXPECT_EQ(coreCall(crafted_call), 42);
  EXPECT_EQ(coreCall(crafted_call, [](std::int32_t raw) { return raw + 1; }), 43);
}

TEST(MakeCoreCall, TypedErrorsAreReadByTheErrorReader) {
  answer(1, std::string("\0\0\0\2\0\0\0\7", 8));
  const auto outcome = makeCoreCall(crafted_call, readFailure);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), Failure{Failure::tooLarge{7}});

  const auto wrapped = coreCallWithError<Failure>(crafted_call);
  ASSERT_FALSE(wrapped);
  ASSERT_NE(wrapped.error().typed(), nullptr);
  EXPECT_EQ(*wrapped.error().typed(), Failure{Failure::tooLarge{7}});
}

TEST(MakeCoreCall, ATypedErrorWithASurplusByteIsIncompleteData) {
  answer(1, std::string("\0\0\0\3\0", 5));
  try {
    (void)makeCoreCall(crafted_call, readFailure);
    ADD_FAILURE() << "no failure";
  } catch (const BoundaryInternalError& failure) {
    EXPECT_EQ(failure.kind(), Kind::incompleteData);
  }
  const auto wrapped = coreCallWithError<Failure>(crafted_call);
  ASSERT_FALSE(wrapped);
  ASSERT_NE(wrapped.error().internal(), nullptr);
  EXPECT_EQ(wrapped.error().internal()->kind(), Kind::incompleteData);
}

TEST(MakeCoreCall, StatusesBecomeTheirBoundaryErrors) {
  const auto noReader = thrown(1, std::string("\0\0\0\3", 4));
  EXPECT_EQ(noReader.kind(), Kind::unexpectedCoreCallError);
  EXPECT_EQ(noReader.description(), "CALL_ERROR but no errorClass specified");

  EXPECT_EQ(thrown(2, "abc"), BoundaryInternalError::corePanic("abc"));
  EXPECT_EQ(thrown(2, ""), BoundaryInternalError::corePanic("core panicked"));
  EXPECT_EQ(thrown(2, "lost", true), BoundaryInternalError::corePanic(""))
      << "a length without data is left alone: no free, no stop";
  EXPECT_EQ(thrown(2, "\xFF!"), BoundaryInternalError::corePanic("\xEF\xBF\xBD!"));

  const auto unknown = thrown(4);
  EXPECT_EQ(unknown.kind(), Kind::unexpectedCoreCallStatusCode);
  EXPECT_EQ(unknown.description(), "Unexpected CoreCallStatus code");
}

TEST(MakeCoreCallDeathTest, CancelledAndUnreadableCallsStopTheProcess) {
  answer(3);
  EXPECT_DEATH((void)makeCoreCall(crafted_call), "Cancellation not supported yet");
  answer(2, "broken");
  EXPECT_DEATH((void)coreCall(crafted_call), "broken") << "an operation without a typed error stops";
}

}  // namespace
}  // namespace VelunorCore

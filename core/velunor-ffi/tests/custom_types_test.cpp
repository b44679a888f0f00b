// Types that cross in the form of another: wire text types through their
// constructors, named types as their case names, mirrors through their
// conversions, and types written by hand.
#include <gtest/gtest.h>

#include <string>

#include "sample_buffers.hpp"
#include "sample_hand_types.hpp"
#include "velunor/ffi/generated/sample_converters.hpp"

namespace {

using namespace velunor::ffi;
using namespace velunor::ffi::testing;
namespace g = velunor::ffi::generated;
namespace sample = velunor::ffi::sample;
using velunor::protocol::generated::ActionId;
using velunor::protocol::generated::FieldState;
using velunor::protocol::runtime::NativeText;

const std::string valid_id = "123e4567-e89b-42d3-a456-426614174000";
const std::string upper_id = "123E4567-E89B-42D3-A456-426614174000";

// A length, then the text.
Bytes string_bytes(const std::string& text) {
  return bytes({{0, 0, 0, static_cast<std::uint8_t>(text.size())}, text_bytes(text)});
}

TEST(CustomTextTypes, CrossAsTheirTextWithALengthInsideAValueAndWithoutOneAlone) {
  const auto made = ActionId::make(NativeText::from_text(valid_id));
  ASSERT_TRUE(made.has_value()) << made.error();
  const ActionId id = *made;
  EXPECT_EQ(lowered(id), text_bytes(valid_id));
  const auto alone = lift<ActionId>(text_bytes(valid_id));
  ASSERT_TRUE(alone.has_value()) << alone.error();
  EXPECT_EQ(*alone, id);
  const g::Request request{id, FieldState::hasText};
  const Bytes golden = bytes({string_bytes(valid_id), {0, 0, 0, 2}});
  const auto nested = lift<g::Request>(golden);
  ASSERT_TRUE(nested.has_value()) << nested.error();
  EXPECT_EQ(*nested, request);
}

TEST(CustomTextTypes, ATextItsConstructorRefusesFailsUnderTheContextOfTheType) {
  const std::string refused_text = upper_id;
  auto refused = lift<ActionId>(text_bytes(refused_text));
  ASSERT_FALSE(refused.has_value());
  const auto decode = ActionId::make(NativeText::from_text(refused_text));
  ASSERT_FALSE(decode.has_value());
  EXPECT_EQ(refused.error().message,
            std::string("Lifting custom type `velunor::protocol::generated::ActionId` from FFI "
                        "type `std::string` failed at ") +
                place_of("custom ActionId "));
  ASSERT_EQ(refused.error().causes.size(), 1u);
  EXPECT_EQ(refused.error().causes[0], decode.error().display());
  EXPECT_EQ(refused.error().display(), refused.error().message + "\nCaused by: " + decode.error().display());
  // Nested, the same refusal comes from a length-prefixed text.
  const Bytes nested = bytes({{1}, string_bytes(refused_text)});
  g::Holder holder{sample::HandSpan{1, 2}, sample::HandSignal::on, sample::HandName::north, {}, {}};
  Bytes written = lowered(holder);
  written.resize(written.size() - 5);  // drop the absent id and the empty sequence
  written.insert(written.end(), nested.begin(), nested.end());
  written.insert(written.end(), {0, 0, 0, 0});
  EXPECT_EQ(lift<g::Holder>(written).error(), refused.error());
}

TEST(CustomTextTypes, ARemoteEnumCrossesByCaseNumber) {
  EXPECT_EQ(lowered(FieldState(FieldState::empty)), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(lift<FieldState>(Bytes{0, 0, 0, 3}).value(), FieldState(FieldState::unknown));
  EXPECT_EQ(lift_failure<FieldState>(Bytes{0, 0, 0, 4}), "Invalid FieldState enum value: 4");
}

TEST(NamedTypes, CrossAsTheCaseNameAndOnlyAnExactNameIsAMember) {
  EXPECT_EQ(lowered(g::Outcome::timedOut), (Bytes{0, 0, 0, 8, 't', 'i', 'm', 'e', 'd', 'O', 'u', 't'}));
  // A keyword case keeps its documented name across the boundary.
  EXPECT_EQ(lowered(g::Outcome::default_), (Bytes{0, 0, 0, 7, 'd', 'e', 'f', 'a', 'u', 'l', 't'}));
  const std::string context =
      std::string("Lifting custom type `velunor::ffi::generated::Outcome` from FFI type `std::string` failed at ") +
      place_of("named Outcome ");
  for (const char* text : {"TimedOut", "timedout", "timedOut ", "", "default_"}) {
    SCOPED_TRACE(text);
    const std::string name(text);
    Bytes wire{0, 0, 0, static_cast<std::uint8_t>(name.size())};
    wire.insert(wire.end(), name.begin(), name.end());
    EXPECT_EQ(lift_failure<g::Outcome>(wire), context + "\nCaused by: Outcome: not a member");
  }
}

TEST(MappedTypes, TypesWrittenByHandCrossByCaseAsDeclaredNotByPosition) {
  // HandSignal declares off before on; the boundary numbers on 1 and off 2.
  EXPECT_EQ(lowered(sample::HandSignal::on), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(lift<sample::HandSignal>(Bytes{0, 0, 0, 2}).value(), sample::HandSignal::off);
  EXPECT_EQ(lift_failure<sample::HandSignal>(Bytes{0, 0, 0, 3}), "Invalid HandSignal enum value: 3");
  EXPECT_EQ(lowered(sample::HandName::north), (Bytes{0, 0, 0, 5, 'n', 'o', 'r', 't', 'h'}));
  EXPECT_EQ(lift<sample::HandName>(Bytes{0, 0, 0, 5, 's', 'o', 'u', 't', 'h'}).value(), sample::HandName::south);
  EXPECT_EQ(lift_failure<sample::HandName>(Bytes{0, 0, 0, 1, 'x'}),
            std::string("Lifting custom type `velunor::ffi::sample::HandName` from FFI type `std::string` failed "
                        "at ") +
                place_of("named HandName ") + "\nCaused by: HandName: not a member");
}

TEST(MirrorTypes, CrossAsTheirMirrorAndRefuseWhatDoesNotConvert) {
  const sample::HandSpan span{3, 5};
  EXPECT_EQ(lowered(span), (Bytes{0, 0, 0, 3, 0, 0, 0, 3}));
  EXPECT_EQ(lift<sample::HandSpan>(Bytes{0, 0, 0, 3, 0, 0, 0, 3}).value(), span);
  EXPECT_EQ(lift_failure<sample::HandSpan>(Bytes{0, 0, 0, 3, 0, 0, 0, 0}),
            std::string("Lifting custom type `velunor::ffi::sample::HandSpan` from FFI type "
                        "`velunor::ffi::generated::SpanMirror` failed at ") +
                place_of("custom HandSpan ") + "\nCaused by: HandSpan: an empty span");
  // The mirror's own read failures come first.
  EXPECT_EQ(lift_failure<sample::HandSpan>(Bytes{0, 0, 0, 3}), "not enough bytes remaining in buffer (0 < 4)");
}

TEST(MirrorTypes, AnOutwardTypeRefusesEveryReadOfAWellFormedMirror) {
  EXPECT_EQ(lowered(sample::HandNotice{7}), (Bytes{0, 0, 0, 7, 0, 0, 0, 0}));
  EXPECT_EQ(lift_failure<sample::HandNotice>(Bytes{0, 0, 0, 7, 0, 0, 0, 0}),
            std::string("Lifting custom type `velunor::ffi::sample::HandNotice` from FFI type "
                        "`velunor::ffi::generated::SpanMirror` failed at ") +
                place_of("custom HandNotice ") + "\nCaused by: HandNotice: the core only hands this value out");
  EXPECT_EQ(lift_failure<sample::HandNotice>(Bytes{0, 0}), "not enough bytes remaining in buffer (2 < 4)");
}

}  // namespace

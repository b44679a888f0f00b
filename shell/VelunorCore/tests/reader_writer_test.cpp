// The shell's reader and writer against the boundary's byte layout, and the
// whole-buffer lift and lower over buffers of the real core.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "VelunorCore/generated/sample_converters.hpp"
#include "test_buffers.hpp"

namespace VelunorCore {
namespace {

using testing::Bytes;
using Kind = BoundaryInternalError::Kind;

template <typename T>
Bytes written(const T& value) {
  BoundaryWriter out;
  BoundaryConverter<T>::write(value, out);
  return out.bytes();
}

TEST(BoundaryBytes, ValuesWriteTheirGoldenBytesAndReadBack) {
  Optionals text;
  text.label = "abc";
  EXPECT_EQ(written(text), (Bytes{1, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0}));
  EXPECT_EQ(written(Optionals{}), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(liftBuffer<Optionals>(testing::coreBytes(written(text))), text);

  Sequences numbers;
  numbers.numbers = {1, 2};
  EXPECT_EQ(written(numbers), (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(liftBuffer<Sequences>(testing::coreBytes(written(numbers))), numbers);

  BoundaryWriter empty;
  empty.writeString("");
  EXPECT_EQ(empty.bytes(), (Bytes{0, 0, 0, 0})) << "an empty text inside a value";
  EXPECT_EQ(testing::taken(lowerString("")), Bytes{}) << "an empty text as a whole argument";
  EXPECT_EQ(testing::taken(lowerString("hé")), (Bytes{'h', 0xC3, 0xA9}));

  BoundaryWriter duration;
  duration.writeDuration(1.5);
  EXPECT_EQ(duration.bytes(), (Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0x1D, 0xCD, 0x65, 0x00}));
  BoundaryReader back(duration.bytes());
  EXPECT_EQ(back.readDuration(), 1.5);
}

// Where the shell reads what the core would refuse, on purpose.
TEST(BoundaryBytes, TheShellRepairsWhatTheCoreRefuses) {
  const Bytes two{2};
  BoundaryReader boolean(two);
  EXPECT_TRUE(boolean.readBool()) << "any non-zero byte is true";

  const Bytes invalid{0, 0, 0, 2, 0xFF, 0xFE};
  BoundaryReader text(invalid);
  EXPECT_EQ(text.readString(), "\xEF\xBF\xBD\xEF\xBF\xBD") << "two U+FFFD";

  EXPECT_EQ(liftString(CoreBuffer{0, 0, nullptr}), "") << "a whole text without data is empty";
  EXPECT_EQ(liftString(testing::coreBytes({'o', 0xC3, 'k'})), "o\xEF\xBF\xBDk");
  EXPECT_FALSE(liftBool(0));
  EXPECT_TRUE(liftBool(2));
  EXPECT_EQ(lowerBool(true), 1);
}

struct Refusal {
  const char* name;
  Bytes bytes;
  Kind kind;
};

class BoundaryRefusals : public ::testing::TestWithParam<Refusal> {};

// Each failure of a whole-buffer lift; the buffer is released all the same
// (the leak checker would see one kept, the address checker one freed twice).
TEST_P(BoundaryRefusals, AreThrownAsTheirKind) {
  const auto& refusal = GetParam();
  try {
    (void)liftWith(testing::coreBytes(refusal.bytes), [](BoundaryReader& in) {
      // An optional text, then nothing.
      return in.readTag() ? std::optional<std::string>(in.readString()) : std::nullopt;
    });
    ADD_FAILURE() << "no refusal";
  } catch (const BoundaryInternalError& error) {
    EXPECT_EQ(error.kind(), refusal.kind);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WholeBuffers, BoundaryRefusals,
    ::testing::Values(Refusal{"TagZeroAndOneMoreByte", {0, 9}, Kind::incompleteData},
                      Refusal{"EmptyBufferHasNoTag", {}, Kind::bufferOverflow},
                      Refusal{"TagTwo", {2}, Kind::unexpectedOptionalTag},
                      Refusal{"CountFiveWithFourBytes", {1, 0, 0, 0, 5, 'a', 'b', 'c', 'd'}, Kind::bufferOverflow},
                      Refusal{"NegativeCount", {1, 0xFF, 0xFF, 0xFF, 0xFF}, Kind::bufferOverflow},
                      Refusal{"ValueThenOneMoreByte", {1, 0, 0, 0, 1, 'a', 0}, Kind::incompleteData}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(BoundaryBytes, EnumCasesOutsideTheDeclaredOnesAreRefused) {
  for (const std::int32_t number : {0, 4, -1}) {
    BoundaryWriter out;
    out.writeInt(number);
    BoundaryReader in(out.bytes());
    EXPECT_THROW((void)BoundaryConverter<Fieldless>::read(in), BoundaryInternalError) << number;
  }
}

TEST(BoundaryBytes, AHugeCountInATinyBufferFailsWithoutReserving) {
  // labels: 2147483647 elements announced, six bytes follow.
  const Bytes bytes{0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 'x', 0};
  BoundaryReader in(bytes);
  EXPECT_EQ(in.reservable(2147483647), bytes.size());
  try {
    (void)BoundaryConverter<Sequences>::read(in);
    ADD_FAILURE() << "no refusal";
  } catch (const BoundaryInternalError& error) {
    EXPECT_EQ(error.kind(), Kind::bufferOverflow);
  }
}

TEST(BoundaryBytes, AReadThatFailsLeavesTheOffset) {
  const Bytes short_{0, 0, 0};
  BoundaryReader in(short_);
  EXPECT_THROW((void)in.readInt<std::uint32_t>(), BoundaryInternalError);
  EXPECT_EQ(in.offset(), 0u);
  const Bytes seven{7};
  BoundaryReader tag(seven);
  EXPECT_THROW((void)tag.readTag(), BoundaryInternalError);
  EXPECT_EQ(tag.offset(), 0u);
}

TEST(BoundaryBytesDeathTest, DurationsOutsideTheBoundsStopTheProcess) {
  BoundaryWriter out;
  EXPECT_DEATH(out.writeDuration(-0.5), "Invalid duration, must be non-negative");
  EXPECT_DEATH(out.writeDuration(std::numeric_limits<double>::quiet_NaN()), "must be a number");
  EXPECT_DEATH(out.writeDuration(1e20), "exceeds the bounds");
  EXPECT_DEATH((void)liftBuffer<Pair>(CoreBuffer{0, 0, nullptr}), "no data");
}

}  // namespace
}  // namespace VelunorCore

// The rules every generated converter follows, on the sample family: the
// layout of each kind, and every way a read refuses bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "sample_buffers.hpp"
#include "velunor/ffi/generated/sample_converters.hpp"
#include "velunor/ffi/generated/sample_more_converters.hpp"

namespace {

using namespace velunor::ffi;
using namespace velunor::ffi::testing;
namespace g = velunor::ffi::generated;
using velunor::async::Duration;

const Bytes u32_2{0, 0, 0, 2};

g::Scalars sample_scalars() {
  return g::Scalars{true, 0xAB, 0x1234, 0xDEADBEEF, 0x0102030405060708, -2,
                    -3,   1.5F, -0.25,  "héllo",    {0, 255},           Duration::of(1, 500'000'000)};
}

TEST(ConverterLayout, AnEnumCaseIsItsNumberThenItsFields) {
  const g::Phase listening{g::Phase::listening{7, "hi"}};
  const Bytes golden = bytes({{0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 7}, {1}, {0, 0, 0, 2, 'h', 'i'}});
  EXPECT_EQ(lowered(listening), golden);
  EXPECT_EQ(lift<g::Phase>(golden).value(), listening);
  // A fieldless enum is its number alone; a skipped number stays skipped.
  EXPECT_EQ(lowered(g::Gapped::four), (Bytes{0, 0, 0, 4}));
  EXPECT_EQ(lowered(g::Failure{g::Failure::refused{}}), (Bytes{0, 0, 0, 3}));
}

TEST(ConverterLayout, EveryFixedWidthKindIsBigEndianInItsOwnWidth) {
  const Bytes golden = bytes({{1},
                              {0xAB},
                              {0x12, 0x34},
                              {0xDE, 0xAD, 0xBE, 0xEF},
                              {1, 2, 3, 4, 5, 6, 7, 8},
                              {0xFF, 0xFF, 0xFF, 0xFE},
                              {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD},
                              {0x3F, 0xC0, 0, 0},              // 1.5 as binary32
                              {0xBF, 0xD0, 0, 0, 0, 0, 0, 0},  // -0.25 as binary64
                              {0, 0, 0, 6, 'h', 0xC3, 0xA9, 'l', 'l', 'o'},
                              {0, 0, 0, 2, 0, 255},
                              {0, 0, 0, 0, 0, 0, 0, 1, 0x1D, 0xCD, 0x65, 0}});
  EXPECT_EQ(lowered(sample_scalars()), golden);
  EXPECT_EQ(lift<g::Scalars>(golden).value(), sample_scalars());
}

TEST(ConverterLayout, FloatsPassThroughAsTheirBitPatterns) {
  g::Scalars odd = sample_scalars();
  odd.single = std::numeric_limits<float>::denorm_min();
  odd.double_ = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(lift<g::Scalars>(lowered(odd)).value(), odd);
  odd.double_ = std::numeric_limits<double>::quiet_NaN();
  const Bytes written = lowered(odd);
  EXPECT_EQ(lowered(lift<g::Scalars>(written).value()), written);
}

TEST(ConverterLayout, AbsentAndPresentButEmptyDiffer) {
  struct Case {
    const char* what;
    g::Optionals value;
    Bytes golden;
  };
  const std::vector<Case> cases{
      {"all absent", g::Optionals{}, Bytes{0, 0, 0, 0}},
      {"empty text", g::Optionals{std::string(), {}, {}, {}}, Bytes{1, 0, 0, 0, 0, 0, 0, 0}},
      {"empty sequence", g::Optionals{{}, {}, std::vector<std::string>{}, {}}, Bytes{0, 0, 1, 0, 0, 0, 0, 0}},
      {"one text", g::Optionals{"abc", {}, {}, {}}, Bytes{1, 0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(lowered(c.value), c.golden);
    EXPECT_EQ(lift<g::Optionals>(c.golden).value(), c.value);
  }
  const g::Sequences empty{};
  EXPECT_EQ(lowered(empty), Bytes(20, 0));
  const g::Sequences full{{"a", ""}, {1, 2}, {true, std::nullopt}, {{}, {-1}}, {g::Fieldless::third}};
  EXPECT_EQ(lift<g::Sequences>(lowered(full)).value(), full);
  EXPECT_EQ(lowered(full), bytes({{0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 0},
                                  {0, 0, 0, 2, 0, 1, 0, 2},
                                  {0, 0, 0, 2, 1, 1, 0},
                                  {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {0, 0, 0, 1, 0, 0, 0, 3}}));
}

TEST(ConverterLayout, NanosecondsOfASecondOrMoreCarryIntoTheSeconds) {
  g::Scalars value = sample_scalars();
  Bytes written = lowered(value);
  // The duration closes the record: 2 seconds and 1,500,000,000 nanoseconds.
  const Bytes duration{0, 0, 0, 0, 0, 0, 0, 2, 0x59, 0x68, 0x2F, 0x00};
  std::copy(duration.begin(), duration.end(), written.end() - 12);
  EXPECT_EQ(lift<g::Scalars>(written).value().elapsed, Duration::of(3, 500'000'000));
  const Bytes overflowing{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3B, 0x9A, 0xCA, 0x00};
  std::copy(overflowing.begin(), overflowing.end(), written.end() - 12);
  EXPECT_EQ(lift_failure<g::Scalars>(written), "overflow in Duration::new");
}

TEST(ConverterLayout, ANestedReadLeavesTheCursorRightAfterTheValue) {
  const g::Pair pair{5, "x"};
  Bytes stream = lowered(pair);
  const std::size_t size = stream.size();
  stream.push_back(0xEE);
  ByteReader in(stream);
  EXPECT_EQ(try_read<g::Pair>(in).value(), pair);
  EXPECT_EQ(in.remaining(), 1u);
  EXPECT_EQ(size, 10u);
  // The same bytes lifted whole fail on the surplus byte.
  EXPECT_EQ(lift_failure<g::Pair>(stream), "junk data left in buffer after lifting (count: 1)");
}

TEST(ConverterLayout, EveryValueReadsBackAsWritten) {
  const g::MenuNode tree{"root", {{"a", {}}, {"b", {{"c", {}}}}}};
  EXPECT_EQ(lift<g::MenuNode>(lowered(tree)).value(), tree);
  const g::Bundle bundle{g::Phase{g::Phase::finished{sample_scalars(), {g::Fieldless::first}}},
                         {tree, tree},
                         g::Failure{g::Failure::tooLarge{9}}};
  EXPECT_EQ(lift<g::Bundle>(lowered(bundle)).value(), bundle);
  for (auto outcome : {g::Outcome::applied, g::Outcome::timedOut, g::Outcome::default_}) {
    EXPECT_EQ(lift<g::Outcome>(lowered(outcome)).value(), outcome);
  }
  // An error enum is lowered as the typed error of a call.
  const g::Failure failure{g::Failure::unexpected{"why"}};
  EXPECT_EQ(received(lower_error(failure)), bytes({{0, 0, 0, 1}, {0, 0, 0, 3, 'w', 'h', 'y'}}));
}

// Every way a read refuses bytes, with its exact text.
TEST(ConverterRefusals, EachNamesWhatFailed) {
  struct Case {
    const char* what;
    std::function<std::string()> failure;
    std::string expected;
  };
  const std::string short_four = "not enough bytes remaining in buffer (0 < 4)";
  const std::vector<Case> cases{
      {"empty buffer, first field an enum", [] { return lift_failure<g::Bundle>({}); }, short_four},
      {"empty buffer, first field a string", [] { return lift_failure<g::MenuNode>({}); }, short_four},
      {"empty buffer, first field an i32", [] { return lift_failure<g::Pair>({}); }, short_four},
      {"case 0",
       [] {
         return lift_failure<g::Fieldless>({0, 0, 0, 0});
       },
       "Invalid Fieldless enum value: 0"},
      {"case N+1",
       [] {
         return lift_failure<g::Fieldless>({0, 0, 0, 4});
       },
       "Invalid Fieldless enum value: 4"},
      {"negative case",
       [] {
         return lift_failure<g::Fieldless>({0xFF, 0xFF, 0xFF, 0xFF});
       },
       "Invalid Fieldless enum value: -1"},
      {"skipped case",
       [] {
         return lift_failure<g::Gapped>({0, 0, 0, 3});
       },
       "Invalid Gapped enum value: 3"},
      {"past a skipped case",
       [] {
         return lift_failure<g::Gapped>({0, 0, 0, 5});
       },
       "Invalid Gapped enum value: 5"},
      {"skipped case with fields",
       [] {
         return lift_failure<g::Phase>({0, 0, 0, 3});
       },
       "Invalid Phase enum value: 3"},
      {"the inner enum is named",
       [] {
         return lift_failure<g::Phase>(bytes({{0, 0, 0, 5}, lowered(sample_scalars()), {0, 0, 0, 1, 0, 0, 0, 9}}));
       },
       "Invalid Fieldless enum value: 9"},
      {"a case whose fields are cut short",
       [] {
         return lift_failure<g::Phase>({0, 0, 0, 2, 0, 0, 0});
       },
       "not enough bytes remaining in buffer (3 < 8)"},
      {"Boolean 2", [] { return lift_failure<g::Scalars>({2}); }, "unexpected byte for Boolean"},
      {"option tag 2", [] { return lift_failure<g::Optionals>({2}); }, "unexpected tag byte for Option"},
      {"junk",
       [] {
         return lift_failure<g::Fieldless>({0, 0, 0, 1, 0, 0});
       },
       "junk data left in buffer after lifting (count: 2)"},
      {"negative length",
       [] {
         return lift_failure<g::MenuNode>({0xFF, 0xFF, 0xFF, 0xFE});
       },
       "a count or length of -2 is out of range"},
      {"negative count",
       [] {
         return lift_failure<g::Sequences>({0x80, 0, 0, 0});
       },
       "a count or length of -2147483648 is out of range"},
      {"length past the end",
       [] {
         return lift_failure<g::MenuNode>({0, 0, 0, 5, 'a', 'b', 'c', 'd'});
       },
       "not enough bytes remaining in buffer (4 < 5)"},
      {"invalid UTF-8",
       [] {
         return lift_failure<g::MenuNode>({0, 0, 0, 2, 0xFF, 0xFE, 0, 0, 0, 0});
       },
       "string bytes are not valid UTF-8"},
      {"a surrogate in UTF-8",
       [] {
         return lift_failure<g::MenuNode>({0, 0, 0, 3, 0xED, 0xA0, 0x80, 0, 0, 0, 0});
       },
       "string bytes are not valid UTF-8"},
      {"an overlong form",
       [] {
         return lift_failure<g::MenuNode>({0, 0, 0, 2, 0xC0, 0xAF, 0, 0, 0, 0});
       },
       "string bytes are not valid UTF-8"},
      // Under AddressSanitizer a reserve of 2147483647 strings would abort
      // the test: the reader reserves no more than the bytes can hold.
      {"huge count, short buffer",
       [] {
         return lift_failure<g::Sequences>({0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0});
       },
       "not enough bytes remaining in buffer (2 < 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.failure(), c.expected);
  }
}

TEST(ConverterRefusals, AValueNestedBeyondSixtyFourLevelsFails) {
  auto nested = [](int depth) {
    g::MenuNode node{"leaf", {}};
    for (int i = 1; i < depth; ++i) node = g::MenuNode{"n", {std::move(node)}};
    return node;
  };
  const g::MenuNode deepest_allowed = nested(64);
  EXPECT_EQ(lift<g::MenuNode>(lowered(deepest_allowed)).value(), deepest_allowed);
  EXPECT_EQ(lift_failure<g::MenuNode>(lowered(nested(65))), "value nested deeper than 64 levels");
  // Far deeper bytes stop at the limit instead of exhausting the stack.
  Bytes deep;
  for (int i = 0; i < 100000; ++i) deep.insert(deep.end(), {0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_EQ(lift_failure<g::MenuNode>(deep), "value nested deeper than 64 levels");
}

TEST(ConverterRefusals, ALiftReleasesTheBufferWhateverTheOutcome) {
  // LeakSanitizer reports a buffer a failed lift kept.
  EXPECT_FALSE(lift<g::Scalars>(Bytes{1, 2, 3}).has_value());
  EXPECT_FALSE(lift<g::Fieldless>(Bytes{0, 0, 0, 1, 9}).has_value());
  EXPECT_TRUE(lift<g::Fieldless>(Bytes{0, 0, 0, 1}).has_value());
}

using ConverterWriterDeathTest = ::testing::Test;

TEST_F(ConverterWriterDeathTest, ACountAboveTheLimitStopsTheProcess) {
  ByteWriter out;
  out.put_count(2147483647);
  EXPECT_EQ(out.bytes().size(), 4u);
  EXPECT_DEATH(out.put_count(2147483648U), "a count or length of 2147483648 does not fit the boundary's limit");
}

}  // namespace

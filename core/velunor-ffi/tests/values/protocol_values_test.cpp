// Protocol values on the boundary as the core reads and writes them: text
// types through their constructors, the protocol's enumerations by number.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"

namespace velunor::ffi {
namespace protocol_values_test {

using namespace protocol::generated;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::read_nested;

const std::string uuid = "3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f";

Bytes raw(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes with_length(const std::string& text) {
  const auto n = static_cast<std::uint32_t>(text.size());
  return bytes({{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)},
                raw(text)});
}

// The first line of a failure, and whether a cause follows it.
std::string context_of(const std::string& failure) { return failure.substr(0, failure.find('\n')); }

template <typename T>
std::optional<LiftError> failure_of(const std::expected<T, LiftError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

std::string repeated(const std::string& scalar, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += scalar;
  return text;
}

TEST(ProtocolValues, ActionIdCrossesWholeWithoutALengthAndNestedWithOne) {
  const auto whole = lift<ActionId>(raw(uuid));
  ASSERT_TRUE(whole) << whole.error().display();
  EXPECT_EQ(whole->text(), uuid);
  EXPECT_EQ(lowered(*whole), raw(uuid));

  std::size_t left = 0;
  const auto nested = read_nested<ActionId>(bytes({with_length(uuid), {0xAA}}), &left);
  ASSERT_TRUE(nested) << nested.error().display();
  EXPECT_EQ(*nested, *whole);
  EXPECT_EQ(left, 1u);
}

TEST(ProtocolValues, TextsTheirConstructorsRefuseFailWithTheDecodeErrorAsCause) {
  const struct {
    std::string type;
    std::optional<LiftError> failure;
  } refused[] = {
      {"SessionId", failure_of(read_nested<SessionId>(with_length("3F2B8C4E-1D2A-4B6C-9E8F-0A1B2C3D4E5F")))},
      {"SessionId", failure_of(read_nested<SessionId>(with_length("3f2b8c4e1d2a4b6c9e8f0a1b2c3d4e5f")))},
      {"TextHash", failure_of(read_nested<TextHash>(with_length(repeated("a", 63))))},
      {"ActionText", failure_of(lift<ActionText>(raw(repeated("é", 8001))))},
      {"ActionText", failure_of(lift<ActionText>({}))},
      {"ActionId", failure_of(lift<ActionId>(raw("not-an-id")))},
  };
  for (const auto& c : refused) {
    ASSERT_TRUE(c.failure) << c.type;
    EXPECT_TRUE(c.failure->message.starts_with("Lifting custom type `velunor::protocol::generated::" + c.type +
                                               "` from FFI type `std::string` failed at "))
        << c.failure->display();
    EXPECT_EQ(c.failure->causes.size(), 1u) << c.failure->display();
  }

  const auto longest = lift<ActionText>(raw(repeated("é", 8000)));
  ASSERT_TRUE(longest) << context_of(longest.error().display());
  EXPECT_EQ(lowered(*longest), raw(repeated("é", 8000)));
  const auto session = read_nested<SessionId>(with_length(uuid));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->text(), uuid);
  ASSERT_TRUE(read_nested<TextHash>(with_length(repeated("a", 64))));
}

TEST(ProtocolValues, EnumerationsCrossByCaseNumber) {
  expect_golden(AppStyle(AppStyle::off), {0, 0, 0, 7});
  EXPECT_EQ(lift_failure<SelectableWritingTone>({0, 0, 0, 7}), "Invalid SelectableWritingTone enum value: 7");
  EXPECT_EQ(lift_failure<Locale>({0, 0, 0, 3}), "Invalid Locale enum value: 3");
  expect_golden(Locale(Locale::americanEnglish), {0, 0, 0, 2});
  expect_golden(ReliabilityReadback(ReliabilityReadback::unavailableNotDelivered), {0, 0, 0, 5});
  expect_golden(ReliabilityFailedCheck(ReliabilityFailedCheck::mutationGate), {0, 0, 0, 23});
  expect_golden(StarterId(StarterId::assessment), {0, 0, 0, 8});
  expect_golden(SessionFailureCode(SessionFailureCode::InvalidProtocolMessage), {0, 0, 0, 1});
  EXPECT_EQ(lift_failure<StarterId>({0, 0, 0, 9}), "Invalid StarterId enum value: 9");
  EXPECT_EQ(lift_failure<FieldState>({0, 0, 0, 4}), "Invalid FieldState enum value: 4");
  EXPECT_EQ(lift_failure<ReliabilityCaretCheck>({0, 0, 0, 0}), "Invalid ReliabilityCaretCheck enum value: 0");
  EXPECT_EQ(lift<protocol::copy::CopyPlatform>({0, 0, 0, 3}), protocol::copy::CopyPlatform::ios);
  EXPECT_EQ(lift_failure<protocol::copy::CopyPlatform>({0, 0, 0, 4}), "Invalid CopyPlatform enum value: 4");
  expect_golden(protocol::errors::ApiErrorCode::Unauthenticated, {0, 0, 0, 1});

  using client::dictionary::DictionarySearch;
  EXPECT_EQ(lift<DictionarySearch>({0, 0, 0, 1}), DictionarySearch::all());
  EXPECT_EQ(lift<DictionarySearch>({0, 0, 0, 2, 0, 0, 0, 2, 'a', 'b'}),
            DictionarySearch::with(protocol::runtime::NativeText::from_text("ab")));
  EXPECT_EQ(lift_failure<DictionarySearch>({0, 0, 0, 3}), "Invalid DictionarySearch enum value: 3");
}

}  // namespace protocol_values_test
}  // namespace velunor::ffi

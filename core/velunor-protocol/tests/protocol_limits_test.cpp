#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/protocol/runtime/schema.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::generated::constants {
namespace {

using live_test::repeat;

// "pass", the breach's wire form, or the error.
std::string verdict(const LimitCheck& check) {
  if (!check) return "error: " + check.error().display();
  return *check ? runtime::schema::canonical_bytes(**check) : std::string("pass");
}

std::string too_large(std::string_view field, int max) {
  return R"({"_tag":"ContextTooLarge","field":")" + std::string(field) + R"(","max":)" + std::to_string(max) + "}";
}

constexpr ProtocolLimits kLimits;

TEST(ProtocolLimits, TextContextChecksEachPartThenTheTotal) {
  const std::string euro = "\xE2\x82\xAC";  // three UTF-8 bytes
  const std::string e_acute = "\xC3\xA9";   // two UTF-8 bytes
  struct Case {
    std::string before, selected, after;
    std::string outcome;
  };
  for (const auto& [before, selected, after, expected] : {
           Case{repeat("a", 1000), "", "", "pass"},
           Case{repeat("a", 1001), "", "", too_large("before", 1000)},
           Case{"", repeat("b", 8001), "", too_large("selected", 8000)},
           Case{"", "", repeat("c", 1001), too_large("after", 1000)},
           // Scalars first: 8000 three-byte characters pass, their 24000 bytes do not.
           Case{"", repeat(euro, 8000), "", too_large("total", 12000)},
           // Parts in the order before, selected, after, total.
           Case{repeat("a", 1001), repeat("b", 8001), "", too_large("before", 1000)},
           Case{repeat("a", 1000), repeat("b", 8000), repeat("c", 2000), too_large("after", 1000)},
           Case{repeat("a", 1000), repeat("b", 8000), repeat("c", 1000), "pass"},
           Case{repeat(e_acute, 1000), repeat(e_acute, 4000), repeat(e_acute, 1000), "pass"},
           Case{repeat(e_acute, 1000), repeat(e_acute, 4001), repeat(e_acute, 1000), too_large("total", 12000)},
       }) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(verdict(kLimits.check_text_context(before, selected, after)), expected);
  }
}

json::JsonValue context(std::u16string before, std::u16string selected = u"", std::u16string after = u"") {
  return json::JsonValue::ordered({{"before", json::JsonValue::string_units(std::move(before))},
                                   {"selected", json::JsonValue::string_units(std::move(selected))},
                                   {"after", json::JsonValue::string_units(std::move(after))}});
}

json::JsonValue member(std::string_view key, json::JsonValue value) {
  return json::JsonValue::ordered({{key, std::move(value)}});
}

TEST(ProtocolLimits, RawContextsAreFoundAsMemberValuesAtAnyDepth) {
  const std::u16string long_before(1001, u'a');
  const auto over = context(long_before);
  // A lone surrogate counts as one scalar of three bytes.
  const std::u16string surrogates(4000, u'\xD800');
  json::JsonValue repeated = context(long_before);
  repeated.if_object()->push_back(json::JsonEntry::make("before", json::JsonValue::string("short")));
  json::JsonValue not_all_strings = context(u"");
  not_all_strings.if_object()->push_back(json::JsonEntry::make("selected", json::JsonValue::integer(3)));
  not_all_strings.if_object()->push_back(json::JsonEntry::make("inner", context(u"", u"", std::u16string(1001, u'z'))));

  struct Case {
    std::string_view name;
    json::JsonValue message;
    std::string outcome;
  };
  for (const auto& [name, message, expected] : {
           Case{"member", member("context", over), too_large("before", 1000)},
           Case{"nested", member("payload", member("context", over)), too_large("before", 1000)},
           Case{"in an array", json::JsonValue::array({member("context", over)}), too_large("before", 1000)},
           Case{"whole message", over, "pass"},
           Case{"array element", json::JsonValue::array({over}), "pass"},
           Case{"within limits", member("context", context(u"hello", u"world", u"!")), "pass"},
           Case{"last key wins", member("context", repeated), "pass"},
           Case{"skipped, walked into", member("context", not_all_strings), too_large("after", 1000)},
           Case{"surrogates", member("c", context(u"", surrogates)), "pass"},
           Case{"surrogates over", member("c", context(u"", surrogates + u'\xDC00')), too_large("total", 12000)},
           Case{"scalars of surrogates", member("c", context(std::u16string(1001, u'\xDC00'))),
                too_large("before", 1000)},
           Case{"not a container", json::JsonValue::string("before"), "pass"},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(verdict(kLimits.check_raw_context(message)), expected);
  }
}

TEST(ProtocolLimits, UnsentAudioMayHoldFiveSecondsOfAudio) {
  constexpr std::string_view kUnsent = R"({"_tag":"PayloadTooLarge","limit":"unsentAudio","maxBytes":160000})";
  EXPECT_EQ(verdict(kLimits.check_unsent_audio(0)), "pass");
  EXPECT_EQ(verdict(kLimits.check_unsent_audio(160000)), "pass");
  EXPECT_EQ(verdict(kLimits.check_unsent_audio(160001)), kUnsent);
  EXPECT_EQ(verdict(kLimits.check_unsent_audio(std::numeric_limits<std::uint64_t>::max())), kUnsent);
}

TEST(ProtocolLimits, HoldTheAgreedValues) {
  EXPECT_EQ(kLimits.debug(),
            "ProtocolLimits { max_audio_frame_bytes: 32768, max_message_bytes: 65536, max_before_scalars: 1000, "
            "max_selected_scalars: 8000, max_after_scalars: 1000, max_total_utf8_bytes: 12000, max_dictation_ms: "
            "300000, max_unsent_audio_ms: 5000, max_sessions_per_user: 1, max_sessions_per_device: 1 }");
}

}  // namespace
}  // namespace velunor::protocol::generated::constants

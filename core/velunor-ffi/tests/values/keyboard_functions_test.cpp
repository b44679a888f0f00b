// The keyboard extension's rules the core answers: the text for a field
// that may have changed under the dictation, the keyboard's texts, whether a
// stored sign-in holds, and the code shown for a failed key registration.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sample_buffers.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/keyboard_values_converters.hpp"
#include "velunor/ffi/keyboard/keyboard_functions.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::ffi::keyboard {
namespace {

namespace pg = protocol::generated;
using client::error::ClientError;
using client::error::TransportFailure;
using session::generated::KeyboardFieldTypes;
using session::generated::KeyboardKeyRegistrationError;
using session::generated::KeyboardSignIn;
using testing::Bytes;
using testing::decoded;
using testing::lowered;
using testing::outcome;
using testing::shell_buffer;
using testing::tag;

// Raw names as the extension reads them; a name in another case is not the
// name, so "URL" is a multi-line field where "url" is not.
TEST(KeyboardFunctions, InsertionFollowsBothFieldsLineRules) {
  const KeyboardFieldTypes notes{"default", "default"};
  const KeyboardFieldTypes message{"default", "send"};
  const KeyboardFieldTypes address{"url", "go"};
  const KeyboardFieldTypes upper_url{"URL", "default"};
  struct Row {
    KeyboardFieldTypes opened;
    KeyboardFieldTypes now;
    std::optional<std::string> text;
  };
  const std::vector<Row> rows{
      {notes, notes, "a\nb"},         {message, address, "a b"},      {notes, message, std::nullopt},
      {message, notes, std::nullopt}, {address, notes, std::nullopt}, {upper_url, notes, "a\nb"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.opened.keyboard_type + "/" + row.opened.return_key_kind + " -> " + row.now.keyboard_type + "/" +
                 row.now.return_key_kind);
    EXPECT_EQ(keyboard_insertion("a\nb", row.opened, row.now), row.text);
  }
}

TEST(KeyboardFunctions, CopyIsEveryCatalogueTextInItsPlace) {
  namespace copy = protocol::copy;
  const auto texts = keyboard_dictation_copy();
  const std::vector<std::pair<std::string, std::string>> pairs{
      {texts.dictate, copy::keyboard_dictation_dictate()},
      {texts.stop_dictating, copy::keyboard_dictation_stop_dictating()},
      {texts.getting_ready, copy::keyboard_dictation_getting_ready()},
      {texts.writing, copy::keyboard_dictation_writing()},
      {texts.undo, copy::keyboard_dictation_undo()},
      {texts.kept, copy::keyboard_dictation_kept()},
      {texts.copy, copy::keyboard_dictation_copy()},
      {texts.not_heard, copy::keyboard_dictation_not_heard()},
      {texts.offline, copy::keyboard_dictation_offline()},
      {texts.busy, copy::keyboard_dictation_busy()},
      {texts.server, copy::keyboard_dictation_server()},
      {texts.timed_out, copy::keyboard_dictation_timed_out()},
      {texts.mic_failed, copy::keyboard_dictation_mic_failed()},
      {texts.full_access_off, copy::keyboard_dictation_full_access_off()},
      {texts.signed_out, copy::keyboard_dictation_signed_out()},
      {texts.no_key, copy::keyboard_dictation_no_key()},
      {texts.web_view_failed, copy::keyboard_dictation_web_view_failed()},
      {texts.capture_failed_twice, copy::keyboard_dictation_capture_failed_twice()},
      {texts.low_memory, copy::keyboard_dictation_low_memory()},
      {texts.remote_off, copy::keyboard_dictation_remote_off()},
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(pairs[i].first.empty());
    EXPECT_EQ(pairs[i].first, pairs[i].second);
  }
}

TEST(KeyboardFunctions, SignInKeepsOnlyForTheSameMarker) {
  const std::string marker = "0f8fad5b-d9cb-469f-a165-70867728950e";
  std::string one_byte_off = marker;
  one_byte_off.back() = 'f';
  struct Row {
    const char* name;
    KeyboardSignIn sign_in;
    std::optional<std::string> marker;
    bool keeps;
  };
  const std::vector<Row> rows{
      {"unread, no marker", {KeyboardSignIn::unread{}}, std::nullopt, true},
      {"signed in, same marker", {KeyboardSignIn::signedIn{marker}}, marker, true},
      {"signed in, one byte off", {KeyboardSignIn::signedIn{marker}}, one_byte_off, false},
      {"signed in, no marker", {KeyboardSignIn::signedIn{marker}}, std::nullopt, false},
      {"signed out, a marker", {KeyboardSignIn::signedOut{}}, marker, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboard_sign_in_keeps(row.sign_in, row.marker), row.keeps);
  }
}

TEST(KeyboardFunctions, FreshMarkersDiffer) {
  const auto first = keyboard_sign_in_marker();
  const auto second = keyboard_sign_in_marker();
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

struct KeyFailureRow {
  const char* name;
  KeyboardKeyRegistrationError failure;
  std::uint8_t code;
};

std::vector<KeyFailureRow> key_failure_rows() {
  const auto client = [](ClientError error) {
    return KeyboardKeyRegistrationError{KeyboardKeyRegistrationError::Client{std::move(error)}};
  };
  const auto session_failure = decoded<pg::SessionFailure>(
      R"({"_tag":"OutcomeUnknown","actionId":"0f8fad5b-d9cb-469f-a165-70867728950e","reason":"disconnected"})");
  const auto trace =
      pg::TraceId::make(protocol::runtime::NativeText::from_text("4bf92f3577b34da6a3ce929d0e0e4736")).value();
  return {
      {"unavailable", {KeyboardKeyRegistrationError::Unavailable{}}, 1},
      {"key", {KeyboardKeyRegistrationError::Key{}}, 2},
      {"proof rejected",
       client(ClientError::api(decoded<pg::ApiError>(R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"))),
       3},
      {"transport", client(ClientError::transport(TransportFailure::unavailable)), 4},
      {"other api error",
       client(
           ClientError::api(decoded<pg::ApiError>(R"({"_tag":"ValidationFailed","field":"name","rule":"required"})"))),
       5},
      {"session", client(ClientError::Session{session_failure, std::nullopt}), 5},
      {"traced session", client(ClientError::Session{session_failure, trace}), 5},
      {"cancelled", client(ClientError::cancelled()), 5},
  };
}

TEST(KeyboardFunctions, KeyFailureCodeIsNeverZero) {
  for (const auto& row : key_failure_rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(keyboard_key_failure_code(row.failure), row.code);
  }
}

// The shell hands back the failures the core gave it, server and session
// errors included, which no other argument takes back in.
TEST(KeyboardFunctions, KeyFailureCodeOfWhatTheCoreHandedOut) {
  for (const auto& row : key_failure_rows()) {
    SCOPED_TRACE(row.name);
    CoreCallStatus status{};
    const auto code = velunor_ffi_fn_func_keyboard_key_failure_code(shell_buffer(lowered(row.failure)), &status);
    EXPECT_EQ(outcome(status), "0");
    EXPECT_EQ(code, row.code);
  }
}

// Read leniently, but read whole: a mirror that does not read, or bytes
// left after it, still fail the call.
TEST(KeyboardFunctions, KeyFailureCodeRefusesWhatDoesNotRead) {
  const Bytes client = tag(3);
  const Bytes no_reason{0};
  struct Row {
    const char* name;
    Bytes bytes;
    std::string cause;
  };
  const std::vector<Row> rows{
      {"an error code past the last", testing::bytes({client, tag(1), tag(99), no_reason}), "ApiErrorCode"},
      {"a session code past the last", testing::bytes({client, tag(4), tag(99), no_reason, {0}}), "SessionFailureCode"},
      {"no trace tag", testing::bytes({client, tag(4), tag(1), no_reason}), "not enough"},
      {"bytes left", testing::bytes({client, tag(1), tag(2), no_reason, {7}}), "junk data left"},
      {"no registration case", testing::bytes({tag(4)}), "KeyboardKeyRegistrationError"},
      {"another client case", testing::bytes({client, tag(13)}), "ClientError"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreCallStatus status{};
    EXPECT_EQ(velunor_ffi_fn_func_keyboard_key_failure_code(shell_buffer(row.bytes), &status), 0);
    const auto said = outcome(status);
    EXPECT_TRUE(said.starts_with("2 Failed to convert arg 'failure':\n")) << said;
    EXPECT_NE(said.find(row.cause), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace velunor::ffi::keyboard

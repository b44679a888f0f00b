#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velunor/protocol/endpoints/catalogue.hpp"
#include "velunor/protocol/errors/api_error_code.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::endpoints {
namespace {

using Auth = EndpointAuthorization;

// A string member of a document as UTF-8; empty when absent or not a string.
std::string text_of(const json::JsonValue& value, std::string_view key) {
  const json::JsonValue* member = value.get(key);
  const auto* units = member != nullptr ? member->if_string() : nullptr;
  return units != nullptr ? text::utf8_from_utf16(*units) : std::string();
}

std::vector<std::string> texts_of(const json::JsonValue& value, std::string_view key) {
  std::vector<std::string> out;
  const json::JsonValue* member = value.get(key);
  if (member == nullptr || member->if_array() == nullptr) return out;
  for (const auto& item : *member->if_array()) {
    out.push_back(item.if_string() != nullptr ? text::utf8_from_utf16(*item.if_string()) : std::string("?"));
  }
  return out;
}

std::string keyboard_proof(const EndpointDescriptor& descriptor) {
  const json::JsonValue* value = descriptor.keyboard_proof();
  if (value == nullptr) return "(absent)";
  return value->if_string() != nullptr ? text::utf8_from_utf16(*value->if_string()) : "(not a string)";
}

struct Row {
  const EndpointDescriptor& descriptor;
  std::uint8_t number;
  std::string_view identifier;
  std::string_view method;
  std::string_view path;
  Auth authorization;
  std::uint64_t success;
  bool paginated;
  std::string_view keyboard;
  std::string_view milestone;
};

TEST(EndpointCatalogue, DescribesEveryOperationTheClientCalls) {
  constexpr Auth device = Auth::PrincipalAndDevice;
  const Row rows[] = {
      {ApplyPreferenceIntentEndpoint::descriptor(), 0, "applyPreferenceIntent", "POST", "/v1/preferences/intents",
       device, 200, false, "(absent)", "M1"},
      {descriptor(Operation::ConnectDictation), 1, "connectDictation", "GET", "/v1/dictations/connect", device, 101,
       false, "accepted", "M1"},
      {CreateDictionaryEntryEndpoint::descriptor(), 2, "createDictionaryEntry", "POST", "/v1/dictionary", device, 201,
       false, "(absent)", "M1"},
      {CreateSnippetEndpoint::descriptor(), 3, "createSnippet", "POST", "/v1/snippets", device, 201, false, "(absent)",
       "M1"},
      {DeleteDictionaryEntryEndpoint::descriptor(), 4, "deleteDictionaryEntry", "DELETE", "/v1/dictionary/:entryId",
       device, 204, false, "(absent)", "M1"},
      {DeleteSnippetEndpoint::descriptor(), 5, "deleteSnippet", "DELETE", "/v1/snippets/:snippetId", device, 204, false,
       "(absent)", "M1"},
      {EnrollDeviceEndpoint::descriptor(), 6, "enrollDevice", "POST", "/v1/devices/enroll",
       Auth::PrincipalAndEnrollmentProof, 201, false, "(absent)", "M1"},
      {GetAccountDeletionEndpoint::descriptor(), 7, "getAccountDeletion", "GET", "/v1/account-deletion",
       Auth::PendingDeletionPrincipal, 200, false, "(absent)", "M4"},
      {GetBootstrapEndpoint::descriptor(), 8, "getBootstrap", "GET", "/v1/bootstrap", device, 200, false, "(absent)",
       "M1"},
      {GetPreferencesEndpoint::descriptor(), 9, "getPreferences", "GET", "/v1/preferences", device, 200, false,
       "(absent)", "M1"},
      {GetReliabilityDiagnosticCapabilitiesEndpoint::descriptor(), 10, "getReliabilityDiagnosticCapabilities", "GET",
       "/v1/reliability-events/capabilities", device, 200, false, "(absent)", "REL"},
      {GetReliabilityDiagnosticCapabilitiesV2Endpoint::descriptor(), 11, "getReliabilityDiagnosticCapabilitiesV2",
       "GET", "/v1/reliability-events/capabilities/v2", device, 200, false, "(absent)", "REL"},
      {GetReliabilityDiagnosticCapabilitiesV3Endpoint::descriptor(), 12, "getReliabilityDiagnosticCapabilitiesV3",
       "GET", "/v1/reliability-events/capabilities/v3", device, 200, false, "(absent)", "REL"},
      {GetTemplatesEndpoint::descriptor(), 13, "getTemplates", "GET", "/v1/templates", device, 200, false, "(absent)",
       "M1"},
      {GetUsageSummaryEndpoint::descriptor(), 14, "getUsageSummary", "GET", "/v1/usage/summary", device, 200, false,
       "(absent)", "M1"},
      {ListDevicesEndpoint::descriptor(), 15, "listDevices", "GET", "/v1/devices", device, 200, true, "(absent)", "M1"},
      {ListDictionaryEndpoint::descriptor(), 16, "listDictionary", "GET", "/v1/dictionary", device, 200, true,
       "(absent)", "M1"},
      {ListSnippetsEndpoint::descriptor(), 17, "listSnippets", "GET", "/v1/snippets", device, 200, true, "(absent)",
       "M1"},
      {ReadTemplateExampleEndpoint::descriptor(), 19, "readTemplateExample", "POST", "/v1/templates/examples", device,
       200, false, "(absent)", "M1"},
      {RegisterKeyboardKeyEndpoint::descriptor(), 23, "registerKeyboardKey", "PUT", "/v1/devices/keyboard-key", device,
       200, false, "possession", "M1"},
      {RequestAccountDeletionEndpoint::descriptor(), 24, "requestAccountDeletion", "POST", "/v1/account-deletion",
       device, 202, false, "(absent)", "M4"},
      {RevokeDeviceEndpoint::descriptor(), 25, "revokeDevice", "DELETE", "/v1/devices/:deviceId", device, 204, false,
       "(absent)", "M1"},
      {RevokeKeyboardKeyEndpoint::descriptor(), 26, "revokeKeyboardKey", "DELETE", "/v1/devices/keyboard-key", device,
       204, false, "(absent)", "M1"},
      {SaveTemplatesEndpoint::descriptor(), 27, "saveTemplates", "PUT", "/v1/templates", device, 200, false, "(absent)",
       "M1"},
      {SubmitDictationTracesEndpoint::descriptor(), 28, "submitDictationTraces", "POST", "/v1/dictation-traces", device,
       200, false, "accepted", "REL"},
      {SubmitProblemReportEndpoint::descriptor(), 29, "submitProblemReport", "POST", "/v1/problem-reports", device, 201,
       false, "(absent)", "M3"},
      {SubmitReliabilityEventsEndpoint::descriptor(), 30, "submitReliabilityEvents", "POST", "/v1/reliability-events",
       device, 200, false, "(absent)", "REL"},
      {UpdateDictionaryEntryEndpoint::descriptor(), 31, "updateDictionaryEntry", "PATCH", "/v1/dictionary/:entryId",
       device, 200, false, "(absent)", "M1"},
      {UpdatePreferencesEndpoint::descriptor(), 32, "updatePreferences", "PATCH", "/v1/preferences", device, 200, false,
       "(absent)", "M1"},
      {UpdateSnippetEndpoint::descriptor(), 33, "updateSnippet", "PATCH", "/v1/snippets/:snippetId", device, 200, false,
       "(absent)", "M1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.identifier);
    const EndpointDescriptor& d = row.descriptor;
    EXPECT_EQ(d.number, row.number);
    EXPECT_EQ(&d, &descriptor(static_cast<Operation>(row.number)));
    EXPECT_EQ(d.method, row.method);
    EXPECT_EQ(d.path, row.path);
    EXPECT_EQ(d.authorization, row.authorization);
    EXPECT_EQ(d.success_status, row.success);
    EXPECT_EQ(keyboard_proof(d), row.keyboard);
    // The fixed fields agree with the document they were generated with.
    ASSERT_EQ(d.document.kind(), json::JsonKind::Object);
    EXPECT_EQ(text_of(d.document, "identifier"), row.identifier);
    EXPECT_EQ(text_of(d.document, "method"), row.method);
    EXPECT_EQ(text_of(d.document, "path"), row.path);
    EXPECT_EQ(text_of(d.document, "authorization"), name(row.authorization));
    EXPECT_EQ(text_of(d.document, "milestone"), row.milestone);
    ASSERT_NE(d.document.get("successStatus"), nullptr);
    EXPECT_EQ(*d.document.get("successStatus")->if_integer(), static_cast<std::int64_t>(row.success));
    EXPECT_EQ(*d.document.get("paginated")->if_bool(), row.paginated);
  }
}

TEST(EndpointCatalogue, OperationsAreNumberedInIdentifierOrderWithConsistentErrors) {
  std::map<std::string, errors::ApiErrorCode> codes;
  for (std::size_t i = 0; i < errors::kApiErrorCodeCount; ++i) {
    const auto code = static_cast<errors::ApiErrorCode>(i);
    codes.emplace(std::string(errors::name(code)), code);
  }
  std::string previous;
  for (std::size_t number = 0; number < kOperationCount; ++number) {
    const EndpointDescriptor& d = descriptor(static_cast<Operation>(number));
    const std::string identifier = text_of(d.document, "identifier");
    SCOPED_TRACE(identifier);
    EXPECT_EQ(d.number, number);
    EXPECT_LT(previous, identifier);
    previous = identifier;

    const auto error_codes = texts_of(d.document, "errorCodes");
    const json::JsonValue* entries = d.document.get("errors");
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->if_array()->size(), error_codes.size());
    std::set<std::int64_t> statuses;
    for (std::size_t i = 0; i < error_codes.size(); ++i) {
      const json::JsonValue& entry = (*entries->if_array())[i];
      EXPECT_EQ(text_of(entry, "code"), error_codes[i]);
      EXPECT_EQ(text_of(entry, "schema"), error_codes[i]);
      ASSERT_TRUE(codes.contains(error_codes[i])) << error_codes[i];
      const std::int64_t status = *entry.get("status")->if_integer();
      EXPECT_EQ(status, errors::status(codes.at(error_codes[i])));
      statuses.insert(status);
    }
    std::vector<std::int64_t> listed;
    for (const auto& status : *d.document.get("errorStatuses")->if_array()) listed.push_back(*status.if_integer());
    EXPECT_EQ(listed, std::vector<std::int64_t>(statuses.begin(), statuses.end()));
    EXPECT_EQ(std::ranges::count(error_codes, "InternalError"), 0);
  }
}

TEST(EndpointCatalogue, HeadersAndProofFollowTheAuthorization) {
  const std::vector<std::string> device{"authorization", "x-velunor-device-id", "x-velunor-device-timestamp",
                                        "x-velunor-device-nonce", "x-velunor-device-signature"};
  auto headers = [](Operation operation) { return texts_of(descriptor(operation).document, "headerNames"); };
  auto proof = [](Operation operation) {
    const json::JsonValue* value = descriptor(operation).document.get("proof");
    return value == nullptr ? std::string() : text_of(*value, "proof");
  };
  EXPECT_EQ(headers(Operation::GetBootstrap), device);
  EXPECT_EQ(proof(Operation::GetBootstrap), "deviceId");
  std::vector<std::string> connect = device;
  connect.insert(connect.end(), {"upgrade", "connection", "sec-websocket-version", "sec-websocket-key"});
  EXPECT_EQ(headers(Operation::ConnectDictation), connect);
  std::vector<std::string> keyboard = device;
  keyboard.insert(keyboard.end(), {"x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-timestamp",
                                   "x-velunor-keyboard-nonce", "x-velunor-keyboard-signature"});
  EXPECT_EQ(headers(Operation::RegisterKeyboardKey), keyboard);
  EXPECT_EQ(headers(Operation::EnrollDevice),
            (std::vector<std::string>{"authorization", "x-velunor-device-key-fingerprint", "x-velunor-device-timestamp",
                                      "x-velunor-device-nonce", "x-velunor-device-signature"}));
  EXPECT_EQ(proof(Operation::EnrollDevice), "keyFingerprint");
  EXPECT_EQ(headers(Operation::GetAccountDeletion), std::vector<std::string>{"authorization"});
  EXPECT_EQ(proof(Operation::GetAccountDeletion), "none");
  EXPECT_EQ(
      texts_of(descriptor(Operation::ConnectDictation).document, "errorCodes"),
      (std::vector<std::string>{"Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed",
                                "SessionLimitExceeded", "UpgradeRequired", "ServerOverloaded", "ServiceUnavailable"}));
  EXPECT_EQ(text_of(descriptor(Operation::UpdateSnippet).document, "openApiPath"), "/v1/snippets/{snippetId}");
  EXPECT_EQ(text_of(descriptor(Operation::ListDevices).document, "operationId"), "devices.listDevices");
}

TEST(EndpointCatalogue, OperationsTheClientNeverCallsKeepTheirNumbers) {
  for (Operation operation : {Operation::ReadHealth, Operation::ReceiveAccountWebhook, Operation::ReceiveBillingWebhook,
                              Operation::ReceiveMailWebhook}) {
    const EndpointDescriptor& d = descriptor(operation);
    EXPECT_EQ(d.number, static_cast<std::uint8_t>(operation));
    EXPECT_TRUE(d.authorization == Auth::Public || d.authorization == Auth::WebhookSignature);
    EXPECT_EQ(d.keyboard_proof(), nullptr);
  }
  EXPECT_EQ(descriptor(Operation::ReadHealth).number, 18);
  EXPECT_EQ(descriptor(Operation::ReceiveMailWebhook).number, 22);
}

TEST(EndpointDescriptor, KeyboardProofIsTheLastSuchMemberOfAnObjectDocument) {
  EndpointDescriptor d;
  EXPECT_EQ(d.keyboard_proof(), nullptr);
  d.document = json::JsonValue::array({json::JsonValue::string("keyboardProof")});
  EXPECT_EQ(d.keyboard_proof(), nullptr);
  d.document = json::JsonValue::object({json::JsonEntry::make("keyboardProof", json::JsonValue::string("accepted")),
                                        json::JsonEntry::make("keyboardProof", json::JsonValue::integer(2))});
  ASSERT_NE(d.keyboard_proof(), nullptr);
  EXPECT_EQ(*d.keyboard_proof(), json::JsonValue::integer(2));
}

TEST(EndpointCatalogue, ConcurrentCallersShareOneCatalogue) {
  const EndpointDescriptor* seen[2] = {nullptr, nullptr};
  std::thread first([&] { seen[0] = &descriptor(Operation::ConnectDictation); });
  std::thread second([&] { seen[1] = &descriptor(Operation::ConnectDictation); });
  first.join();
  second.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &descriptor(Operation::ConnectDictation));
}

}  // namespace
}  // namespace velunor::protocol::endpoints

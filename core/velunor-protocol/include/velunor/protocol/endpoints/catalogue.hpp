#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::endpoints {

// How requests of an operation are authorised.
enum class EndpointAuthorization : std::uint8_t {
  // The bearer token only, also while the account's deletion is pending.
  PendingDeletionPrincipal,
  // The bearer token and a proof signed by the enrolled device key.
  PrincipalAndDevice,
  // The bearer token and a proof signed by the key being enrolled.
  PrincipalAndEnrollmentProof,
  // None; only operations the client never calls.
  Public,
  // Signed by the sender of a server notification; never called by the client.
  WebhookSignature,
};

// The document's name of the kind ("principalAndDevice").
std::string_view name(EndpointAuthorization authorization) noexcept;

// Every operation of the server, numbered by its identifier in code-point
// order. ReadHealth and the three Receive...Webhook operations exist on the
// server only; the client never calls them.
enum class Operation : std::uint8_t {
  ApplyPreferenceIntent,
  ConnectDictation,
  CreateDictionaryEntry,
  CreateSnippet,
  DeleteDictionaryEntry,
  DeleteSnippet,
  EnrollDevice,
  GetAccountDeletion,
  GetBootstrap,
  GetPreferences,
  GetReliabilityDiagnosticCapabilities,
  GetReliabilityDiagnosticCapabilitiesV2,
  GetReliabilityDiagnosticCapabilitiesV3,
  GetTemplates,
  GetUsageSummary,
  ListDevices,
  ListDictionary,
  ListSnippets,
  ReadHealth,
  ReadTemplateExample,
  ReceiveAccountWebhook,
  ReceiveBillingWebhook,
  ReceiveMailWebhook,
  RegisterKeyboardKey,
  RequestAccountDeletion,
  RevokeDevice,
  RevokeKeyboardKey,
  SaveTemplates,
  SubmitDictationTraces,
  SubmitProblemReport,
  SubmitReliabilityEvents,
  UpdateDictionaryEntry,
  UpdatePreferences,
  UpdateSnippet,
};

inline constexpr std::size_t kOperationCount = 34;

// One operation: its parsed contract document and the fields a request needs.
struct EndpointDescriptor {
  // Null if the document's text failed to scan (not in a correct build).
  json::JsonValue document;
  std::string method;
  // A ":name" segment stands for a path parameter.
  std::string path;
  std::uint64_t success_status = 0;
  // The operation's position in the catalogue.
  std::uint8_t number = 0;
  EndpointAuthorization authorization = EndpointAuthorization::PrincipalAndDevice;

  // The document's "keyboardProof" value ("accepted", "possession"), unread;
  // null when the document has none.
  const json::JsonValue* keyboard_proof() const noexcept;
};

// The operation's descriptor. The catalogue is parsed once, on first use
// from any thread, and lives as long as the process.
const EndpointDescriptor& descriptor(Operation operation);

// The descriptor of an operation the client names by type.
template <Operation Op>
struct Endpoint {
  static constexpr Operation operation = Op;
  static const EndpointDescriptor& descriptor() { return endpoints::descriptor(Op); }
};

using ApplyPreferenceIntentEndpoint = Endpoint<Operation::ApplyPreferenceIntent>;
using CreateDictionaryEntryEndpoint = Endpoint<Operation::CreateDictionaryEntry>;
using CreateSnippetEndpoint = Endpoint<Operation::CreateSnippet>;
using DeleteDictionaryEntryEndpoint = Endpoint<Operation::DeleteDictionaryEntry>;
using DeleteSnippetEndpoint = Endpoint<Operation::DeleteSnippet>;
using EnrollDeviceEndpoint = Endpoint<Operation::EnrollDevice>;
using GetAccountDeletionEndpoint = Endpoint<Operation::GetAccountDeletion>;
using GetBootstrapEndpoint = Endpoint<Operation::GetBootstrap>;
using GetPreferencesEndpoint = Endpoint<Operation::GetPreferences>;
using GetReliabilityDiagnosticCapabilitiesEndpoint = Endpoint<Operation::GetReliabilityDiagnosticCapabilities>;
using GetReliabilityDiagnosticCapabilitiesV2Endpoint = Endpoint<Operation::GetReliabilityDiagnosticCapabilitiesV2>;
using GetReliabilityDiagnosticCapabilitiesV3Endpoint = Endpoint<Operation::GetReliabilityDiagnosticCapabilitiesV3>;
using GetTemplatesEndpoint = Endpoint<Operation::GetTemplates>;
using GetUsageSummaryEndpoint = Endpoint<Operation::GetUsageSummary>;
using ListDevicesEndpoint = Endpoint<Operation::ListDevices>;
using ListDictionaryEndpoint = Endpoint<Operation::ListDictionary>;
using ListSnippetsEndpoint = Endpoint<Operation::ListSnippets>;
using ReadTemplateExampleEndpoint = Endpoint<Operation::ReadTemplateExample>;
using RegisterKeyboardKeyEndpoint = Endpoint<Operation::RegisterKeyboardKey>;
using RequestAccountDeletionEndpoint = Endpoint<Operation::RequestAccountDeletion>;
using RevokeDeviceEndpoint = Endpoint<Operation::RevokeDevice>;
using RevokeKeyboardKeyEndpoint = Endpoint<Operation::RevokeKeyboardKey>;
using SaveTemplatesEndpoint = Endpoint<Operation::SaveTemplates>;
using SubmitDictationTracesEndpoint = Endpoint<Operation::SubmitDictationTraces>;
using SubmitProblemReportEndpoint = Endpoint<Operation::SubmitProblemReport>;
using SubmitReliabilityEventsEndpoint = Endpoint<Operation::SubmitReliabilityEvents>;
using UpdateDictionaryEntryEndpoint = Endpoint<Operation::UpdateDictionaryEntry>;
using UpdatePreferencesEndpoint = Endpoint<Operation::UpdatePreferences>;
using UpdateSnippetEndpoint = Endpoint<Operation::UpdateSnippet>;

}  // namespace velunor::protocol::endpoints

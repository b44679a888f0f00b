"""The server's operations as the endpoint catalogue and the control
client's operations are generated from them: one table, read by
tools/endpointgen and by tools/boundarygen (the boundary's list of control
operations)."""

# ---- The error codes of the API error union: (code, status, reasons) --------

ERROR_CODES = {
    "Unauthenticated": (401, ["missingCredentials", "invalidCredentials", "expiredCredentials",
                              "unsupportedTokenType"]),
    "DeviceProofRejected": (401, ["missingProof", "malformedProof", "timestampOutOfWindow", "nonceReused",
                                  "signatureInvalid", "unknownDevice", "principalMismatch", "deviceRevoked",
                                  "unknownKeyboardKey", "keyboardKeyRevoked"]),
    "Forbidden": (403, ["notPermitted", "accountDeletionPending", "reverificationRequired",
                        "keyboardDictationOff"]),
    "NotFound": (404, None),
    "Conflict": (409, ["revisionMismatch", "duplicatePhrase", "deviceAlreadyEnrolled", "deletionInProgress",
                       "duplicateTrigger", "triggerInDictionary", "triggerIsTemplateName",
                       "phraseIsSnippetTrigger"]),
    "LimitExceeded": (409, None),
    "RequestTooLarge": (413, None),
    "ValidationFailed": (422, None),
    "UpgradeRequired": (426, ["notWebSocket", "unsupportedProtocolVersion", "agentVersionTooOld"]),
    "RateLimited": (429, None),
    "WebhookRejected": (400, ["missingSignature", "invalidSignature", "timestampOutOfWindow", "malformedPayload",
                              "replayed"]),
    "ServiceUnavailable": (503, ["draining", "databaseUnavailable", "schemaIncompatible",
                                 "accountDeletionUnavailable", "mailUnavailable"]),
    "InternalError": (500, None),
    "SessionLimitExceeded": (409, None),
    "ServerOverloaded": (503, None),
}

AUTHORIZATIONS = ["pendingDeletionPrincipal", "principalAndDevice", "principalAndEnrollmentProof", "public",
                  "webhookSignature"]

# ---- Error code lists shared by several operations ------------------------------

E_PREFS = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "Conflict", "LimitExceeded", "RequestTooLarge",
           "ValidationFailed", "ServiceUnavailable", "UpgradeRequired"]
E_CREATE = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "Conflict", "LimitExceeded", "RequestTooLarge",
            "ValidationFailed", "ServiceUnavailable"]
E_PLAIN = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "ServiceUnavailable"]
E_READ_UPGRADE = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "ServiceUnavailable",
                  "UpgradeRequired"]
E_CAPABILITIES = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "RateLimited", "ValidationFailed",
                  "ServiceUnavailable"]
E_SUBMIT = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "RequestTooLarge", "ValidationFailed",
            "RateLimited", "ServiceUnavailable"]
E_UPDATE = ["Unauthenticated", "DeviceProofRejected", "Forbidden", "NotFound", "Conflict", "RequestTooLarge",
            "ValidationFailed", "ServiceUnavailable"]
E_WEBHOOK = ["WebhookRejected", "ValidationFailed", "ServiceUnavailable"]


def ref(name):
    return {"kind": "reference", "name": name}


def union(*names):
    return {"kind": "union", "members": [ref(n) for n in names]}


EMPTY = {"kind": "empty"}


def variant(contract, request, response, excess=False):
    out = {"contract": contract}
    if request is not None:
        out["request"] = request
    out["response"] = response
    if excess:
        out["requestExcessProperties"] = "error"
    return out


def selection(kind="none", contracts=(), variants=()):
    return {"kind": kind, "contracts": list(contracts), "variants": list(variants)}


# ---- The operations, in any order (the catalogue sorts them) ----------------------
# Each: identifier, method, path, authorization, success status, milestone,
# group, error codes, declared parts, selection, and options. An operation
# of the control client says whether it is `repeatable`: whether the client
# may send it again after a failure that leaves its outcome open.

OPERATIONS = [
    dict(id="applyPreferenceIntent", repeatable=False, method="POST", path="/v1/preferences/intents", auth="principalAndDevice",
         success=200, milestone="M1", group="preferences", errors=E_PREFS, query="PreferenceReadQuery",
         payload=ref("PreferenceIntentRequest"), result=ref("PreferencesResponse"), contract_query="policies",
         selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", "PreferenceIntentRequest", "PreferencesResponse", True),
             variant("api-policy-1", "PreferenceIntentRequest", "PreferencesResponse", True),
             variant("api-policy-2", "PlatformPreferenceIntentRequest", "PlatformPreferencesResponse")])),
    dict(id="connectDictation", method="GET", path="/v1/dictations/connect", auth="principalAndDevice",
         success=101, milestone="M1", group="dictations",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "SessionLimitExceeded",
                 "UpgradeRequired", "ServerOverloaded", "ServiceUnavailable"],
         query="DictationConnectQuery", headers="DictationConnectHeaders", result=EMPTY, keyboard="accepted",
         extra_headers=["upgrade", "connection", "sec-websocket-version", "sec-websocket-key"],
         selection=selection("liveHandshake")),
    dict(id="createDictionaryEntry", repeatable=False, method="POST", path="/v1/dictionary", auth="principalAndDevice", success=201,
         milestone="M1", group="dictionary", errors=E_CREATE, query="PolicyReadQuery",
         payload=union("CreateDictionaryEntryRequest", "CreateRawDictionaryEntryRequest"),
         result=ref("DictionaryEntry"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", "CreateDictionaryEntryRequest", "DictionaryEntry"),
             variant("api-policy-1", "CreateRawDictionaryEntryRequest", "DictionaryEntry")])),
    dict(id="createSnippet", repeatable=False, method="POST", path="/v1/snippets", auth="principalAndDevice", success=201,
         milestone="M1", group="snippets", errors=E_CREATE, query="PolicyReadQuery",
         payload=ref("CreateRawSnippetRequest"), result=ref("Snippet"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("api-policy-1", "CreateRawSnippetRequest", "Snippet")])),
    dict(id="deleteDictionaryEntry", repeatable=True, method="DELETE", path="/v1/dictionary/:entryId", auth="principalAndDevice",
         success=204, milestone="M1", group="dictionary", errors=E_PLAIN, params="DictionaryEntryPathParams",
         result=EMPTY),
    dict(id="deleteSnippet", repeatable=True, method="DELETE", path="/v1/snippets/:snippetId", auth="principalAndDevice",
         success=204, milestone="M1", group="snippets", errors=E_PLAIN, params="SnippetPathParams", result=EMPTY),
    dict(id="enrollDevice", repeatable=True, method="POST", path="/v1/devices/enroll", auth="principalAndEnrollmentProof",
         success=201, milestone="M1", group="devices",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "Conflict", "LimitExceeded",
                 "RequestTooLarge", "ValidationFailed", "RateLimited", "ServiceUnavailable"],
         headers="EnrollmentHeaders", payload=ref("EnrollDeviceRequest"), result=ref("Device"), selector="reject",
         selection=selection("enrollment", ["api-policy-2"], [
             variant("legacy", "EnrollDeviceRequest", "Device"),
             variant("api-policy-2", "PlatformEnrollDeviceRequest", "PlatformEnrollDeviceResponse")])),
    dict(id="getAccountDeletion", repeatable=True, method="GET", path="/v1/account-deletion", auth="pendingDeletionPrincipal",
         success=200, milestone="M4", group="account",
         errors=["Unauthenticated", "NotFound", "ValidationFailed", "ServiceUnavailable"], query="PolicyReadQuery",
         headers="BearerAuthorization", result=ref("AccountDeletionStatusResponse"), contract_query="policy",
         selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", None, "AccountDeletionStatusResponse"),
             variant("api-policy-1", None, "AccountDeletionStatusResponse")])),
    dict(id="getBootstrap", repeatable=True, method="GET", path="/v1/bootstrap", auth="principalAndDevice", success=200,
         milestone="M1", group="bootstrap", errors=E_READ_UPGRADE, query="PolicyBootstrapQuery",
         result=ref("BootstrapResponse"), contract_query="policies", bootstrap_query=True, selector="bootstrap",
         selection=selection("bootstrap", ["api-policy-1", "api-policy-2"], [
             variant("legacy", None, "BootstrapResponse"),
             variant("api-policy-1", None, "BootstrapResponse"),
             variant("api-policy-2", None, "PlatformBootstrapResponse")])),
    dict(id="getPreferences", repeatable=True, method="GET", path="/v1/preferences", auth="principalAndDevice", success=200,
         milestone="M1", group="preferences", errors=E_READ_UPGRADE, query="PreferenceReadQuery",
         result=ref("PreferencesResponse"), contract_query="policies", selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", None, "PreferencesResponse"),
             variant("api-policy-1", None, "PreferencesResponse"),
             variant("api-policy-2", None, "PlatformPreferencesResponse")])),
    dict(id="getReliabilityDiagnosticCapabilities", repeatable=True, method="GET", path="/v1/reliability-events/capabilities",
         auth="principalAndDevice", success=200, milestone="REL", group="reliabilityEvents", errors=E_CAPABILITIES,
         result=ref("ReliabilityDiagnosticCapabilities")),
    dict(id="getReliabilityDiagnosticCapabilitiesV2", repeatable=True, method="GET",
         path="/v1/reliability-events/capabilities/v2", auth="principalAndDevice", success=200, milestone="REL",
         group="reliabilityEvents", errors=E_CAPABILITIES, result=ref("ReliabilityDiagnosticCapabilitiesV2")),
    dict(id="getReliabilityDiagnosticCapabilitiesV3", repeatable=True, method="GET",
         path="/v1/reliability-events/capabilities/v3", auth="principalAndDevice", success=200, milestone="REL",
         group="reliabilityEvents", errors=E_CAPABILITIES, result=ref("ReliabilityDiagnosticCapabilitiesV3")),
    dict(id="getTemplates", repeatable=True, method="GET", path="/v1/templates", auth="principalAndDevice", success=200,
         milestone="M1", group="templates", errors=E_PLAIN, result=ref("TemplatesResponse")),
    dict(id="getUsageSummary", repeatable=True, method="GET", path="/v1/usage/summary", auth="principalAndDevice", success=200,
         milestone="M1", group="usage", errors=E_PLAIN, query="PolicyReadQuery",
         result=ref("UsageSummaryResponse"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", None, "UsageSummaryResponse"),
             variant("api-policy-1", None, "UsageSummaryResponse")])),
    dict(id="listDevices", repeatable=True, method="GET", path="/v1/devices", auth="principalAndDevice", success=200,
         milestone="M1", group="devices", errors=E_READ_UPGRADE, query="PageQuery", result=ref("DeviceListResponse"),
         paginated=True, selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", None, "DeviceListResponse"),
             variant("api-policy-1", None, "DeviceListResponse"),
             variant("api-policy-2", None, "PlatformDeviceListResponse")])),
    dict(id="listDictionary", repeatable=True, method="GET", path="/v1/dictionary", auth="principalAndDevice", success=200,
         milestone="M1", group="dictionary", errors=E_PLAIN, query="DictionaryListQuery",
         result=ref("DictionaryListResponse"), paginated=True, search=True),
    dict(id="listSnippets", repeatable=True, method="GET", path="/v1/snippets", auth="principalAndDevice", success=200,
         milestone="M1", group="snippets", errors=E_PLAIN, query="SnippetListQuery",
         result=ref("SnippetListResponse"), paginated=True, search=True),
    dict(id="readTemplateExample", repeatable=False, method="POST", path="/v1/templates/examples", auth="principalAndDevice",
         success=200, milestone="M1", group="templates",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "RequestTooLarge", "ValidationFailed",
                 "RateLimited", "ServerOverloaded", "ServiceUnavailable"],
         payload=ref("ReadTemplateExampleRequest"), result=ref("TemplateExampleReading")),
    dict(id="registerKeyboardKey", repeatable=True, method="PUT", path="/v1/devices/keyboard-key", auth="principalAndDevice",
         success=200, milestone="M1", group="devices",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "ServiceUnavailable",
                 "RequestTooLarge"],
         headers="RegisterKeyboardKeyHeaders", payload=ref("RegisterKeyboardKeyRequest"),
         result=ref("RegisterKeyboardKeyResponse"), keyboard="possession",
         extra_headers=["x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-timestamp",
                        "x-velunor-keyboard-nonce", "x-velunor-keyboard-signature"]),
    dict(id="requestAccountDeletion", repeatable=False, method="POST", path="/v1/account-deletion", auth="principalAndDevice",
         success=202, milestone="M4", group="account",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "RequestTooLarge",
                 "ServiceUnavailable", "Conflict"],
         query="PolicyReadQuery", payload=union("RequestAccountDeletionRequest", "RequestPolicyAccountDeletionRequest"),
         result=ref("AccountDeletionStatusResponse"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", "RequestAccountDeletionRequest", "AccountDeletionStatusResponse"),
             variant("api-policy-1", "RequestPolicyAccountDeletionRequest", "AccountDeletionStatusResponse",
                     True)])),
    dict(id="revokeDevice", repeatable=True, method="DELETE", path="/v1/devices/:deviceId", auth="principalAndDevice", success=204,
         milestone="M1", group="devices", errors=E_PLAIN, params="DevicePathParams", result=EMPTY),
    dict(id="revokeKeyboardKey", repeatable=True, method="DELETE", path="/v1/devices/keyboard-key", auth="principalAndDevice",
         success=204, milestone="M1", group="devices", errors=E_PLAIN, result=EMPTY),
    dict(id="saveTemplates", repeatable=False, method="PUT", path="/v1/templates", auth="principalAndDevice", success=200,
         milestone="M1", group="templates", errors=E_CREATE, payload=ref("SaveTemplateLibraryRequest"),
         result=ref("TemplatesResponse")),
    dict(id="submitDictationTraces", repeatable=True, method="POST", path="/v1/dictation-traces", auth="principalAndDevice",
         success=200, milestone="REL", group="dictationTraces", errors=E_SUBMIT,
         payload=ref("SubmitDictationTracesRequest"), result=ref("SubmitDictationTracesResponse"),
         keyboard="accepted"),
    dict(id="submitProblemReport", repeatable=False, method="POST", path="/v1/problem-reports", auth="principalAndDevice",
         success=201, milestone="M3", group="problemReports", errors=E_SUBMIT,
         payload=ref("SubmitProblemReportRequest"), result=ref("ProblemReportReceipt")),
    dict(id="submitReliabilityEvents", repeatable=True, method="POST", path="/v1/reliability-events", auth="principalAndDevice",
         success=200, milestone="REL", group="reliabilityEvents", errors=E_SUBMIT,
         payload=ref("SubmitReliabilityEventsRequest"), result=ref("SubmitReliabilityEventsResponse")),
    dict(id="updateDictionaryEntry", repeatable=True, method="PATCH", path="/v1/dictionary/:entryId", auth="principalAndDevice",
         success=200, milestone="M1", group="dictionary", errors=E_UPDATE, query="PolicyReadQuery",
         params="DictionaryEntryPathParams",
         payload=union("UpdateDictionaryEntryRequest", "UpdateRawDictionaryEntryRequest"),
         result=ref("DictionaryEntry"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", "UpdateDictionaryEntryRequest", "DictionaryEntry"),
             variant("api-policy-1", "UpdateRawDictionaryEntryRequest", "DictionaryEntry")])),
    dict(id="updatePreferences", repeatable=False, method="PATCH", path="/v1/preferences", auth="principalAndDevice", success=200,
         milestone="M1", group="preferences", errors=E_PREFS, query="PreferenceReadQuery",
         payload=ref("UpdatePreferencesRequest"), result=ref("PreferencesResponse"), contract_query="policies",
         selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", "UpdatePreferencesRequest", "PreferencesResponse"),
             variant("api-policy-1", "UpdatePreferencesRequest", "PreferencesResponse"),
             variant("api-policy-2", "PlatformUpdatePreferencesRequest", "PlatformPreferencesResponse")])),
    dict(id="updateSnippet", repeatable=True, method="PATCH", path="/v1/snippets/:snippetId", auth="principalAndDevice",
         success=200, milestone="M1", group="snippets", errors=E_UPDATE, query="PolicyReadQuery",
         params="SnippetPathParams", payload=ref("UpdateRawSnippetRequest"), result=ref("Snippet"),
         contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("api-policy-1", "UpdateRawSnippetRequest", "Snippet")])),
    # Operations of the server that the client never calls: a health probe
    # and the notification endpoints of the server's own providers.
    dict(id="readHealth", method="GET", path="/v1/health", auth="public", success=200, milestone="M1",
         group="health", errors=["ServiceUnavailable"], result=ref("HealthResponse"), unsigned=True),
    dict(id="receiveAccountWebhook", method="POST", path="/v1/webhooks/account", auth="webhookSignature",
         success=204, milestone="M4", group="webhooks", errors=E_WEBHOOK, payload=ref("AccountWebhookEvent"),
         result=EMPTY, unsigned=True, webhook=True),
    dict(id="receiveBillingWebhook", method="POST", path="/v1/webhooks/billing", auth="webhookSignature",
         success=204, milestone="M4", group="webhooks", errors=E_WEBHOOK, payload=ref("BillingWebhookEvent"),
         result=EMPTY, unsigned=True, webhook=True),
    dict(id="receiveMailWebhook", method="POST", path="/v1/webhooks/mail", auth="webhookSignature", success=204,
         milestone="M4", group="webhooks", errors=E_WEBHOOK, payload=ref("MailWebhookEvent"), result=EMPTY,
         unsigned=True, webhook=True),
]


def control_operations():
    """The control client's operations, ordered by identifier: (identifier,
    whether it may be sent again after a failure that leaves its outcome
    open)."""
    listed = [op for op in OPERATIONS if "repeatable" in op]
    return [(op["id"], op["repeatable"]) for op in sorted(listed, key=lambda op: [ord(c) for c in op["id"]])]

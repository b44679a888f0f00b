"""python3 tools/endpointgen --output FILE.cpp

Writes the endpoint catalogue: one JSON document per server operation,
ordered by identifier, as C++ text together with the few fields the core
reads without parsing (method, path, success status, authorization). The
file is rewritten only when its text changes."""

import argparse
import json
import os
import sys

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
# group, error codes, declared parts, selection, and options.

OPERATIONS = [
    dict(id="applyPreferenceIntent", method="POST", path="/v1/preferences/intents", auth="principalAndDevice",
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
    dict(id="createDictionaryEntry", method="POST", path="/v1/dictionary", auth="principalAndDevice", success=201,
         milestone="M1", group="dictionary", errors=E_CREATE, query="PolicyReadQuery",
         payload=union("CreateDictionaryEntryRequest", "CreateRawDictionaryEntryRequest"),
         result=ref("DictionaryEntry"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", "CreateDictionaryEntryRequest", "DictionaryEntry"),
             variant("api-policy-1", "CreateRawDictionaryEntryRequest", "DictionaryEntry")])),
    dict(id="createSnippet", method="POST", path="/v1/snippets", auth="principalAndDevice", success=201,
         milestone="M1", group="snippets", errors=E_CREATE, query="PolicyReadQuery",
         payload=ref("CreateRawSnippetRequest"), result=ref("Snippet"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("api-policy-1", "CreateRawSnippetRequest", "Snippet")])),
    dict(id="deleteDictionaryEntry", method="DELETE", path="/v1/dictionary/:entryId", auth="principalAndDevice",
         success=204, milestone="M1", group="dictionary", errors=E_PLAIN, params="DictionaryEntryPathParams",
         result=EMPTY),
    dict(id="deleteSnippet", method="DELETE", path="/v1/snippets/:snippetId", auth="principalAndDevice",
         success=204, milestone="M1", group="snippets", errors=E_PLAIN, params="SnippetPathParams", result=EMPTY),
    dict(id="enrollDevice", method="POST", path="/v1/devices/enroll", auth="principalAndEnrollmentProof",
         success=201, milestone="M1", group="devices",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "Conflict", "LimitExceeded",
                 "RequestTooLarge", "ValidationFailed", "RateLimited", "ServiceUnavailable"],
         headers="EnrollmentHeaders", payload=ref("EnrollDeviceRequest"), result=ref("Device"), selector="reject",
         selection=selection("enrollment", ["api-policy-2"], [
             variant("legacy", "EnrollDeviceRequest", "Device"),
             variant("api-policy-2", "PlatformEnrollDeviceRequest", "PlatformEnrollDeviceResponse")])),
    dict(id="getAccountDeletion", method="GET", path="/v1/account-deletion", auth="pendingDeletionPrincipal",
         success=200, milestone="M4", group="account",
         errors=["Unauthenticated", "NotFound", "ValidationFailed", "ServiceUnavailable"], query="PolicyReadQuery",
         headers="BearerAuthorization", result=ref("AccountDeletionStatusResponse"), contract_query="policy",
         selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", None, "AccountDeletionStatusResponse"),
             variant("api-policy-1", None, "AccountDeletionStatusResponse")])),
    dict(id="getBootstrap", method="GET", path="/v1/bootstrap", auth="principalAndDevice", success=200,
         milestone="M1", group="bootstrap", errors=E_READ_UPGRADE, query="PolicyBootstrapQuery",
         result=ref("BootstrapResponse"), contract_query="policies", bootstrap_query=True, selector="bootstrap",
         selection=selection("bootstrap", ["api-policy-1", "api-policy-2"], [
             variant("legacy", None, "BootstrapResponse"),
             variant("api-policy-1", None, "BootstrapResponse"),
             variant("api-policy-2", None, "PlatformBootstrapResponse")])),
    dict(id="getPreferences", method="GET", path="/v1/preferences", auth="principalAndDevice", success=200,
         milestone="M1", group="preferences", errors=E_READ_UPGRADE, query="PreferenceReadQuery",
         result=ref("PreferencesResponse"), contract_query="policies", selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", None, "PreferencesResponse"),
             variant("api-policy-1", None, "PreferencesResponse"),
             variant("api-policy-2", None, "PlatformPreferencesResponse")])),
    dict(id="getReliabilityDiagnosticCapabilities", method="GET", path="/v1/reliability-events/capabilities",
         auth="principalAndDevice", success=200, milestone="REL", group="reliabilityEvents", errors=E_CAPABILITIES,
         result=ref("ReliabilityDiagnosticCapabilities")),
    dict(id="getReliabilityDiagnosticCapabilitiesV2", method="GET",
         path="/v1/reliability-events/capabilities/v2", auth="principalAndDevice", success=200, milestone="REL",
         group="reliabilityEvents", errors=E_CAPABILITIES, result=ref("ReliabilityDiagnosticCapabilitiesV2")),
    dict(id="getReliabilityDiagnosticCapabilitiesV3", method="GET",
         path="/v1/reliability-events/capabilities/v3", auth="principalAndDevice", success=200, milestone="REL",
         group="reliabilityEvents", errors=E_CAPABILITIES, result=ref("ReliabilityDiagnosticCapabilitiesV3")),
    dict(id="getTemplates", method="GET", path="/v1/templates", auth="principalAndDevice", success=200,
         milestone="M1", group="templates", errors=E_PLAIN, result=ref("TemplatesResponse")),
    dict(id="getUsageSummary", method="GET", path="/v1/usage/summary", auth="principalAndDevice", success=200,
         milestone="M1", group="usage", errors=E_PLAIN, query="PolicyReadQuery",
         result=ref("UsageSummaryResponse"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", None, "UsageSummaryResponse"),
             variant("api-policy-1", None, "UsageSummaryResponse")])),
    dict(id="listDevices", method="GET", path="/v1/devices", auth="principalAndDevice", success=200,
         milestone="M1", group="devices", errors=E_READ_UPGRADE, query="PageQuery", result=ref("DeviceListResponse"),
         paginated=True, selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", None, "DeviceListResponse"),
             variant("api-policy-1", None, "DeviceListResponse"),
             variant("api-policy-2", None, "PlatformDeviceListResponse")])),
    dict(id="listDictionary", method="GET", path="/v1/dictionary", auth="principalAndDevice", success=200,
         milestone="M1", group="dictionary", errors=E_PLAIN, query="DictionaryListQuery",
         result=ref("DictionaryListResponse"), paginated=True, search=True),
    dict(id="listSnippets", method="GET", path="/v1/snippets", auth="principalAndDevice", success=200,
         milestone="M1", group="snippets", errors=E_PLAIN, query="SnippetListQuery",
         result=ref("SnippetListResponse"), paginated=True, search=True),
    dict(id="readTemplateExample", method="POST", path="/v1/templates/examples", auth="principalAndDevice",
         success=200, milestone="M1", group="templates",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "RequestTooLarge", "ValidationFailed",
                 "RateLimited", "ServerOverloaded", "ServiceUnavailable"],
         payload=ref("ReadTemplateExampleRequest"), result=ref("TemplateExampleReading")),
    dict(id="registerKeyboardKey", method="PUT", path="/v1/devices/keyboard-key", auth="principalAndDevice",
         success=200, milestone="M1", group="devices",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "ServiceUnavailable",
                 "RequestTooLarge"],
         headers="RegisterKeyboardKeyHeaders", payload=ref("RegisterKeyboardKeyRequest"),
         result=ref("RegisterKeyboardKeyResponse"), keyboard="possession",
         extra_headers=["x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-timestamp",
                        "x-velunor-keyboard-nonce", "x-velunor-keyboard-signature"]),
    dict(id="requestAccountDeletion", method="POST", path="/v1/account-deletion", auth="principalAndDevice",
         success=202, milestone="M4", group="account",
         errors=["Unauthenticated", "DeviceProofRejected", "Forbidden", "ValidationFailed", "RequestTooLarge",
                 "ServiceUnavailable", "Conflict"],
         query="PolicyReadQuery", payload=union("RequestAccountDeletionRequest", "RequestPolicyAccountDeletionRequest"),
         result=ref("AccountDeletionStatusResponse"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", "RequestAccountDeletionRequest", "AccountDeletionStatusResponse"),
             variant("api-policy-1", "RequestPolicyAccountDeletionRequest", "AccountDeletionStatusResponse",
                     True)])),
    dict(id="revokeDevice", method="DELETE", path="/v1/devices/:deviceId", auth="principalAndDevice", success=204,
         milestone="M1", group="devices", errors=E_PLAIN, params="DevicePathParams", result=EMPTY),
    dict(id="revokeKeyboardKey", method="DELETE", path="/v1/devices/keyboard-key", auth="principalAndDevice",
         success=204, milestone="M1", group="devices", errors=E_PLAIN, result=EMPTY),
    dict(id="saveTemplates", method="PUT", path="/v1/templates", auth="principalAndDevice", success=200,
         milestone="M1", group="templates", errors=E_CREATE, payload=ref("SaveTemplateLibraryRequest"),
         result=ref("TemplatesResponse")),
    dict(id="submitDictationTraces", method="POST", path="/v1/dictation-traces", auth="principalAndDevice",
         success=200, milestone="REL", group="dictationTraces", errors=E_SUBMIT,
         payload=ref("SubmitDictationTracesRequest"), result=ref("SubmitDictationTracesResponse"),
         keyboard="accepted"),
    dict(id="submitProblemReport", method="POST", path="/v1/problem-reports", auth="principalAndDevice",
         success=201, milestone="M3", group="problemReports", errors=E_SUBMIT,
         payload=ref("SubmitProblemReportRequest"), result=ref("ProblemReportReceipt")),
    dict(id="submitReliabilityEvents", method="POST", path="/v1/reliability-events", auth="principalAndDevice",
         success=200, milestone="REL", group="reliabilityEvents", errors=E_SUBMIT,
         payload=ref("SubmitReliabilityEventsRequest"), result=ref("SubmitReliabilityEventsResponse")),
    dict(id="updateDictionaryEntry", method="PATCH", path="/v1/dictionary/:entryId", auth="principalAndDevice",
         success=200, milestone="M1", group="dictionary", errors=E_UPDATE, query="PolicyReadQuery",
         params="DictionaryEntryPathParams",
         payload=union("UpdateDictionaryEntryRequest", "UpdateRawDictionaryEntryRequest"),
         result=ref("DictionaryEntry"), contract_query="policy", selector="reject",
         selection=selection("read", ["api-policy-1"], [
             variant("legacy", "UpdateDictionaryEntryRequest", "DictionaryEntry"),
             variant("api-policy-1", "UpdateRawDictionaryEntryRequest", "DictionaryEntry")])),
    dict(id="updatePreferences", method="PATCH", path="/v1/preferences", auth="principalAndDevice", success=200,
         milestone="M1", group="preferences", errors=E_PREFS, query="PreferenceReadQuery",
         payload=ref("UpdatePreferencesRequest"), result=ref("PreferencesResponse"), contract_query="policies",
         selector="reject",
         selection=selection("read", ["api-policy-1", "api-policy-2"], [
             variant("legacy", "UpdatePreferencesRequest", "PreferencesResponse"),
             variant("api-policy-1", "UpdatePreferencesRequest", "PreferencesResponse"),
             variant("api-policy-2", "PlatformUpdatePreferencesRequest", "PlatformPreferencesResponse")])),
    dict(id="updateSnippet", method="PATCH", path="/v1/snippets/:snippetId", auth="principalAndDevice",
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

# ---- Headers and parameters -------------------------------------------------------

DEVICE_HEADERS = ["authorization", "x-velunor-device-id", "x-velunor-device-timestamp", "x-velunor-device-nonce",
                  "x-velunor-device-signature"]
ENROLLMENT_HEADERS = ["authorization", "x-velunor-device-key-fingerprint", "x-velunor-device-timestamp",
                      "x-velunor-device-nonce", "x-velunor-device-signature"]
WEBHOOK_HEADERS = ["x-velunor-webhook-timestamp", "x-velunor-webhook-signature"]

DECIMAL = {"type": "string", "pattern": "^(0|[1-9][0-9]*)$"}


def schema_ref(name):
    return {"$ref": "#/schemas/" + name}


HEADER_SCHEMAS = {
    "authorization": {"type": "string", "maxLength": 8192, "pattern": "^Bearer [A-Za-z0-9._~+/-]+=*$"},
    "x-velunor-device-id": schema_ref("DeviceId"),
    "x-velunor-device-key-fingerprint": schema_ref("DeviceKeyFingerprint"),
    "x-velunor-device-timestamp": DECIMAL,
    "x-velunor-device-nonce": schema_ref("DeviceProofNonce"),
    "x-velunor-device-signature": schema_ref("DeviceProofSignature"),
    "x-velunor-keyboard-key-fingerprint": schema_ref("DeviceKeyFingerprint"),
    "x-velunor-keyboard-timestamp": DECIMAL,
    "x-velunor-keyboard-nonce": schema_ref("DeviceProofNonce"),
    "x-velunor-keyboard-signature": schema_ref("DeviceProofSignature"),
    "upgrade": {"const": "websocket"},
    "connection": {"type": "string", "pattern": "(^|,)\\s*[Uu]pgrade\\s*(,|$)"},
    "sec-websocket-version": {"const": "13"},
    "sec-websocket-key": {"type": "string", "pattern": "^[A-Za-z0-9+/]{22}==$"},
    "x-velunor-webhook-timestamp": DECIMAL,
    "x-velunor-webhook-signature": {"type": "string", "minLength": 1, "maxLength": 512},
}

PATH_SCHEMAS = {"entryId": "DictionaryEntryId", "snippetId": "SnippetId", "deviceId": "DeviceId"}

RESERVED = ["contract", "agentVersion", "platform", "protocolVersion", "writingTonePresets"]


def header_names(op):
    if op.get("webhook"):
        return WEBHOOK_HEADERS
    if op.get("unsigned"):
        return []
    if op["auth"] == "pendingDeletionPrincipal":
        return ["authorization"]
    if op["auth"] == "principalAndEnrollmentProof":
        return ENROLLMENT_HEADERS
    return DEVICE_HEADERS + op.get("extra_headers", [])


def proof(op):
    names = header_names(op)
    if op.get("unsigned"):
        return {"bearer": False, "proof": "none", "composition": "allRequired",
                "signatureHeaders": WEBHOOK_HEADERS[::-1] if op.get("webhook") else []}
    if op["auth"] == "pendingDeletionPrincipal":
        return {"bearer": True, "proof": "none", "composition": "allRequired", "signatureHeaders": []}
    kind = "keyFingerprint" if op["auth"] == "principalAndEnrollmentProof" else "deviceId"
    return {"bearer": True, "proof": kind, "composition": "allRequired", "signatureHeaders": names[1:5]}


def parameters(op):
    out = [{"name": n, "location": "header", "required": True, "wireSchema": HEADER_SCHEMAS[n]}
           for n in header_names(op)]

    def query(name, schema):
        out.append({"name": name, "location": "query", "required": False, "wireSchema": schema})

    if op.get("contract_query") == "policies":
        query("contract", {"enum": ["api-policy-1", "api-policy-2"]})
        query("writingTonePresets", {"const": "1"})
    elif op.get("contract_query") == "policy":
        query("contract", schema_ref("PolicyContract"))
    if op.get("bootstrap_query"):
        query("agentVersion", {"type": "string", "maxLength": 64, "format": "semver"})
        query("platform", {"enum": ["macos", "windows", "ios"]})
        query("protocolVersion", {"type": "string", "pattern": "^([1-9]|[1-9][0-9]|1[0-9][0-9]|2[0-4][0-9]|25[0-5])$"})
    if op.get("paginated"):
        query("cursor", schema_ref("Cursor"))
        query("limit", DECIMAL)
    if op.get("search"):
        query("q", {"type": "string", "maxLength": 64})
    for segment in op["path"].split("/"):
        if segment.startswith(":"):
            out.append({"name": segment[1:], "location": "path", "required": True,
                        "wireSchema": schema_ref(PATH_SCHEMAS[segment[1:]])})
    return out


def selector(op):
    kind = op.get("selector")
    bootstrap = None
    if kind == "bootstrap":
        bootstrap = {
            "agentVersion": {"schema": "AgentVersion", "maxLength": 64, "unit": "utf16CodeUnits"},
            "platforms": {"api-policy-1": ["macos"], "api-policy-2": ["macos", "windows", "ios"]},
            "protocolVersion": {"minimum": 1, "maximum": 255, "form": "decimalWithoutLeadingZeros"},
        }
    if kind == "bootstrap":
        duplicate, running = "reject", "requiredTogether"
    elif kind == "reject":
        duplicate, running = "reject", "forbidden"
    else:
        duplicate, running = "ignored", "ignored"
    return {"reserved": RESERVED, "recognitionOnly": True, "bootstrap": bootstrap, "unrelatedKeys": "ignored",
            "duplicateReserved": duplicate, "runningMetadata": running,
            "timing": "the selection is resolved from the query before the request body is read"}


def body_schema(declared):
    if declared["kind"] == "union":
        return {"anyOf": [schema_ref(m["name"]) for m in declared["members"]]}
    return schema_ref(declared["name"])


def responses(op):
    result = op["result"]
    success = {"description": "<No Content>"} if result["kind"] == "empty" else {
        "description": "Success", "content": {"application/json": {"schema": body_schema(result)}}}
    out = [{"status": op["success"], "wire": success}]
    for status in sorted({ERROR_CODES[c][0] for c in op["errors"]}):
        codes = [c for c in op["errors"] if ERROR_CODES[c][0] == status]
        schema = schema_ref(codes[0]) if len(codes) == 1 else {"anyOf": [schema_ref(c) for c in codes]}
        out.append({"status": status, "wire": {"description": " | ".join(codes),
                                               "content": {"application/json": {"schema": schema}}}})
    return out


def document(op):
    declared = {}
    if "query" in op:
        declared["query"] = ref(op["query"])
    declared["headers"] = ref(op.get("headers", "WebhookHeaders" if op.get("webhook") else (
        "NoHeaders" if op.get("unsigned") else "AuthorizedDeviceHeaders")))
    if "params" in op:
        declared["params"] = ref(op["params"])
    if "payload" in op:
        declared["payload"] = op["payload"]
    declared["success"] = [op["result"]]
    declared["error"] = [ref(c) for c in op["errors"]]
    doc = {
        "identifier": op["id"],
        "method": op["method"],
        "path": op["path"],
        "authorization": op["auth"],
        "successStatus": op["success"],
        "errorCodes": op["errors"],
        "errorStatuses": sorted({ERROR_CODES[c][0] for c in op["errors"]}),
        "headerNames": header_names(op),
        "paginated": bool(op.get("paginated")),
        "milestone": op["milestone"],
    }
    if "keyboard" in op:
        doc["keyboardProof"] = op["keyboard"]
    doc.update({
        "selection": op.get("selection", selection()),
        "declared": declared,
        "selector": selector(op),
        "openApiPath": "/".join("{" + s[1:] + "}" if s.startswith(":") else s for s in op["path"].split("/")),
        "operationId": op["group"] + "." + op["id"],
        "parameters": parameters(op),
        "requestBody": None if "payload" not in op else {
            "content": {"application/json": {"schema": body_schema(op["payload"])}}, "required": True},
        "responses": responses(op),
        "errors": [{"code": c, "status": ERROR_CODES[c][0], "schema": c, "reasons": ERROR_CODES[c][1]}
                   for c in op["errors"]],
        "proof": proof(op),
    })
    return doc


def upper_camel(identifier):
    return identifier[0].upper() + identifier[1:]


def emit(operations):
    ordered = sorted(operations, key=lambda op: [ord(c) for c in op["id"]])
    rows = []
    checks = []
    for number, op in enumerate(ordered):
        text = json.dumps(document(op), ensure_ascii=False, separators=(",", ":"))
        assert ")doc\"" not in text
        rows.append(f'    {{R"doc({text})doc",\n     "{op["method"]}", "{op["path"]}", {op["success"]}, '
                    f'EndpointAuthorization::{upper_camel(op["auth"])}}}')
        checks.append(f"static_assert(static_cast<std::uint8_t>(Operation::{upper_camel(op['id'])}) == {number});")
    return ("// Generated by tools/endpointgen. Do not edit.\n"
            '#include "endpoints/documents.hpp"\n\n'
            "namespace velunor::protocol::endpoints::detail {\n\n"
            + "\n".join(checks) + "\n\n"
            f"static_assert(kOperationCount == {len(ordered)});\n\n"
            f"const std::array<DocumentEntry, kOperationCount> kDocuments{{{{\n"
            + ",\n".join(rows) + "}};\n\n}  // namespace velunor::protocol::endpoints::detail\n")


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="endpointgen", description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True, help="the C++ file to write")
    args = parser.parse_args(argv)
    text = emit(OPERATIONS)
    try:
        with open(args.output, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(args.output + ".tmp", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())

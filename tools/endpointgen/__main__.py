"""python3 tools/endpointgen --output FILE.cpp --control-operations FILE.inc

Writes the endpoint catalogue: one JSON document per server operation,
ordered by identifier, as C++ text together with the few fields the core
reads without parsing (method, path, success status, authorization); and
the control client's operations as a list of X-macro lines. A file is
rewritten only when its text changes."""

import argparse
import json
import os
import sys

if __package__ in (None, ""):
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from endpointgen.operations import ERROR_CODES, OPERATIONS, control_operations, ref, selection  # noqa: E402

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


def emit_control_operations():
    rows = [f"VELUNOR_CONTROL_OPERATION({name}, {upper_camel(name)}, {'true' if repeatable else 'false'})"
            for name, repeatable in control_operations()]
    return ("// Generated by tools/endpointgen. Do not edit.\n"
            "// The control client's operations, ordered by identifier: its name, its endpoint, and whether it\n"
            "// may be sent again after a failure that leaves its outcome open.\n"
            + "\n".join(rows) + "\n")


def write(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="endpointgen", description=__doc__.split("\n\n")[0])
    parser.add_argument("--output", required=True, help="the C++ file to write")
    parser.add_argument("--control-operations", required=True, help="the list of control operations to write")
    args = parser.parse_args(argv)
    write(args.output, emit(OPERATIONS))
    write(args.control_operations, emit_control_operations())
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The checksum of every exported entry and callback method: the first 16
bits of the SHA-256 of a canonical text of the entry (its kind, owner, name,
arguments with the full layout of every type they reach, result, error type
and future kind). Formatting and comments of the definition change nothing;
a change to a type changes exactly the entries that reach it."""

from __future__ import annotations

import hashlib

from .model import Member, TypeRef
from .resolve import Boundary


def layout(boundary: Boundary, ref: TypeRef, seen: tuple = ()) -> str:
    if ref.kind in ("optional", "sequence"):
        return f"{ref.kind}<{layout(boundary, ref.item, seen)}>"
    if ref.kind == "builtin":
        return ref.name
    d = boundary.decl(ref.name)
    if d.name in seen:
        return f"again {d.name}"
    inner = seen + (d.name,)

    def fields(fs):
        return ",".join(f"{f.name}:{layout(boundary, f.type, inner)}" for f in fs)

    if d.kind == "record":
        return f"record {d.name}{{{fields(d.fields)}}}"
    if d.kind in ("enum", "error"):
        cases = ",".join(f"{c.number} {c.name}({fields(c.fields)})" for c in d.cases)
        return f"{d.kind} {d.name}{{{cases}}}"
    if d.kind == "named":
        return f"named {d.name}[{','.join(c.name for c in d.cases)}]"
    if d.kind == "custom":
        if d.custom.how == "text":
            return f"custom {d.name}=string"
        return f"custom {d.name}={layout(boundary, TypeRef('named', name=d.custom.mirror), inner)}"
    return f"{d.kind} {d.name}"


def canonical_text(boundary: Boundary, m: Member) -> str:
    args = ";".join(f"{a.name}={layout(boundary, a.type)}" for a in m.args)
    result = layout(boundary, m.returns) if m.returns is not None else "none"
    error = layout(boundary, TypeRef("named", name=m.errors)) if m.errors else "none"
    return (f"{m.kind}|{m.owner or ''}|{m.name}|args:{args}|returns:{result}|errors:{error}"
            f"|future:{m.future_kind or 'none'}")


def checksum(boundary: Boundary, m: Member) -> int:
    digest = hashlib.sha256(canonical_text(boundary, m).encode("utf-8")).digest()
    return int.from_bytes(digest[:2], "big")

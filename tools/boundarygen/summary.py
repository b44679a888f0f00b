"""The generator's summary: counts of what the definition declares, what is
pending, and the checksum of every entry."""

from __future__ import annotations

from .checksums import checksum
from .resolve import Boundary


def summary(b: Boundary) -> str:
    decls = [d for f in b.families for d in f.decls]
    values = [d for d in decls if d.kind in ("record", "enum", "error", "named")]
    interfaces = [d for d in decls if d.kind == "interface"]
    objects = [d for d in decls if d.kind == "object"]
    entries = b.entries()
    exported = [m for m in entries if not (m.owner and b.decl(m.owner).kind == "interface")]
    callbacks = [m for m in entries if m not in exported]

    def pending(m):
        return m.pending or (m.owner is not None and b.decl(m.owner).pending)

    def count(items, what):
        waiting = sum(1 for i in items if (pending(i) if hasattr(i, "args") else i.pending))
        return f"{len(items)} {what} ({waiting} pending)"

    lines = [
        f"contract version: {b.contract if b.contract is not None else 'none'}",
        count(values, "records and enums") + f", {sum(1 for d in values if d.kind == 'named' or d.fieldless())} "
        f"without fields",
        count([d for d in decls if d.kind == "custom"], "custom types"),
        count(interfaces, "callback interfaces") + f" with {len(callbacks)} methods",
        count(objects, "object types"),
        count(exported, "exported entries") + ": "
        f"{sum(1 for m in exported if m.kind == 'constructor')} constructors, "
        f"{sum(1 for m in exported if m.kind == 'method')} methods, "
        f"{sum(1 for m in exported if m.kind == 'function')} free functions, "
        f"{sum(1 for m in exported if m.is_async)} async",
        f"bound now: {sum(1 for m in callbacks if not pending(m))} callback methods (proxies and checksum "
        f"exports); exported entries are bound with their stubs",
        "",
        "checksums:",
    ]
    for m in entries:
        owner = f"{m.owner}." if m.owner else ""
        mark = " pending" if pending(m) else ""
        lines.append(f"  {m.kind} {owner}{m.name} {checksum(b, m)}{mark}")
    return "\n".join(lines) + "\n"

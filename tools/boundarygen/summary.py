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
    callbacks = [m for m in entries if m.owner and b.decl(m.owner).kind == "interface"]

    def pending(m):
        return m.pending or (m.owner is not None and b.decl(m.owner).pending)

    def count(items, what):
        waiting = sum(1 for i in items if (pending(i) if hasattr(i, "args") else i.pending))
        return f"{len(items)} {what} ({waiting} pending)"

    bound = sum(1 for m in entries if b.bound(m))
    lines = [
        f"contract version: {b.contract if b.contract is not None else 'none'}",
        count(values, "records and enums") + f", {sum(1 for d in values if d.kind == 'named' or d.fieldless())} "
        f"without fields",
        count([d for d in decls if d.kind == "custom"], "custom types"),
        count(interfaces, "callback interfaces") + f" with {len(callbacks)} methods, "
        f"{sum(1 for d in interfaces if d.members)} with methods",
        count(objects, "object types") + f", {sum(1 for d in objects if d.maps and not d.pending)} mapped, "
        f"{sum(1 for d in objects if not d.maps and not d.pending)} abstract",
        count(entries, "entries") + ": "
        f"{sum(1 for m in entries if m.kind == 'constructor')} constructors, "
        f"{sum(1 for m in entries if m.kind == 'method')} methods ({len(callbacks)} of interfaces), "
        f"{sum(1 for m in entries if m.kind == 'function')} free functions, "
        f"{sum(1 for m in entries if m.is_async)} async",
        f"bound: {bound} entries with their stubs, checksum exports and shell wrappers; "
        f"{len(entries) - bound} pending or unbound",
        "",
        "checksums:",
    ]
    for m in entries:
        owner = f"{m.owner}." if m.owner else ""
        mark = " pending" if pending(m) else ("" if b.bound(m) else " unbound")
        lines.append(f"  {m.kind} {owner}{m.name} {checksum(b, m)}{mark}")
    return "\n".join(lines) + "\n"

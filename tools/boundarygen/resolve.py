"""Checks that span declarations and files: names resolve, every use of a
type is in a direction the type declares, custom and remote types match the
wire types they name, nothing holds itself except through a sequence, and
nothing emitted depends on a pending declaration."""

from __future__ import annotations

from typing import Optional

from .model import PRIMITIVES, Decl, DefinitionError, Family, Member, TypeRef


class Boundary:
    """All families of one generator run, with their names resolved."""

    def __init__(self, families: list, wire=None, contract: Optional[int] = None):
        self.families: list[Family] = families
        self.wire = wire  # the wire types (wiregen's Schema), when given
        self.contract = contract
        self.decls: dict[str, Decl] = {}
        lowered: dict[str, Decl] = {}
        for family in families:
            for d in family.decls:
                if d.name in self.decls:
                    raise DefinitionError(d.loc, f"{d.name} is already declared at {self.decls[d.name].loc}")
                other = lowered.get(d.name.lower())
                if other is not None:
                    raise DefinitionError(d.loc, f"{d.name} and {other.name} ({other.loc}) differ only in letter case")
                self.decls[d.name] = d
                lowered[d.name.lower()] = d
        self.functions: list[Member] = [f for family in families for f in family.functions]
        seen: dict[str, Member] = {}
        for f in self.functions:
            if f.name in seen:
                raise DefinitionError(f.loc, f"function {f.name} is already declared at {seen[f.name].loc}")
            seen[f.name] = f
        for family in families:
            for d in family.decls:
                self._check_decl(d)
            for f in family.functions:
                self._check_member(f, None)
        self.recursive = self._recursive_types()
        self._check_one_converter_per_type()

    def decl(self, name: str) -> Decl:
        return self.decls[name]

    # -- types ------------------------------------------------------------------

    def _named(self, ref: TypeRef, loc) -> Optional[Decl]:
        inner = ref.innermost()
        if inner.kind != "named":
            return None
        d = self.decls.get(inner.name)
        if d is None:
            raise DefinitionError(loc, f"unknown type {inner.name}")
        return d

    def _use(self, ref: TypeRef, loc, ways: frozenset, user_pending: bool, where: str):
        """A use of ref in the directions ways, from a declaration that is or
        is not pending."""
        d = self._named(ref, loc)
        if d is None:
            return
        if d.pending and not user_pending:
            raise DefinitionError(loc, f"{d.name} is pending ({d.loc}); {where} that uses it must be pending too")
        if d.is_handle():
            if ref.kind == "sequence" or (ref.item is not None and ref.item.kind == "sequence"):
                raise DefinitionError(loc, f"a sequence of {d.kind} handles does not cross the boundary")
            return
        missing = ways - d.directions
        if missing:
            way = "into the core" if "in" in missing else "out to the shell"
            raise DefinitionError(loc, f"{d.name} is declared '{d.direction}' ({d.loc}) but {where} takes it {way}")

    def _check_decl(self, d: Decl):
        if d.kind == "record":
            for f in d.fields:
                self._use(f.type, f.loc, d.directions, d.pending, f"record {d.name}")
        elif d.kind in ("enum", "error"):
            for c in d.cases:
                for f in c.fields:
                    self._use(f.type, f.loc, d.directions, d.pending, f"{d.kind} {d.name}")
            if d.remote:
                self._check_remote(d)
            if d.unexpected is not None:
                self._check_unexpected(d)
        elif d.kind == "custom":
            self._check_custom(d)
        elif d.is_handle():
            for m in d.members:
                self._check_member(m, d)

    def _check_unexpected(self, d: Decl):
        case = next((c for c in d.cases if c.name == d.unexpected), None)
        if case is None:
            raise DefinitionError(d.loc, f"{d.name} has no case {d.unexpected!r} for unexpected failures")
        if case.fields and [str(f.type) for f in case.fields] != ["string"]:
            raise DefinitionError(case.loc, f"the case {case.name!r} for unexpected failures carries the reason: "
                                            f"no field, or one string")

    def _check_remote(self, d: Decl):
        if self.wire is None:
            raise DefinitionError(d.loc, f"remote enum {d.name} needs the wire definitions (--wire-dir)")
        wire_name = d.wire_name()
        t = self.wire.types.get(wire_name)
        if t is None or t.kind != "enum":
            raise DefinitionError(d.loc, f"remote enum {d.name} names no wire enumeration {wire_name}")
        wire_cases = [c.name for c in t.cases]
        ours = [c.cpp for c in d.cases]
        if ours != wire_cases:
            raise DefinitionError(d.loc, f"remote enum {d.name} lists {', '.join(ours)}; the wire enumeration "
                                         f"({t.loc}) has {', '.join(wire_cases)}, in that order")

    def _check_custom(self, d: Decl):
        c = d.custom
        if c.how == "text":
            if self.wire is None:
                raise DefinitionError(d.loc, f"custom text type {d.name} needs the wire definitions (--wire-dir)")
            t = self.wire.types.get(d.name)
            if t is None or t.kind != "text":
                raise DefinitionError(d.loc, f"custom text type {d.name} names no wire text type {d.name}")
            if not t.new and "in" in d.directions:
                raise DefinitionError(d.loc, f"custom text type {d.name} crosses in, but the wire text type "
                                             f"({t.loc}) has no constructor ('new')")
            return
        mirror = self.decls.get(c.mirror)
        if mirror is None:
            raise DefinitionError(d.loc, f"unknown mirror record {c.mirror}")
        # A protocol record crosses as a record, a protocol union as an enum
        # whose cases carry its members.
        if mirror.kind not in ("record", "enum") or mirror.maps is not None:
            raise DefinitionError(d.loc, f"the mirror {c.mirror} of {d.name} is a generated record or enum, not a "
                                         f"{mirror.kind}{' mapped by hand' if mirror.maps else ''}")
        self._use(TypeRef("named", name=c.mirror), d.loc, d.directions, d.pending, f"custom type {d.name}")

    def _check_member(self, m: Member, owner: Optional[Decl]):
        pending = m.pending or (owner is not None and owner.pending)
        callback = owner is not None and owner.kind == "interface"
        # Arguments of an exported entry come in and its answer goes out. A
        # callback method is also exported (the shell may hold a core
        # implementation of the interface), so its types go both ways.
        args_way, result_way = (frozenset({"in", "out"}), frozenset({"in", "out"})) if callback else \
            (frozenset({"in"}), frozenset({"out"}))
        where = f"{m.kind} {(owner.name + '.') if owner else ''}{m.name}"
        for a in m.args:
            self._use(a.type, a.loc, args_way, pending, where)
        if m.returns is not None:
            self._use(m.returns, m.loc, result_way, pending, where)
            if m.is_async and m.returns.kind == "builtin" and m.returns.name not in ("bool", "u8", "string", "bytes"):
                raise DefinitionError(m.loc, f"an async result is one byte, serialised or none; {m.returns} is not")
        if m.errors is not None:
            e = self.decls.get(m.errors)
            if e is None:
                raise DefinitionError(m.loc, f"unknown error type {m.errors}")
            if e.kind != "error":
                raise DefinitionError(m.loc, f"{m.errors} is a {e.kind}; 'errors' names an error enum")
            self._use(TypeRef("named", name=m.errors), m.loc, result_way, pending, where)
            if callback and e.unexpected is None:
                raise DefinitionError(m.loc, f"the callback's error {m.errors} needs the case an unexpected failure "
                                             f"becomes ('unexpected CASE' on {m.errors})")
        if m.nonfatal and m.errors is None:
            raise DefinitionError(m.loc, "a nonfatal callback reports its failure as its error; give 'errors'")
        needs_call = m.kind == "function" or (m.kind == "constructor" and owner.maps is not None)
        if needs_call and m.calls is None and not pending:
            raise DefinitionError(m.loc, f"{where} names no implementation (calls qualified::function \"header\"); "
                                         f"it stays pending until it exists")
        if m.calls is not None and m.kind == "constructor" and owner.maps is None:
            raise DefinitionError(m.loc, f"{where} calls an implementation, but object {owner.name} maps onto no "
                                         f"type (maps ...)")

    def _recursive_types(self) -> set:
        """Value types that can hold themselves (through a sequence); a
        cycle through anything else is refused."""
        recursive = set()

        def held(d: Decl):
            fields = d.fields + [f for c in d.cases for f in c.fields]
            if d.kind == "custom" and d.custom.how == "mirror":
                yield TypeRef("named", name=d.custom.mirror), d.loc, False
            for f in fields:
                ref, through_sequence = f.type, False
                while ref.item is not None:
                    through_sequence = through_sequence or ref.kind == "sequence"
                    ref = ref.item
                if ref.kind == "named" and self.decls[ref.name].is_value():
                    yield ref, f.loc, through_sequence

        for start in self.decls.values():
            if not start.is_value():
                continue
            stack = [(start, [start.name], False)]
            visited = set()
            while stack:
                d, path, seq = stack.pop()
                for ref, loc, through in held(d):
                    if ref.name == start.name:
                        if not (seq or through):
                            raise DefinitionError(start.loc, f"{start.name} holds itself "
                                                             f"({' -> '.join(path + [start.name])}); only a "
                                                             f"sequence may hold its own type")
                        recursive.add(start.name)
                    elif ref.name not in visited:
                        visited.add(ref.name)
                        stack.append((self.decls[ref.name], path + [ref.name], seq or through))
        return recursive

    def _check_one_converter_per_type(self):
        """Two boundary types may not stand for one C++ type: each C++ type
        has one converter."""
        seen: dict = {}
        for d in self.decls.values():
            if d.maps is not None:
                cpp = d.maps[0]
            elif d.kind == "custom" and d.custom.how == "mirror":
                cpp = d.custom.cpp[0]
            else:
                continue
            if cpp in seen:
                raise DefinitionError(d.loc, f"{d.name} and {seen[cpp].name} ({seen[cpp].loc}) both stand for {cpp}")
            seen[cpp] = d

    # -- facts for the emitters ------------------------------------------------

    def emitted(self, family: Family) -> list:
        """The family's value types that are generated now: objects and
        interfaces come with their handle conversions."""
        return [d for d in family.decls if not d.pending and d.is_value()]

    def smallest_encoding(self, ref: TypeRef) -> int:
        """The fewest bytes one value of ref takes in a buffer (at least 1),
        so that a reader reserves for a sequence's count only as many
        elements as the bytes left could hold."""
        return max(1, self._smallest(ref, frozenset()))

    def _smallest(self, ref: TypeRef, open_types: frozenset) -> int:
        if ref.kind == "builtin":
            return PRIMITIVES.get(ref.name, 4)  # a text or bytes: its length
        if ref.kind == "optional":
            return 1  # the tag of an absent value
        if ref.kind == "sequence":
            return 4  # the count of an empty one
        d = self.decls[ref.name]
        if d.is_handle():
            return 8
        if d.name in open_types or d.hand:
            return 0  # nothing is known that is smaller than a byte
        inner = open_types | {d.name}
        if d.kind == "custom":
            if d.custom.how == "mirror":
                return self._smallest(TypeRef("named", name=d.custom.mirror), inner)
            return 4  # a text
        if d.kind == "named":
            return 4  # the case's name, as a text
        if d.kind == "record":
            return sum(self._smallest(f.type, inner) for f in d.fields)
        # An enum or error: the case number, then the fewest fields of a case.
        return 4 + min((sum(self._smallest(f.type, inner) for f in c.fields) for c in d.cases), default=0)

    def family_of(self, name: str) -> Family:
        for family in self.families:
            if any(d.name == name for d in family.decls):
                return family
        raise KeyError(name)

    def bound(self, m: Member) -> bool:
        """Whether the entry is bound to its implementation, and so emitted:
        a free function or constructor that names what it calls, a method of
        an object (the mapped type's member, or the abstract class's), any
        method of a callback interface."""
        owner = self.decl(m.owner) if m.owner else None
        if m.pending or (owner is not None and owner.pending):
            return False
        if owner is None:
            return m.calls is not None
        if owner.kind == "interface":
            return True
        if owner.maps is None:
            # An abstract object: its synchronous methods are the abstract
            # class's members; an async one waits for a type that maps it.
            return m.kind == "method" and not m.is_async
        return owner.maps is not None and (m.kind == "method" or m.calls is not None)

    def entries(self) -> list:
        """Every exported entry and callback method: free functions, then
        per object its constructors and methods, then per interface its
        methods, each in declaration order."""
        out = list(self.functions)
        for family in self.families:
            for d in family.decls:
                if d.is_handle():
                    out += d.members
        return out

"""Checks that span types and files: names resolve, pairs match their wire
records, unions hold suitable members, nothing depends on itself. Orders
each family's types so that every type follows those it holds."""

from __future__ import annotations

from .model import DefinitionError, Family, TypeDef, TypeRef, type_snake


class Schema:
    """All families of one generator run, with their names resolved."""

    def __init__(self, families: list):
        self.families: list[Family] = families
        self.types: dict[str, TypeDef] = {}
        snakes: dict[str, TypeDef] = {}
        for family in families:
            for t in family.types:
                if t.name in self.types:
                    first = self.types[t.name]
                    raise DefinitionError(t.loc, f"type {t.name} is already defined at {first.loc}")
                # Generated helpers are named after the snake case of the type.
                other = snakes.get(type_snake(t.name))
                if other is not None:
                    raise DefinitionError(t.loc, f"type {t.name} and {other.name} ({other.loc}) "
                                                 f"differ only in letter case")
                self.types[t.name] = t
                snakes[type_snake(t.name)] = t
        for family in families:
            for t in family.types:
                self._check_type(t)
        self._check_family_cycles()
        for family in families:
            family.types = self._ordered(family)

    def type(self, name: str) -> TypeDef:
        return self.types[name]

    def member_type(self, ref: TypeRef):
        return self.types.get(ref.name) if ref.kind == "named" else None

    def is_unit_member(self, m) -> bool:
        """A required member whose type has one value is read but not held."""
        if m.kind != "value" or m.optional or m.type.kind != "named":
            return False
        return self.types[m.type.name].is_unit()

    def held_members(self, t: TypeDef) -> list:
        return [m for m in t.members
                if (m.kind == "value" and not self.is_unit_member(m)) or m.holds_field()]

    # -- checks ---------------------------------------------------------------

    def _ref(self, ref: TypeRef, loc):
        if ref.kind == "array":
            self._ref(ref.item, loc)
        elif ref.kind == "named" and ref.name not in self.types:
            raise DefinitionError(loc, f"unknown type {ref.name}")

    def _check_type(self, t: TypeDef):
        if t.at is not None and t.at[0] not in self.types:
            raise DefinitionError(t.loc, f"unknown parent type {t.at[0]} after 'at'")
        for m in t.members:
            if m.kind == "value":
                self._ref(m.type, m.loc)
        if t.kind == "pair":
            self._check_pair(t)
        if t.kind == "union":
            held = {}
            for a in t.alternatives:
                if a.type_name is None:
                    continue  # a number literal or a plain bool or integer member
                if a.type_name in held:
                    raise DefinitionError(a.loc, f"{a.type_name} is already member {held[a.type_name]} "
                                                 f"of union {t.name}")
                held[a.type_name] = len(held)
                if a.type_name not in self.types:
                    raise DefinitionError(a.loc, f"unknown type {a.type_name}")
                member = self.types[a.type_name]
                if not t.tried and member.kind not in ("record", "pair", "union"):
                    raise DefinitionError(a.loc, f"{a.type_name} is a {member.kind}; a discriminated union "
                                                 f"holds records, pairs and unions")
                if member.name == t.name:
                    raise DefinitionError(a.loc, f"union {t.name} cannot hold itself")
                # A discriminator the member fixes as a literal must agree with it.
                for key, literal in a.when.items():
                    fixed = next((m for m in member.members if m.key == key and m.kind == "literal" and not m.optional), None)
                    if fixed is not None and fixed.literal != literal:
                        raise DefinitionError(a.loc, f"{a.type_name} fixes {key!r} to {fixed.literal!r} "
                                                     f"({fixed.loc}), not {literal!r}")

    def _check_pair(self, t: TypeDef):
        if t.encodes not in self.types:
            raise DefinitionError(t.loc, f"unknown wire record {t.encodes} after 'encodes'")
        wire = self.types[t.encodes]
        if wire.kind != "record":
            raise DefinitionError(t.loc, f"{t.encodes} is a {wire.kind}; a pair encodes a record")
        if wire.open or t.open:
            raise DefinitionError(t.loc, "a pair and its wire record cannot keep other members (open)")
        decoded = {m.key: m for m in t.members if m.kind == "value"}
        encoded = {m.key: m for m in wire.members if m.kind == "value"}
        for key, m in decoded.items():
            if key not in encoded:
                raise DefinitionError(m.loc, f"member {key!r} has no counterpart in the wire record {wire.name}")
            if m.optional != encoded[key].optional:
                raise DefinitionError(m.loc, f"member {key!r} is optional in only one of {t.name} and {wire.name}")
        for key, m in encoded.items():
            if key not in decoded:
                raise DefinitionError(m.loc, f"member {key!r} of {wire.name} has no counterpart in the pair {t.name}")
        for m in t.members:
            if m.kind == "absent":
                raise DefinitionError(m.loc, "a member that must be absent belongs to the wire record")
        for m in t.members + wire.members:
            if m.is_flag():
                raise DefinitionError(m.loc, "an optional literal belongs to a plain record, not to a pair")

    def _deps(self, t: TypeDef) -> list:
        """Types whose complete definition t needs."""
        names = []

        def add(ref):
            if ref.kind == "array":
                add(ref.item)
            elif ref.kind == "named":
                names.append(ref.name)

        for m in t.members:
            if m.kind == "value":
                add(m.type)
        names += [a.type_name for a in t.alternatives if a.type_name is not None]
        if t.encodes:
            names.append(t.encodes)
        return names

    def _check_family_cycles(self):
        edges: dict[str, set] = {f.name: set() for f in self.families}
        where: dict[tuple, object] = {}
        for f in self.families:
            for t in f.types:
                for d in self._deps(t):
                    other = self.types[d].family
                    if other != f.name:
                        edges[f.name].add(other)
                        where.setdefault((f.name, other), t.loc)
        state: dict[str, int] = {}

        def visit(name, trail):
            state[name] = 1
            for other in sorted(edges[name]):
                if state.get(other) == 1:
                    cycle = trail[trail.index(other):] + [other] if other in trail else [name, other]
                    raise DefinitionError(where[(name, other)],
                                          "families depend on each other: " + " -> ".join(cycle))
                if other not in state:
                    visit(other, trail + [other])
            state[name] = 2

        for f in self.families:
            if f.name not in state:
                visit(f.name, [f.name])

    def _ordered(self, family: Family) -> list:
        local = {t.name: t for t in family.types}
        result, state = [], {}

        def visit(t, trail):
            state[t.name] = 1
            for d in self._deps(t):
                if d not in local:
                    continue
                if state.get(d) == 1:
                    raise DefinitionError(t.loc, f"type {t.name} holds itself: "
                                                 + " -> ".join(trail + [d]))
                if d not in state:
                    visit(local[d], trail + [d])
            state[t.name] = 2
            result.append(t)

        for t in family.types:
            if t.name not in state:
                visit(t, [t.name])
        return result

    def family_deps(self, family: Family) -> list:
        names = set()
        for t in family.types:
            for d in self._deps(t):
                other = self.types[d].family
                if other != family.name:
                    names.add(other)
        return sorted(names)

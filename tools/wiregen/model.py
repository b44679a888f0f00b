"""The in-memory form of a definition file: what the parser builds and the
emitter reads. Every node remembers where it was written so that later
checks can name the file and line."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any, Optional

from gencommon.lines import DefinitionError, Loc  # noqa: F401 (the model's errors and places)
from gencommon.names import type_snake  # noqa: F401


# JSON values in definitions are plain Python values: None, bool, int, float,
# str, list, and dict (insertion-ordered, so parameters keep their order).
Json = Any


@dataclass
class Check:
    rule: str
    node_kind: str
    params: dict
    description: Optional[str]
    nested: Optional[list]  # None: absent, the failing member is searched for
    issue: Optional[str]
    stop: bool
    loc: Loc


@dataclass
class Group:
    checks: list  # of Check | Group
    loc: Loc


@dataclass
class TypeRef:
    """A member's value type: a builtin (bool, string, integer, json), a named
    definition, or an array of another reference."""

    kind: str  # "bool" | "string" | "integer" | "json" | "named" | "array"
    name: Optional[str] = None
    item: Optional["TypeRef"] = None
    non_empty: bool = False

    def __str__(self) -> str:
        if self.kind == "array":
            return f"[{self.item}]" + ("+" if self.non_empty else "")
        if self.kind == "named":
            return self.name or ""
        return self.kind


@dataclass
class Member:
    key: str
    field: str
    kind: str  # "value" | "literal" | "absent"
    loc: Loc
    type: Optional[TypeRef] = None
    optional: bool = False
    literal: Json = None
    held: bool = False
    redacted: bool = False
    checks: list = field(default_factory=list)

    def is_flag(self) -> bool:
        """An optional fixed literal: held as whether it was present."""
        return self.kind == "literal" and self.optional

    def holds_field(self) -> bool:
        """A literal member that the record stores (held text or a flag)."""
        return self.kind == "literal" and (self.held or self.optional)


@dataclass
class Case:
    literal: str
    name: str
    loc: Loc


@dataclass
class Alternative:
    type_name: Optional[str]  # None for a number literal or a builtin member of a tried union
    when: dict  # discriminator key -> string or number literal; empty for a tried union
    case_name: str
    loc: Loc
    number: Json = None  # a member of a union of number literals
    builtin: Optional[str] = None  # "bool" or "integer": a tried union's plain member
    checks: list = field(default_factory=list)  # an integer member's checks


@dataclass
class TypeDef:
    kind: str  # "text" | "number" | "enum" | "literal" | "record" | "union" | "pair"
    name: str
    loc: Loc
    family: str
    new: bool = False
    redacted: bool = False
    open: bool = False
    direct: bool = False  # record / pair: the member-wise constructor is public
    at: Optional[tuple] = None  # (parent type name, schema path)
    checks: list = field(default_factory=list)  # newtype checks / record-level checks
    cases: list = field(default_factory=list)  # enum
    value: Json = None  # literal: a string or a number
    members: list = field(default_factory=list)  # record / pair (decoded form)
    encodes: Optional[str] = None  # pair: the wire record
    discriminators: list = field(default_factory=list)  # union on keys
    tried: bool = False  # union tried member by member
    titled: bool = False  # enum: debug forms raise each dotted segment's first letter
    alternatives: list = field(default_factory=list)

    @property
    def wire_name(self) -> str:
        """The type name that decoding enters with."""
        return self.at[0] if self.at else self.name

    @property
    def schema_root(self) -> str:
        return self.at[1] if self.at else "$"

    def is_number_literals(self) -> bool:
        """A tried union whose members are number literals."""
        return self.kind == "union" and bool(self.alternatives) and self.alternatives[0].number is not None

    def is_unit(self) -> bool:
        """A type that has exactly one value: nothing of it needs storing."""
        return (self.kind == "enum" and len(self.cases) == 1) or self.kind == "literal"


@dataclass
class Family:
    name: str
    path: str
    types: list  # of TypeDef, in file order

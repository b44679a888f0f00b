"""The in-memory form of the boundary definition: what the parser builds,
the resolver checks and the emitters read. Every node remembers where it was
written so that later checks can name the file and the line."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Optional

from gencommon.lines import DefinitionError, Loc  # noqa: F401 (the model's errors and places)

# Fixed-width kinds and their byte widths in a buffer.
PRIMITIVES = {
    "bool": 1, "u8": 1, "u16": 2, "u32": 4, "u64": 8, "i32": 4, "i64": 8,
    "f32": 4, "f64": 8, "duration": 12,
}
# Kinds that carry a length before their bytes.
LENGTHED = ("string", "bytes")
BUILTINS = tuple(PRIMITIVES) + LENGTHED

# Which way a value crosses: from the shell into the core, from the core out
# to the shell, or both.
DIRECTIONS = {"both": frozenset({"in", "out"}), "in": frozenset({"in"}), "out": frozenset({"out"})}


@dataclass
class TypeRef:
    """A use of a type: a builtin kind, a declared type, or an optional or
    sequence of another use."""

    kind: str  # "builtin" | "named" | "optional" | "sequence"
    name: Optional[str] = None
    item: Optional["TypeRef"] = None

    def __str__(self) -> str:
        if self.kind in ("optional", "sequence"):
            return f"{self.kind} {self.item}"
        return self.name or ""

    def innermost(self) -> "TypeRef":
        ref = self
        while ref.item is not None:
            ref = ref.item
        return ref


@dataclass
class Field:
    name: str  # the boundary name (lower camel case, as the shell spells it)
    cpp: str  # the core's field name
    type: TypeRef
    loc: Loc
    # The field is named as its enum case: both sides use its C++ name.
    case_clash: bool = False
    # An optional record field that a value may be built without: absent
    # unless given.
    defaulted: bool = False
    # (qualified function, header) that reads this argument of a free
    # function in place of its type's converter: `std::optional<T>
    # function(ByteReader&)`, T being what the implementation takes.
    reads: Optional[tuple] = None


@dataclass
class Case:
    name: str  # the documented spelling, used on both sides
    cpp: str
    number: int
    loc: Loc
    fields: list = field(default_factory=list)
    # In an enum that maps onto a variant written by hand: the case's
    # alternative is its one field's type itself, not a struct of its fields.
    direct: bool = False


@dataclass
class Custom:
    """How a custom type crosses: as a string through a protocol text type's
    constructor, or as a mirror record through two conversions."""

    how: str  # "text" | "mirror"
    mirror: Optional[str] = None
    cpp: Optional[tuple] = None  # (qualified C++ name, header) of the core type
    lower: Optional[tuple] = None  # (qualified function, header): core value -> mirror
    lift: Optional[tuple] = None  # (qualified function, header): mirror -> core value or reason
    outward: bool = False  # every read refuses: only the core hands it out


@dataclass
class Member:
    """A callable entry: a free function, a constructor or method of an
    object, or a method of a callback interface."""

    kind: str  # "function" | "constructor" | "method"
    name: str
    owner: Optional[str]  # the object or interface; None for a free function
    loc: Loc
    args: list = field(default_factory=list)  # of Field
    returns: Optional[TypeRef] = None
    errors: Optional[str] = None
    is_async: bool = False
    nonfatal: bool = False  # a failure of this callback does not stop the process
    pending: bool = False
    # (qualified function, header) that implements a free function or a
    # constructor
    calls: Optional[tuple] = None

    @property
    def future_kind(self) -> Optional[str]:
        """The result kind of the future an async entry returns."""
        if not self.is_async:
            return None
        if self.returns is None:
            return "void"
        if self.returns.kind == "builtin" and self.returns.name in ("bool", "u8"):
            return "i8"
        return "core_buffer"


@dataclass
class Decl:
    kind: str  # "record" | "enum" | "error" | "named" | "custom" | "interface" | "object"
    name: str
    loc: Loc
    family: str
    direction: Optional[str] = None  # "both" | "in" | "out" for values
    pending: bool = False
    fields: list = field(default_factory=list)  # record
    cases: list = field(default_factory=list)  # enum, error, named
    custom: Optional[Custom] = None
    maps: Optional[tuple] = None  # (qualified C++ name, header) of a type written by hand
    hand: bool = False  # mapped, with converters written by hand
    # (qualified C++ name, header) of the shell's own type that a named type
    # is on the shell side, read and written through that namespace's
    # ClientNames
    shell: Optional[tuple] = None
    # The cases of a named type that another generator's table lists.
    listed: Optional[list] = None
    remote: bool = False  # enum onto a wire enumeration, by case number
    # the wire enumeration's name when it is not the enum's own
    remote_name: Optional[str] = None
    # error: the case an unexpected failure of a callback becomes (its one
    # text field, if it has one, carries the reason)
    unexpected: Optional[str] = None
    members: list = field(default_factory=list)  # interface, object: of Member
    # record: the fields named by 'default' options, each with the line that
    # names it
    defaults: list = field(default_factory=list)  # of (name, Loc)

    @property
    def directions(self) -> frozenset:
        return DIRECTIONS[self.direction] if self.direction else frozenset()

    def wire_name(self) -> str:
        """The wire enumeration a remote enum crosses as."""
        return self.remote_name or self.name

    def is_value(self) -> bool:
        return self.kind in ("record", "enum", "error", "named", "custom")

    def is_handle(self) -> bool:
        return self.kind in ("interface", "object")

    def fieldless(self) -> bool:
        return self.kind in ("enum", "error") and not any(c.fields for c in self.cases)


@dataclass
class Family:
    name: str
    path: str
    component: str
    decls: list  # of Decl, in file order
    functions: list  # of Member

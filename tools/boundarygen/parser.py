"""Reads boundary definition files (the format is described in README.md next
to this file) into the model. Every error names the file and the line."""

from __future__ import annotations

import os
import re
from typing import Optional

from gencommon import lines
from gencommon.lines import Line, LineReader
from gencommon.names import CPP_KEYWORDS, snake_case

from .model import BUILTINS, DIRECTIONS, Case, Custom, Decl, DefinitionError, Family, Field, Loc, Member, TypeRef

VALUE_KINDS = ("record", "enum", "error", "named", "custom")
KINDS = VALUE_KINDS + ("interface", "object", "function")
COMPONENTS = ("ffi", "session", "features")

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
TYPE_NAME = re.compile(r"[A-Z][A-Za-z0-9]*\Z")
BOUNDARY_NAME = re.compile(r"[A-Za-z][A-Za-z0-9]*\Z")
ENTRY_NAME = re.compile(r"[a-z][a-z0-9_]*\Z")
QUALIFIED = re.compile(r"[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)+\Z")

# Names a generated enum already uses besides its cases.
RESERVED_CASES = frozenset(["value"])


def parse_file(path: str, text: Optional[str] = None, display: Optional[str] = None) -> Family:
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    shown = display or path
    name = os.path.splitext(os.path.basename(path))[0]
    if not re.match(r"[a-z][a-z0-9_]*\Z", name):
        raise DefinitionError(Loc(shown, 1), f"file name {name!r} is not a family name (lower snake case)")
    roots = lines.read_lines(shown, text, LineReader, top="a declaration")
    if not roots or roots[0].reader.peek("word", "component") is None:
        raise DefinitionError(roots[0].loc if roots else Loc(shown, 1),
                              "a family starts with the component that owns its values, such as: component ffi")
    component = _component(roots[0])
    family = Family(name, shown, component, [], [])
    for line in roots[1:]:
        kind = line.reader.peek("word")
        if kind is not None and kind.value == "component":
            line.reader.fail("the component is given once, on the first line")
        if kind is None or kind.value not in KINDS:
            line.reader.fail("expected a declaration: " + ", ".join(KINDS))
        if kind.value == "function":
            family.functions.append(_member(line, None, "function"))
        else:
            family.decls.append(_decl(line, name))
    return family


def _component(line: Line) -> str:
    r = line.reader
    r.take()
    name = r.expect("word", "the component name").value
    if name not in COMPONENTS:
        r.fail(f"component {name!r} is not one of " + ", ".join(COMPONENTS))
    r.done("after the component")
    _no_children(line, "the component line")
    return name


def _no_children(line: Line, what: str):
    if line.children:
        raise DefinitionError(line.children[0].loc, f"{what} takes no indented lines")


def _cpp_name(r: LineReader, boundary: str, default: str, what: str) -> str:
    """The C++ spelling: the default unless renamed with 'as'."""
    cpp = default
    if r.take("word", "as"):
        cpp = r.expect("word", f"the C++ name of {what} {boundary!r} after 'as'").value
    if not IDENT.match(cpp):
        r.fail(f"{cpp!r} is not a C++ name")
    if cpp in CPP_KEYWORDS:
        r.fail(f"the C++ name of {what} {boundary!r} is the keyword {cpp!r}; "
               f"rename it, by convention: {boundary} as {cpp}_")
    return cpp


def _qualified(r: LineReader, what: str) -> tuple:
    first = r.expect("word", f"the qualified C++ name of {what}")
    name, end = first.value, first.col + len(first.value)
    # The reader splits at ':'; the parts of one name are written together.
    while (r.peek("punct", ":") and r.peek().col == end and r.pos + 2 < len(r.tokens)
           and r.tokens[r.pos + 1].value == ":" and r.tokens[r.pos + 2].kind == "word"
           and r.tokens[r.pos + 2].col == end + 2):
        part = r.tokens[r.pos + 2].value
        r.pos += 3
        name += "::" + part
        end += 2 + len(part)
    if not QUALIFIED.match(name):
        r.fail(f"{name!r} is not a qualified C++ name (such as velunor::client::operations::ControlOperation)")
    header = r.expect("string", f'the header that declares {name}, such as "velunor/client/error/client_error.hpp"')
    return name, header.value


def type_ref(r: LineReader) -> TypeRef:
    w = r.take("word")
    if w is None:
        r.fail(f"expected a type, found {r.describe_next()}")
    if w.value in ("optional", "sequence"):
        return TypeRef(w.value, item=type_ref(r))
    if w.value in BUILTINS:
        return TypeRef("builtin", name=w.value)
    if not TYPE_NAME.match(w.value):
        r.fail(f"{w.value!r} is not a type: use a builtin ({', '.join(BUILTINS)}), a declared type name, "
               f"optional T or sequence T")
    return TypeRef("named", name=w.value)


def _field(line: Line, what: str) -> Field:
    r = line.reader
    name = r.expect("word", f"a {what} name").value
    if not BOUNDARY_NAME.match(name):
        r.fail(f"{what} name {name!r} must be letters and digits (lower camel case)")
    if not r.take("punct", ":"):
        r.fail(f"expected ':' and the type after {what} {name!r}")
    ref = type_ref(r)
    cpp = _cpp_name(r, name, snake_case(name), what)
    reads = None
    if what == "argument" and r.take("word", "reads"):
        reads = _qualified(r, f"the function that reads argument {name!r}")
    r.done(f"after {what} {name!r}")
    _no_children(line, f"a {what}")
    return Field(name, cpp, ref, line.loc, reads=reads)


def _fields(lines_: list, what: str) -> list:
    result = []
    for child in lines_:
        f = _field(child, what)
        for other in result:
            if other.name == f.name:
                child.reader.fail(f"{what} {f.name!r} repeated (first at line {other.loc.line})")
            if other.cpp == f.cpp:
                child.reader.fail(f"the C++ name {f.cpp!r} of {f.name!r} clashes with {other.name!r}; "
                                  f"rename one with 'as'")
        result.append(f)
    return result


def _decl(line: Line, family: str) -> Decl:
    r = line.reader
    kind = r.take().value
    name = r.expect("word", f"the name of the {kind}").value
    if not TYPE_NAME.match(name):
        r.fail(f"{kind} name {name!r} must be UpperCamel letters and digits")
    d = Decl(kind, name, line.loc, family)
    if d.is_value():
        word = r.take("word")
        if word is None or word.value not in DIRECTIONS:
            r.fail(f"expected the direction of {name} after its name: both, in (shell to core) or out "
                   f"(core to shell)")
        d.direction = word.value
    _options(d, r)
    {"record": _record_body, "enum": _enum_body, "error": _enum_body, "named": _named_body,
     "custom": _custom_body, "interface": _members_body, "object": _members_body}[kind](d, line)
    if d.kind == "enum" and d.shell is not None:
        _shell_enum(d, line)
    return d


def _shell_enum(d: Decl, line: Line):
    """The shell's own enum stands for an enum case by case, so no case
    carries fields."""
    for child, c in zip(line.children, d.cases):
        if c.fields:
            child.reader.fail(f"enum {d.name} is the shell's {d.shell[0]}, so its cases carry no fields")


def _options(d: Decl, r: LineReader):
    allowed = {
        "record": {"pending", "maps", "hand", "default"},
        "enum": {"pending", "maps", "hand", "remote", "shell"},
        "error": {"pending", "maps", "hand", "unexpected"},
        "named": {"pending", "maps", "shell", "cases"},
        "custom": {"pending", "text", "mirror"},
        "interface": {"pending"},
        "object": {"pending", "maps", "protocol"},
    }[d.kind]
    seen = set()
    while not r.at_end():
        opt = r.expect("word", "an option").value
        if opt not in allowed:
            r.fail(f"option {opt!r} is not allowed on {d.kind} {d.name} (allowed: {', '.join(sorted(allowed))})")
        if opt in seen and opt != "default":
            r.fail(f"option {opt!r} given twice")
        seen.add(opt)
        if opt == "default":
            name = r.expect("word", "the field that is absent unless given, after 'default'").value
            if any(other == name for other, _ in d.defaults):
                r.fail(f"the default of field {name!r} given twice")
            d.defaults.append((name, r.loc))
        elif opt == "pending":
            d.pending = True
        elif opt == "maps":
            d.maps = _qualified(r, d.name)
        elif opt == "hand":
            d.hand = True
        elif opt == "protocol":
            # Every object's wrapper derives from its `<Name>Protocol` now;
            # the word of older definitions is read and changes nothing.
            pass
        elif opt == "shell":
            d.shell = _qualified(r, f"the shell's type {d.name}")
        elif opt == "cases":
            d.listed = _listed_cases(r, d)
        elif opt == "remote":
            d.remote = True
            # An UpperCamel word names a wire enumeration of another name.
            other = r.peek("word")
            if other is not None and other.value[:1].isupper():
                d.remote_name = r.take("word").value
        elif opt == "unexpected":
            d.unexpected = r.expect("word", "the case an unexpected failure of the shell becomes").value
        elif opt == "text":
            d.custom = Custom("text")
        elif opt == "mirror":
            d.custom = Custom("mirror", mirror=r.expect("word", "the name of the mirror record").value)
    if d.kind == "custom" and d.custom is None:
        r.fail(f"a custom type crosses as text (custom {d.name} DIRECTION text) or as a mirror record "
               f"(custom {d.name} DIRECTION mirror Record)")
    if {"text", "mirror"} <= seen:
        r.fail("a custom type crosses as text or as a mirror, not both")
    if d.hand and d.maps is None:
        r.fail("'hand' belongs to a type that maps onto one written by hand (maps ...)")
    if d.remote and d.maps is not None:
        r.fail("a remote enum is a wire enumeration; it maps onto nothing else")


def _record_body(d: Decl, line: Line):
    d.fields = _fields(line.children, "field")
    if not d.fields:
        line.reader.fail(f"record {d.name} needs at least one field")
    fields = {f.name: f for f in d.fields}
    for name, loc in d.defaults:
        f = fields.get(name)
        if f is None:
            raise DefinitionError(loc, f"the default names {name!r}, which is no field of {d.name}")
        if f.type.kind != "optional":
            raise DefinitionError(loc, f"field {name!r} of {d.name} is not optional; only an optional field "
                                       f"defaults (to absent)")
        f.defaulted = True


def _case_head(r: LineReader, d: Decl, numbered: bool) -> Case:
    name = r.expect("word", "a case name").value
    if not BOUNDARY_NAME.match(name):
        r.fail(f"case name {name!r} must be letters and digits")
    number = None
    if numbered and r.take("punct", "="):
        token = r.expect("word", "the case number after '='").value
        if not re.match(r"[1-9][0-9]*\Z", token) or int(token) > 2147483647:
            r.fail(f"case number {token!r} is not a whole number from 1 to 2147483647")
        number = int(token)
    cpp = _cpp_name(r, name, name, "case")
    if cpp in RESERVED_CASES:
        r.fail(f"case name {cpp!r} is taken by the generated type; rename it with 'as'")
    direct = bool(r.take("word", "direct"))
    if direct and d.maps is None:
        r.fail(f"'direct' belongs to a case of an enum that maps onto a variant written by hand (maps ...)")
    r.done(f"after case {name!r}")
    return Case(name, cpp, number or 0, r.loc, direct=direct)


def _add_case(d: Decl, c: Case, r: LineReader):
    for other in d.cases:
        if other.name == c.name:
            r.fail(f"case {c.name!r} repeated (first at line {other.loc.line})")
        if other.cpp == c.cpp:
            r.fail(f"the C++ name {c.cpp!r} of case {c.name!r} clashes with {other.name!r}")
    d.cases.append(c)


def _enum_body(d: Decl, line: Line):
    last = 0
    for child in line.children:
        c = _case_head(child.reader, d, numbered=True)
        if c.number == 0:
            c.number = last + 1
        elif c.number <= last:
            child.reader.fail(f"case number {c.number} must be above the one before it ({last})")
        if d.remote and c.number != last + 1:
            child.reader.fail("a remote enum numbers its cases as the wire enumeration orders them")
        last = c.number
        c.fields = _fields(child.children, "field")
        if c.direct and len(c.fields) != 1:
            child.reader.fail(f"the direct case {c.name!r} carries exactly one field, its alternative's value")
        for f in c.fields:
            if f.cpp == c.cpp:
                child.children[0].reader.fail(f"field {f.name!r} has the name of its case; rename it with 'as'")
            f.case_clash = f.name == c.name
        if d.remote and c.fields:
            raise DefinitionError(child.children[0].loc, "the cases of a remote enum carry no fields")
        _add_case(d, c, child.reader)
    if not d.cases:
        line.reader.fail(f"{d.kind} {d.name} needs at least one case")


# The lists of cases that the other generators' tables hold, by the name a
# definition gives them ('cases NAME'): a named type whose cases are such a
# list writes none of its own.
def _control_operations() -> list:
    from endpointgen.operations import control_operations
    return [name for name, _ in control_operations()]


LISTS = {"controlOperations": _control_operations}


def _listed_cases(r: LineReader, d: Decl) -> list:
    name = r.expect("word", "the name of a list of cases, such as controlOperations").value
    if name not in LISTS:
        r.fail(f"no list of cases is named {name!r} (known: {', '.join(sorted(LISTS))})")
    return [Case(case, case, number, r.loc) for number, case in enumerate(LISTS[name](), start=1)]


def _named_body(d: Decl, line: Line):
    if d.listed is not None:
        if line.children:
            line.children[0].reader.fail(f"named type {d.name} takes its cases from its list; it lists none")
        for c in d.listed:
            if not BOUNDARY_NAME.match(c.name) or c.cpp in RESERVED_CASES:
                line.reader.fail(f"the listed case {c.name!r} cannot be a case name")
            _add_case(d, c, line.reader)
        return
    for child in line.children:
        c = _case_head(child.reader, d, numbered=False)
        c.number = len(d.cases) + 1
        _no_children(child, "a case of a named type")
        _add_case(d, c, child.reader)
    if not d.cases:
        line.reader.fail(f"named type {d.name} needs at least one case")


def _custom_body(d: Decl, line: Line):
    c = d.custom
    seen = {}
    for child in line.children:
        r = child.reader
        _no_children(child, "a line of a custom type")
        word = r.expect("word", "cpp, lower, lift or outward").value
        if c.how == "text":
            r.fail(f"a custom text type is the wire text type {d.name}; it takes no {word!r} line")
        if word not in ("cpp", "lower", "lift", "outward"):
            r.fail(f"expected cpp, lower, lift or outward, found {word!r}")
        if word in seen:
            r.fail(f"'{word}' given twice (first at line {seen[word]})")
        seen[word] = child.loc.line
        if word == "cpp":
            c.cpp = _qualified(r, "the core type")
        elif word == "lower":
            c.lower = _qualified(r, "the conversion from the core type to the mirror")
        elif word == "lift":
            c.lift = _qualified(r, "the conversion from the mirror to the core type")
        else:
            c.outward = True
        r.done(f"after '{word}'")
    if c.how == "mirror":
        if c.cpp is None:
            line.reader.fail(f"custom type {d.name} needs its core type: cpp Qualified::Name \"header\"")
        if "out" in d.directions and c.lower is None:
            line.reader.fail(f"custom type {d.name} crosses out, so it needs: lower function \"header\"")
        if "in" in d.directions and c.lift is None and not c.outward:
            line.reader.fail(f"custom type {d.name} crosses in, so it needs: lift function \"header\" "
                             f"(or outward, when every read refuses)")
        if c.outward and c.lift is not None:
            line.reader.fail("an outward custom type refuses every read; it has no lift")
        if c.outward and "in" not in d.directions:
            line.reader.fail("'outward' makes the reads refuse; a type that never crosses in has no reads")


def _members_body(d: Decl, line: Line):
    for child in line.children:
        word = child.reader.peek("word")
        kinds = ("method",) if d.kind == "interface" else ("constructor", "method")
        if word is None or word.value not in kinds:
            child.reader.fail(f"expected {' or '.join(kinds)} in {d.kind} {d.name}")
        m = _member(child, d.name, word.value)
        if d.kind == "interface" and m.is_async:
            child.reader.fail("a callback interface method is called synchronously")
        if d.kind == "object" and m.nonfatal:
            child.reader.fail("'nonfatal' marks callback methods; a core method never stops the process")
        for other in d.members:
            if other.name == m.name:
                child.reader.fail(f"{m.name!r} repeated in {d.name} (first at line {other.loc.line})")
        d.members.append(m)
    if d.kind == "interface" and not d.members and not d.pending:
        pass  # an interface may have no methods: the core only passes it along


def _member(line: Line, owner: Optional[str], kind: str) -> Member:
    r = line.reader
    r.take()
    name = r.expect("word", f"the {kind} name").value
    if not ENTRY_NAME.match(name):
        r.fail(f"{kind} name {name!r} must be lower snake case")
    m = Member(kind, name, owner, line.loc)
    seen = set()
    while not r.at_end():
        opt = r.expect("word", "returns, errors, async, nonfatal, calls or pending").value
        if opt in seen:
            r.fail(f"'{opt}' given twice")
        seen.add(opt)
        if opt == "returns":
            m.returns = type_ref(r)
        elif opt == "errors":
            m.errors = r.expect("word", "the error type after 'errors'").value
        elif opt == "async" and kind != "constructor":
            m.is_async = True
        elif opt == "nonfatal" and kind == "method":
            m.nonfatal = True
        elif opt == "pending":
            m.pending = True
        elif opt == "calls" and kind in ("function", "constructor"):
            m.calls = _qualified(r, f"the function that implements {name}")
        else:
            r.fail(f"unknown option {opt!r} of a {kind}")
    if kind == "constructor" and m.returns is not None:
        r.fail("a constructor returns its object; it takes no 'returns'")
    m.args = _fields(line.children, "argument")
    for a in m.args:
        if a.reads is not None and kind != "function":
            raise DefinitionError(a.loc, f"argument {a.name!r} of {kind} {name}: only a free function's "
                                         f"argument names its own reader ('reads')")
        if a.reads is not None and a.type.kind != "named":
            raise DefinitionError(a.loc, f"argument {a.name!r} of {name}: 'reads' belongs to a declared type")
    return m

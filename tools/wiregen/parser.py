"""Reads definition files (the format is described in README.md next to this
file) into the model. Every error names the file and the line."""

from __future__ import annotations

import os
import re
from typing import Optional

from gencommon import lines
from gencommon.lines import NUMBER, Line, Token
from gencommon.names import CPP_KEYWORDS, snake_case

from .model import (Alternative, Case, Check, DefinitionError, Family, Group,
                    Loc, Member, TypeDef, TypeRef)

TYPE_KINDS = ("text", "number", "enum", "literal", "record", "union", "pair")
NODE_KINDS = ("String", "Number", "Arrays", "Objects")
BUILTINS = ("bool", "string", "integer", "json")

# Names a generated record already uses for its own operations.
RESERVED_FIELDS = frozenset("decode canonical_json decoded_json debug make wire_json extras".split())

# Names an enumeration class already uses besides its cases.
RESERVED_CASES = frozenset("Case case_ decode canonical_json decoded_json debug value literal case_count".split())

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
TYPE_NAME = re.compile(r"[A-Z][A-Za-z0-9]*\Z")
RULE_ID = re.compile(r"[A-Za-z][A-Za-z0-9]*([./][A-Za-z][A-Za-z0-9]*)+\Z")
TYPE_TOKEN = re.compile(r"\[(?:bool|string|integer|json|[A-Z][A-Za-z0-9]*)\]\+?")


class LineReader(lines.LineReader):
    """Tokens of one line, [T] and [T]+ being one type token."""

    TYPE_TOKEN = TYPE_TOKEN


def dotted_case_name(literal: str) -> str:
    """The C++ case name of a literal: a dotted literal joins its segments in
    lower camel case ("unavailable.notDelivered" is unavailableNotDelivered);
    any other literal is its own name."""
    segments = literal.split(".")
    if len(segments) < 2 or not all(segments):
        return literal
    return segments[0] + "".join(seg[0].upper() + seg[1:] for seg in segments[1:])


def _peek_number(r: "LineReader"):
    """The number the next word spells (1, 2.0, -3), or None."""
    t = r.peek("word")
    if t is None or not NUMBER.fullmatch(t.value):
        return None
    m = NUMBER.fullmatch(t.value)
    return float(t.value) if m.group(1) or m.group(2) else int(t.value)


def _take_number(r: "LineReader"):
    number = _peek_number(r)
    r.take()
    if isinstance(number, float) and number in (float("inf"), float("-inf")):
        r.fail("number is too large for binary64")
    return number


def _lines(path: str, text: str) -> list:
    return lines.read_lines(path, text, LineReader)


def parse_file(path: str, text: Optional[str] = None, display: Optional[str] = None) -> Family:
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    shown = display or path
    family = os.path.splitext(os.path.basename(path))[0]
    if not IDENT.match(family):
        raise DefinitionError(Loc(shown, 1), f"file name {family!r} is not a valid family name")
    types = [_type(line, family) for line in _lines(shown, text)]
    return Family(family, shown, types)


def _type(line: Line, family: str) -> TypeDef:
    r = line.reader
    kind = r.take("word")
    if kind is None or kind.value not in TYPE_KINDS:
        r.fail("expected a type definition: " + ", ".join(TYPE_KINDS) + " and a name")
    name = r.expect("word", "a type name").value
    if not TYPE_NAME.match(name):
        r.fail(f"type name {name!r} must be UpperCamel letters and digits")
    t = TypeDef(kind.value, name, line.loc, family)
    _header_options(t, r)
    body = {
        "text": _newtype_body, "number": _newtype_body, "enum": _enum_body,
        "literal": _literal_body, "record": _record_body, "pair": _record_body,
        "union": _union_body,
    }[t.kind]
    body(t, line)
    return t


def _header_options(t: TypeDef, r: LineReader):
    allowed = {
        "text": {"new", "redacted", "at"},
        "number": {"new", "redacted", "at"},
        "enum": {"at", "titled"},
        "literal": {"at"},
        "record": {"new", "open", "at", "direct"},
        "pair": {"new", "open", "at", "encodes", "direct"},
        "union": {"at", "on", "tried"},
    }[t.kind]
    seen = set()
    while not r.at_end():
        if t.kind == "enum" and r.peek("string"):
            _enum_case(t, r, t.loc)
            continue
        if t.kind == "literal" and (r.peek("string") or _peek_number(r) is not None):
            if "value" in seen:
                r.fail("a literal type has exactly one value")
            seen.add("value")
            t.value = _take_number(r) if _peek_number(r) is not None else r.take().value
            continue
        opt = r.expect("word", "an option")
        if opt.value not in allowed:
            r.fail(f"option {opt.value!r} is not allowed on a {t.kind}"
                   f" (allowed: {', '.join(sorted(allowed))})")
        if opt.value in seen:
            r.fail(f"option {opt.value!r} given twice")
        seen.add(opt.value)
        if opt.value == "new":
            t.new = True
        elif opt.value == "redacted":
            t.redacted = True
        elif opt.value == "open":
            t.open = True
        elif opt.value == "direct":
            t.direct = True
        elif opt.value == "tried":
            t.tried = True
        elif opt.value == "titled":
            t.titled = True
        elif opt.value == "at":
            parent = r.expect("word", "the parent type name after 'at'").value
            path = r.expect("string", 'the schema path after the parent, such as "$.fields.platform"').value
            if not path.startswith("$."):
                r.fail(f'schema path {path!r} must start with "$."')
            t.at = (parent, path)
        elif opt.value == "encodes":
            t.encodes = r.expect("word", "the name of the wire record after 'encodes'").value
        elif opt.value == "on":
            while r.peek("string"):
                key = r.take().value
                if key in t.discriminators:
                    r.fail(f"discriminator {key!r} given twice")
                t.discriminators.append(key)
            if not t.discriminators:
                r.fail('expected one or more quoted discriminator keys after \'on\', such as on "type"')
    if t.kind == "union" and not t.tried and not t.discriminators:
        r.fail('a union needs on "key" ... (discriminated) or tried (member by member)')
    if t.kind == "union" and t.tried and t.discriminators:
        r.fail("a union is either discriminated (on) or tried, not both")
    if t.kind == "pair" and t.encodes is None:
        r.fail("a pair needs 'encodes' and the name of its wire record")
    if t.kind == "literal" and "value" not in seen:
        r.fail('a literal type needs its value, such as literal Name "value" or literal Name 1')


def _enum_case(t: TypeDef, r: LineReader, loc: Loc):
    literal = r.take("string").value
    name = dotted_case_name(literal)
    if r.take("word", "as"):
        name = r.expect("word", "a case name after 'as'").value
    if not IDENT.match(name):
        r.fail(f"literal {literal!r} is not a C++ name; give one with: \"{literal}\" as name")
    if name in CPP_KEYWORDS or name in RESERVED_CASES:
        r.fail(f"case name {name!r} is a C++ keyword or names an operation of the type; "
               f"give another with: \"{literal}\" as name")
    for c in t.cases:
        if c.literal == literal:
            r.fail(f"literal {literal!r} repeated (first at line {c.loc.line})")
        if c.name == name:
            r.fail(f"case name {name!r} repeated (first at line {c.loc.line})")
    t.cases.append(Case(literal, name, loc))


def _no_children(line: Line, what: str):
    if line.children:
        raise DefinitionError(line.children[0].loc, f"{what} takes no indented lines")


def _newtype_body(t: TypeDef, line: Line):
    t.checks = _checks(line.children)


def _literal_body(t: TypeDef, line: Line):
    _no_children(line, "a literal type")


def _enum_body(t: TypeDef, line: Line):
    for child in line.children:
        _no_children(child, "an enumeration literal")
        r = child.reader
        while not r.at_end():
            if not r.peek("string"):
                r.fail(f"expected a quoted literal, found {r.describe_next()}")
            _enum_case(t, r, child.loc)
    if not t.cases:
        line.reader.fail("an enumeration needs at least one literal")


def _checks(lines: list) -> list:
    result = []
    for line in lines:
        r = line.reader
        word = r.peek("word")
        if word is None or word.value not in ("check", "group"):
            r.fail(f"expected 'check' or 'group', found {r.describe_next()}")
        result.append(_check(line))
    return result


def _check(line: Line):
    r = line.reader
    if r.take("word", "group"):
        r.done("after 'group'")
        if not line.children:
            r.fail("a group needs its checks on indented lines")
        return Group(_checks(line.children), line.loc)
    r.take("word", "check")
    _no_children(line, "a check")
    rule = r.expect("word", "a rule id").value
    if not RULE_ID.match(rule):
        r.fail(f"{rule!r} is not a rule id (such as effect/schema/isInt or text.scalarMax)")
    node = r.expect("word", "a node kind (" + ", ".join(NODE_KINDS) + ")").value
    if node not in NODE_KINDS:
        r.fail(f"node kind {node!r} is not one of " + ", ".join(NODE_KINDS))
    params = r.take("json")
    if params is None or not isinstance(params.value, dict):
        r.fail("expected the parameters as a JSON object, {} when there are none")
    description = None
    if r.peek("string"):
        description = r.take().value
    nested: Optional[list] = []  # present and empty unless given
    issue = None
    stop = False
    given: set = set()
    while not r.at_end():
        opt = r.expect("word", "nested=, issue= or stop").value
        if opt == "stop":
            if stop:
                r.fail("'stop' given twice")
            stop = True
            continue
        if opt not in ("nested", "issue"):
            r.fail(f"unknown check option {opt!r} (nested=, issue=, stop)")
        if not r.take("punct", "="):
            r.fail(f"expected '=' after {opt}")
        if opt == "nested":
            if "nested" in given:
                r.fail("'nested' given twice")
            given.add("nested")
            if r.take("word", "absent"):
                nested = None
                continue
            v = r.take("json")
            if v is None or not isinstance(v.value, list) or not all(isinstance(s, str) for s in v.value):
                r.fail('nested= takes a JSON array of strings, such as ["reason"], or absent')
            nested = v.value
        else:
            if issue is not None:
                r.fail("'issue' given twice")
            issue = r.expect("string", "the returned issue text").value
    return Check(rule, node, params.value, description, nested, issue, stop, line.loc)


def _type_ref(r: LineReader) -> TypeRef:
    t = r.take("type")
    if t is not None:
        text = t.value
        non_empty = text.endswith("+")
        inner = text[1: text.index("]")]
        return TypeRef("array", item=_named_or_builtin(inner), non_empty=non_empty)
    w = r.take("word")
    if w is None:
        r.fail(f"expected a member type, found {r.describe_next()}")
    if w.value in ("absent",):
        r.fail("'absent' cannot be used as a value type")
    if not (w.value in BUILTINS or TYPE_NAME.match(w.value)):
        r.fail(f"{w.value!r} is not a type: use bool, string, integer, json, a type name, [T] or [T]+")
    return _named_or_builtin(w.value)


def _named_or_builtin(name: str) -> TypeRef:
    if name in BUILTINS:
        return TypeRef(name)
    return TypeRef("named", name=name)


def _record_body(t: TypeDef, line: Line):
    keys = {}
    fields = {}
    for child in line.children:
        r = child.reader
        first = r.peek()
        is_member = (first is not None and first.kind in ("word", "string")
                     and len(r.tokens) > 1 and r.tokens[1].kind == "punct")
        if not is_member:
            if first is not None and first.kind == "word" and first.value in ("check", "group"):
                t.checks.append(_check(child))
                continue
            r.fail(f"expected a member (key: Type, key?: Type, key = \"literal\", key: absent) "
                   f"or a record check, found {r.describe_next()}")
        if t.checks:
            r.fail("members come before the record checks")
        m = _member(child)
        if m.key in keys:
            r.fail(f"member {m.key!r} repeated (first at line {keys[m.key].loc.line})")
        keys[m.key] = m
        if m.kind == "value" or m.holds_field():
            if m.field in fields:
                r.fail(f"field name {m.field!r} of {m.key!r} clashes with {fields[m.field].key!r}; "
                       f"give another with 'as'")
            fields[m.field] = m
        t.members.append(m)
    if not t.members:
        line.reader.fail(f"a {t.kind} needs at least one member")
    if t.direct:
        # Built without a decode, so nothing may stand between valid members
        # and a valid value.
        checked = [m.key for m in t.members
                   if m.kind == "value" and (m.checks or (m.type.kind == "array" and m.type.non_empty))]
        if t.checks or checked:
            where = f"member {checked[0]!r}" if checked else "record checks"
            line.reader.fail(f"a direct {t.kind} is built without checks, but it has {where}")


def _member(line: Line) -> Member:
    r = line.reader
    key_token = r.take()
    key = key_token.value
    if key_token.kind == "word" and not re.match(r"[A-Za-z_$][A-Za-z0-9_$]*\Z", key):
        r.fail(f"member key {key!r} must be quoted")
    optional = r.take("punct", "?") is not None
    sep = r.take("punct")
    if sep is None or sep.value not in (":", "="):
        r.fail("expected ':' (a value member) or '=' (a fixed literal) after the key")
    m = Member(key, snake_case(key), "value", line.loc, optional=optional)
    if sep.value == "=":
        v = r.take("string")
        if v is None and optional and r.peek("word") and r.peek().value in ("true", "false"):
            # An optional flag may be a JSON boolean literal ("key?= true").
            v = Token("json", r.take().value == "true", 0)
        if v is None and not optional and _peek_number(r) is not None:
            # A fixed number ("version = 1") matches by value: 1 and 1.0 alike.
            v = Token("json", _take_number(r), 0)
        if v is None:
            r.fail(f"expected the literal as a quoted string after '='"
                   f"{' (or true or false when optional)' if optional else ' (or a number)'}, "
                   f"found {r.describe_next()}")
        m.kind = "literal"
        m.literal = v.value
    elif r.take("word", "absent"):
        if optional:
            r.fail("a member that must be absent is written key: absent, without '?'")
        m.kind = "absent"
    else:
        m.type = _type_ref(r)
    while not r.at_end():
        opt = r.expect("word", "a member option").value
        if opt == "redacted" and m.kind == "value":
            m.redacted = True
        elif opt == "held" and m.kind == "literal" and not optional and isinstance(m.literal, str):
            m.held = True
        elif opt == "as" and m.kind in ("value", "literal"):
            m.field = r.expect("word", "a field name after 'as'").value
        else:
            allowed = {"value": "redacted, as", "absent": "none",
                       "literal": "as" if optional or not isinstance(m.literal, str) else "held, as"}[m.kind]
            r.fail(f"unknown member option {opt!r} (allowed here: {allowed})")
    if m.kind == "value" or m.holds_field():
        if not IDENT.match(m.field) or m.field in CPP_KEYWORDS or m.field in RESERVED_FIELDS:
            r.fail(f"field name {m.field!r} of member {key!r} is not usable in C++; "
                   f"give another with 'as'")
    if line.children:
        if m.kind != "value" or m.type.kind not in ("string", "integer", "array"):
            what = "this member" if m.kind != "value" else f"a member of type {m.type}"
            raise DefinitionError(line.children[0].loc,
                                  f"checks under {what} are not allowed; a named type carries its own checks "
                                  f"(member checks go under string, integer and array members)")
        m.checks = _checks(line.children)
    return m


def _union_body(t: TypeDef, line: Line):
    for child in line.children:
        r = child.reader
        number = _peek_number(r) if t.tried else None
        builtin = None
        if number is not None:
            r.take()
            name = None
        else:
            name = r.expect("word", "a member type name").value
            if t.tried and name in ("bool", "integer"):
                builtin, name = name, None
            elif not TYPE_NAME.match(name):
                r.fail(f"{name!r} is not a type name")
        if builtin is None or builtin != "integer":
            _no_children(child, "a union member" if builtin is None else "a bool member")
        when = {}
        case_name = name
        while not r.at_end():
            if r.take("word", "as"):
                case_name = r.expect("word", "a case name after 'as'").value
                if not IDENT.match(case_name) or case_name in CPP_KEYWORDS:
                    r.fail(f"case name {case_name!r} is not usable in C++")
                continue
            key = r.take("word") or r.take("string")
            if key is None:
                r.fail(f"expected key=\"literal\" or 'as', found {r.describe_next()}")
            if not r.take("punct", "="):
                r.fail(f"expected '=' after {key.value!r}")
            v = r.take("string")
            if v is None and _peek_number(r) is not None:
                v = Token("json", _take_number(r), 0)
            if v is None:
                r.fail(f"expected the discriminator literal as a quoted string or a number after '{key.value}='")
            if t.tried:
                r.fail("a tried union has no discriminator literals")
            if key.value not in t.discriminators:
                r.fail(f"{key.value!r} is not a discriminator of this union "
                       f"(on {' '.join(repr(k) for k in t.discriminators)})")
            if key.value in when:
                r.fail(f"discriminator {key.value!r} given twice")
            when[key.value] = v.value
        if not t.tried and not when:
            r.fail("a member of a discriminated union needs its literal, such as type=\"clientHello\"")
        if case_name is None:
            # Members that are no type are named by their position.
            case_name = f"Member{len(t.alternatives)}"
        numeric = [isinstance(v, (int, float)) for a in t.alternatives for v in a.when.values()]
        numeric += [isinstance(v, (int, float)) for v in when.values()]
        if numeric and any(numeric) and not all(numeric):
            r.fail("a union's discriminator literals are all strings or all numbers")
        if any(numeric) and len(t.discriminators) > 1:
            r.fail("a union chosen by a number has that one discriminator")
        if t.alternatives and (number is None) != (t.alternatives[0].number is None):
            r.fail("a union of number literals holds number literals only")
        for a in t.alternatives:
            if a.case_name == case_name:
                r.fail(f"member {case_name!r} repeated (first at line {a.loc.line}); "
                       f"name one of them with 'as'")
            if number is not None and a.number == number:
                r.fail(f"number {number} repeated (first at line {a.loc.line})")
        checks = _checks(child.children) if builtin == "integer" else []
        t.alternatives.append(Alternative(name, when, case_name, child.loc, number=number, builtin=builtin,
                                          checks=checks))
    if not t.alternatives:
        line.reader.fail("a union needs at least one member")

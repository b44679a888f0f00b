"""The indented line format every definition file of the build uses:
tokens of one line (words, raw strings, JSON values, punctuation), the tree of
lines by indentation, and errors that name the file and the line."""

from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Optional

WORD = re.compile(r"[^\s\"{}\[\]=:?#,]+")
NUMBER = re.compile(r"-?(?:0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?")


@dataclass(frozen=True)
class Loc:
    file: str
    line: int

    def __str__(self) -> str:
        return f"{self.file}:{self.line}"


class DefinitionError(Exception):
    """A malformed definition, reported as "file:line: error: message"."""

    def __init__(self, loc: Loc, message: str):
        super().__init__(f"{loc}: error: {message}")
        self.loc = loc
        self.message = message


@dataclass
class Token:
    kind: str  # "word" | "string" | "json" | "type" | "punct"
    value: object
    col: int


class LineReader:
    """Tokens of one line. Strings are raw: everything between two double
    quotes, backslashes included, so patterns are copied as written. A
    generator whose format has bracketed type tokens sets TYPE_TOKEN."""

    TYPE_TOKEN: Optional[re.Pattern] = None

    def __init__(self, text: str, loc: Loc):
        self.text = text
        self.loc = loc
        self.tokens: list[Token] = []
        self.pos = 0
        i = 0
        while i < len(text):
            c = text[i]
            if c in " \t":
                i += 1
            elif c == "#":
                break
            elif c == '"':
                j = self._string_end(i)
                self.tokens.append(Token("string", text[i + 1:j], i))
                i = j + 1
            elif c == "[" and self.TYPE_TOKEN is not None and self.TYPE_TOKEN.match(text, i):
                m = self.TYPE_TOKEN.match(text, i)
                self.tokens.append(Token("type", m.group(0), i))
                i = m.end()
            elif c in "{[":
                value, j = self._json(i)
                self.tokens.append(Token("json", value, i))
                i = j
            elif c in "=:?":
                self.tokens.append(Token("punct", c, i))
                i += 1
            else:
                m = WORD.match(text, i)
                if not m:
                    self.fail(f"unexpected character {c!r}")
                self.tokens.append(Token("word", m.group(0), i))
                i = m.end()

    def fail(self, message: str):
        raise DefinitionError(self.loc, message)

    def _string_end(self, i: int) -> int:
        j = self.text.find('"', i + 1)
        if j < 0:
            self.fail("unterminated string (strings end at the next double quote)")
        return j

    def _json(self, i: int):
        """A JSON value with raw strings, starting at i; returns (value, end)."""
        text = self.text

        def skip(k):
            while k < len(text) and text[k] in " \t":
                k += 1
            return k

        def sequence(k, close, what, read_item):
            """Items separated by commas after the opening bracket at k; the
            position after the closing one."""
            k = skip(k + 1)
            if k < len(text) and text[k] == close:
                return k + 1
            while True:
                k = skip(read_item(k))
                if k < len(text) and text[k] == ",":
                    k += 1
                elif k < len(text) and text[k] == close:
                    return k + 1
                else:
                    self.fail(f"expected ',' or '{close}' in a JSON {what}")

        def value(k):
            k = skip(k)
            if k >= len(text):
                self.fail("unterminated JSON value")
            c = text[k]
            if c == '"':
                j = self._string_end(k)
                return text[k + 1:j], j + 1
            if c == "{":
                result = {}

                def member(k):
                    k = skip(k)
                    if k >= len(text) or text[k] != '"':
                        self.fail("expected a quoted key in a JSON object")
                    j = self._string_end(k)
                    key = text[k + 1:j]
                    if key in result:
                        self.fail(f"key {key!r} repeated in a JSON object")
                    k = skip(j + 1)
                    if k >= len(text) or text[k] != ":":
                        self.fail("expected ':' after a key in a JSON object")
                    result[key], k = value(k + 1)
                    return k

                return result, sequence(k, "}", "object", member)
            if c == "[":
                result = []

                def element(k):
                    item, k = value(k)
                    result.append(item)
                    return k

                return result, sequence(k, "]", "array", element)
            for word, v in (("true", True), ("false", False), ("null", None)):
                if text.startswith(word, k):
                    return v, k + len(word)
            m = NUMBER.match(text, k)
            if m:
                if m.group(1) or m.group(2):
                    number = float(m.group(0))
                    if number in (float("inf"), float("-inf")):
                        self.fail(f"number {m.group(0)} is too large for binary64")
                    return number, m.end()
                number = int(m.group(0))
                if not -(2 ** 63) <= number < 2 ** 63:
                    self.fail(f"integer {m.group(0)} does not fit in 64 bits")
                return number, m.end()
            self.fail(f"not a JSON value at column {k + 1}")

        return value(i)

    # Cursor helpers.
    def at_end(self) -> bool:
        return self.pos >= len(self.tokens)

    def peek(self, kind: Optional[str] = None, value=None) -> Optional[Token]:
        if self.at_end():
            return None
        t = self.tokens[self.pos]
        if kind is not None and t.kind != kind:
            return None
        if value is not None and t.value != value:
            return None
        return t

    def take(self, kind: Optional[str] = None, value=None) -> Optional[Token]:
        t = self.peek(kind, value)
        if t is not None:
            self.pos += 1
        return t

    def expect(self, kind: str, what: str) -> Token:
        t = self.take(kind)
        if t is None:
            found = self.describe_next()
            self.fail(f"expected {what}, found {found}")
        return t

    def describe_next(self) -> str:
        if self.at_end():
            return "end of line"
        t = self.tokens[self.pos]
        if t.kind == "string":
            return f'"{t.value}"'
        if t.kind == "json":
            return "a JSON value"
        return repr(t.value)

    def done(self, what: str):
        if not self.at_end():
            self.fail(f"unexpected {self.describe_next()} {what}")


@dataclass
class Line:
    indent: int
    reader: LineReader
    loc: Loc
    children: list


def read_lines(path: str, text: str, reader=LineReader, top: str = "a type definition") -> list:
    """The file's non-blank lines as a tree by indentation, each tokenised by
    reader; top names what starts in the first column."""
    roots: list = []
    stack: list = []  # (indent, Line)
    for number, raw in enumerate(text.splitlines(), start=1):
        loc = Loc(path, number)
        if "\t" in raw[: len(raw) - len(raw.lstrip())]:
            raise DefinitionError(loc, "indent with spaces, not tabs")
        tokens = reader(raw, loc)
        if not tokens.tokens:
            continue
        indent = len(raw) - len(raw.lstrip(" "))
        line = Line(indent, tokens, loc, [])
        while stack and stack[-1][0] >= indent:
            popped_indent, _ = stack.pop()
            if stack and stack[-1][0] < indent < popped_indent:
                raise DefinitionError(loc, "indentation does not match any enclosing line")
        if not stack:
            if indent != 0:
                raise DefinitionError(loc, f"{top} starts in the first column")
            roots.append(line)
        else:
            parent = stack[-1][1]
            if parent.children and parent.children[0].indent != indent:
                raise DefinitionError(loc, "indentation does not match the lines above it")
            parent.children.append(line)
        stack.append((indent, line))
    return roots

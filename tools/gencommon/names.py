"""C++ names: the keyword list and the snake case of definition names."""

import re

CPP_KEYWORDS = frozenset("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char
char8_t char16_t char32_t class compl concept const consteval constexpr
constinit const_cast continue co_await co_return co_yield decltype default
delete do double dynamic_cast else enum explicit export extern false float for
friend goto if inline int long mutable namespace new noexcept not not_eq
nullptr operator or or_eq private protected public register reinterpret_cast
requires return short signed sizeof static static_assert static_cast struct
switch template this thread_local throw true try typedef typeid typename union
unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())


def snake_case(key: str) -> str:
    """The core-side field name of a lower camel name ("protocolVersion" is
    "protocol_version"; a leading underscore is dropped)."""
    s = re.sub(r"([A-Z]+)([A-Z][a-z])", r"\1_\2", key.lstrip("_"))
    s = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", s)
    return re.sub(r"[^A-Za-z0-9_]", "_", s).lower()


def type_snake(name: str) -> str:
    """The lower snake case of an UpperCamel type name ("ClientHello" is
    "client_hello", "IOSRelease" is "ios_release")."""
    out = []
    for i, c in enumerate(name):
        if c.isupper() and i and (not name[i - 1].isupper() or (i + 1 < len(name) and name[i + 1].islower())):
            out.append("_")
        out.append(c.lower())
    return "".join(out)

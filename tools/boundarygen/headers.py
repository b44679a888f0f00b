"""Where each family's generated headers go, on the core's side and on the
shell's: the emitters of values, converters, entries and shell objects all
name them, so they live below all of those."""

from __future__ import annotations

from .model import Family

# The shell binding module the shell's half is generated into.
MODULE = "VelunorCore"


def values_header(family: Family) -> str:
    return f"velunor/{family.component}/generated/{family.name}.hpp"


def converters_header(family: Family) -> str:
    return f"velunor/ffi/generated/{family.name}_converters.hpp"


def shell_values_header(family: Family) -> str:
    return f"{MODULE}/generated/{family.name}.hpp"


def shell_converters_header(family: Family) -> str:
    return f"{MODULE}/generated/{family.name}_converters.hpp"

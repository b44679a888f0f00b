"""The product core library holds no test harness, and it exports exactly
the boundary entries of the testing core library.

Usage: check_core_symbols.py NM PRODUCT_LIBRARY TESTING_LIBRARY
"""

import subprocess
import sys

# The harness's code: test clocks, fixed proof times, the hook transport with
# its request and reply, the device removal, the loopback origin, the live
# tap with its connector and channel, the audio probes and their record, and
# the test objects' implementations; the screen catalogue's fixture drivers,
# their snapshot lines and formatter, and its renderers of visible text.
HARNESS = (
    "velunor::async::TestClock",
    "velunor::async::InstantClock",
    "velunor::async::FixedWallClock",
    "velunor::async::TestWallClock",
    "FixedProofTime",
    "HookTransport",
    "HookedRequest",
    "HookedReply",
    "ApiOrigin::loopback",
    "TapConnector",
    "TapChannel",
    "ProbeRecord",
    "velunor::client::testing::",
    "velunor::ffi::testing::",
    "velunor::session::testing::",
    "velunor::features::testing::",
    "velunor::features::fixture::",
    "velunor::features::bar::fixture::",
    "HomeFixture",
    "AccountFixture",
    "ProblemReportFixture",
    "DictionaryFixture",
    "SnippetsFixture",
    "SettingsFixture",
    "SetupFixture",
    "TemplatesFixture",
    "visible_lines",
)


def symbols(nm, library, *flags):
    return subprocess.run([nm, *flags, library], check=True, capture_output=True, text=True).stdout.splitlines()


def exports(nm, library):
    names = set()
    for line in symbols(nm, library, "-D", "--defined-only", "-p"):
        name = line.split()[-1]
        if name.startswith("velunor_ffi_"):
            names.add(name)
    return names


def harness_code(nm, library):
    """The demangled symbols of the library that name harness code. The
    listing of a sanitizer build runs to hundreds of megabytes, and
    demangling all of it was most of the check: a mangled name spells out
    each identifier of the name it stands for at least once, so only the
    lines holding the last identifier of one of the names are demangled and
    matched against the names whole. grep's fixed-string search does both
    passes, and the listing is left in the library's own order (-p): sorting
    it took longer than reading it."""
    identifiers = sorted({name.rstrip(":").split("::")[-1] for name in HARNESS})
    listing = subprocess.Popen([nm, "-p", library], stdout=subprocess.PIPE)
    candidates = subprocess.run(["grep", "-F", *[argument for name in identifiers for argument in ("-e", name)]],
                                stdin=listing.stdout, capture_output=True, text=True)
    listing.stdout.close()
    if listing.wait() != 0:
        raise subprocess.CalledProcessError(listing.returncode, [nm, "-p", library])
    if candidates.returncode > 1:
        raise subprocess.CalledProcessError(candidates.returncode, "grep", stderr=candidates.stderr)
    demangled = subprocess.run(["c++filt"], input=candidates.stdout, check=True, capture_output=True, text=True)
    return [line for line in demangled.stdout.splitlines() if any(name in line for name in HARNESS)]


def main():
    nm, product, testing = sys.argv[1:4]
    failed = False
    harness = harness_code(nm, product)
    for line in harness:
        print(f"{product}: harness code: {line}")
        failed = True
    product_exports, testing_exports = exports(nm, product), exports(nm, testing)
    if not product_exports:
        print(f"{product}: no velunor_ffi_ exports")
        failed = True
    for name in sorted(product_exports ^ testing_exports):
        side = "product" if name in product_exports else "testing"
        print(f"only the {side} library exports {name}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

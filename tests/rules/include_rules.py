#!/usr/bin/env python3
"""Checks which folder of the program may include which: dependencies point one way.

    include_rules.py ROOT

app -> ui -> Unit7 -> backup, settings -> platform. win32 is the Windows kit under both programs
and includes nothing of either; platform/win32, Backup's implementation of the platform
interfaces, stands on platform and the kit; ui stands on the kit but not on that implementation,
which only app wires in. The portable core (platform, settings, backup, Unit7) includes no Windows
header, so it builds natively. The archiver the same: its Windows side (tools/archiver/windows)
uses its core (tools/archiver/core) and the kit, nothing of the program; the core includes no
Windows header and nothing of the program. Inside the core, core/ holds the interfaces the rooms
share; core/zip (the format) stands on them alone, core/space on them and on the format's records,
core/run on all three; only the entry point includes the orchestrator,
core/run/Archiver.h. Its includes are written from tools/archiver ("core/run/Options.h"). A file belongs to
the deepest folder of the rules that holds it. Inside a folder too the arrows point one way: no
file pair (X.h and X.cpp) may reach itself again through what it includes. Prints each broken rule
as FILE:LINE: text (or the loop) and exits 1 when there is one.
"""

import pathlib
import re
import sys

ARCHIVER_CORE = {"tools/archiver/core", "tools/archiver/core/zip", "tools/archiver/core/space",
                 "tools/archiver/core/run"}
# The project folders each layer may include from (its own folder is always allowed).
ALLOWED = {
    "platform": set(),
    "settings": {"platform"},
    "backup": {"platform", "settings"},
    "Unit7": {"platform", "settings", "backup"},
    "win32": set(),
    "platform/win32": {"platform", "win32"},
    "ui": {"platform", "settings", "backup", "Unit7", "win32"},
    "app": {"platform", "settings", "backup", "Unit7", "win32", "platform/win32", "ui"},
    # The archiver's core: its shared interfaces (files, output, clock, locks, texts) in core/, and
    # a room for each concern: the ZIP format, the destination's space, the run over both.
    "tools/archiver/core": set(),
    # The format knows nothing of the space or of the run; the space reads the format's records.
    "tools/archiver/core/zip": {"tools/archiver/core"},
    "tools/archiver/core/space": {"tools/archiver/core", "tools/archiver/core/zip"},
    "tools/archiver/core/run": {"tools/archiver/core", "tools/archiver/core/zip",
                                "tools/archiver/core/space"},
    "tools/archiver/windows": ARCHIVER_CORE | {"win32"},
    # The test build's checkpoints and hooks: nothing of what ships includes them.
    "tools/archiver/testbuild": ARCHIVER_CORE | {"tools/archiver/windows"},
}
PORTABLE = {"platform", "settings", "backup", "Unit7"} | ARCHIVER_CORE
# Of the ZIP format, the space rules use its records and its reader only (the mark, an earlier
# archive's directory and entries as stored).
ONLY = {("tools/archiver/core/space", "tools/archiver/core/zip"):
        {"core/zip/ZipRecords.h", "core/zip/ZipDirectory.h", "core/zip/Taken.h"}}
# The archiver's folders, as its includes name them.
ARCHIVER = {"core": "tools/archiver/core", "windows": "tools/archiver/windows",
            "testbuild": "tools/archiver/testbuild"}
# The archiver's orchestrator, and the only files that may include it.
ORCHESTRATOR = "core/run/Archiver.h"
ORCHESTRATOR_USERS = {"tools/archiver/core/run/Archiver.cpp", "tools/archiver/windows/main.cpp"}
SOURCES = {".h", ".hpp", ".cpp", ".c", ".rc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Headers of the Windows SDK (any case): the API's own, the shell's, COM's, the controls'.
WINDOWS_HEADER = re.compile(
    r"^(windows|windowsx|win[a-z0-9_]*|shellapi|shlobj[a-z_]*|shlwapi|shtypes|objbase|ole2|"
    r"oleauto|objidl|unknwn|commctrl|commdlg|uxtheme|dwmapi|psapi|tlhelp32|processthreadsapi|"
    r"libloaderapi|fileapi|handleapi|synchapi|errhandlingapi|sdkddkver|tchar|wtypes)\.h$",
    re.IGNORECASE)


def layer_of(path):
    """The deepest folder of the rules that holds path (a path from the root), or None."""
    holders = [layer for layer in ALLOWED if path.startswith(layer + "/")]
    return max(holders, key=len, default=None)


def loops(edges):
    """Each loop among the file pairs of the include graph, once: the pairs in include order."""
    found, done = [], set()
    for start in sorted(edges):
        # The shortest way back to start, breadth first; a pair already in a reported loop is left.
        previous, frontier = {}, [start]
        while frontier and start not in previous:
            following = []
            for unit in frontier:
                for target in sorted(edges.get(unit, ())):
                    if target not in previous and target not in done:
                        previous[target] = unit
                        following.append(target)
            frontier = following
        if start in previous:
            path, unit = [start], previous[start]
            while unit != start:
                path.append(unit)
                unit = previous[unit]
            path.reverse()
            done.update(path)
            found.append(" -> ".join([start] + path))
    return found


def problems(root):
    root = pathlib.Path(root)
    found = []
    edges = {}  # file pair (the path without its suffix) -> the pairs it includes
    for layer, allowed in ALLOWED.items():
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            name = path.relative_to(root).as_posix()
            if layer_of(name) != layer:
                continue  # a room of its own inside this one: checked by its own rules
            for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, header = match.groups()
                where = f"{name}:{number}: "
                if quote == "<":
                    if layer in PORTABLE and WINDOWS_HEADER.match(header):
                        found.append(where + f"the portable core includes the Windows header <{header}>")
                    continue
                top, _, rest = header.partition("/")
                included = ARCHIVER.get(top, top) + "/" + rest
                target = layer_of(included)
                if "/" in header and (root / included).is_file():
                    unit, other = name.rsplit(".", 1)[0], included.rsplit(".", 1)[0]
                    if unit != other:
                        edges.setdefault(unit, set()).add(other)
                if header == ORCHESTRATOR and layer.startswith("tools/archiver/") and \
                        name not in ORCHESTRATOR_USERS:
                    found.append(where + f"only the entry point may include the orchestrator {header}")
                    continue
                if "/" not in header or target == layer or target is None:
                    continue  # its own folder, or a file generated beside it
                if target not in allowed:
                    found.append(where + f"{layer}/ may not include {header}")
                elif header not in ONLY.get((layer, target), {header}):
                    found.append(where + f"{layer}/ may include only {', '.join(sorted(ONLY[(layer, target)]))} "
                                 f"of {target}/, not {header}")
    found += [f"include loop: {loop}" for loop in loops(edges)]
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = problems(sys.argv[1])
    for problem in found:
        print(problem)
    print(f"include rules: {len(found)} broken")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

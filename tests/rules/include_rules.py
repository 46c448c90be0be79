#!/usr/bin/env python3
"""Checks which folder of the program may include which: dependencies point one way.

    include_rules.py ROOT

app -> ui -> Unit7 -> backup, settings -> platform; ui and app may use win32, which implements
platform. The portable core (platform, settings, backup, Unit7) includes no Windows header, so it
builds natively. The archiver the same: its Windows side (tools/archiver/windows) uses its core
(tools/archiver/core), win32 and ui's window base; the core includes no Windows header and nothing
of the program; only the entry point includes the orchestrator, core/Archiver.h. Its includes are
written from tools/archiver ("core/Options.h"). Prints each broken rule as FILE:LINE: text and
exits 1 when there is one.
"""

import pathlib
import re
import sys

# The project folders each layer may include from (its own folder is always allowed).
ALLOWED = {
    "platform": set(),
    "settings": {"platform"},
    "backup": {"platform", "settings"},
    "Unit7": {"platform", "settings", "backup"},
    "win32": {"platform"},
    "ui": {"platform", "settings", "backup", "Unit7", "win32"},
    "app": {"platform", "settings", "backup", "Unit7", "win32", "ui"},
    "tools/archiver/core": set(),
    "tools/archiver/windows": {"tools/archiver/core", "win32", "ui"},
    # The test build's checkpoints and hooks: nothing of what ships includes them.
    "tools/archiver/testbuild": {"tools/archiver/core", "tools/archiver/windows"},
}
PORTABLE = {"platform", "settings", "backup", "Unit7", "tools/archiver/core"}
# The archiver's folders, as its includes name them.
ARCHIVER = {"core": "tools/archiver/core", "windows": "tools/archiver/windows",
            "testbuild": "tools/archiver/testbuild"}
# The archiver's orchestrator, and the only files that may include it.
ORCHESTRATOR = "core/Archiver.h"
ORCHESTRATOR_USERS = {"tools/archiver/core/Archiver.cpp", "tools/archiver/windows/main.cpp"}
SOURCES = {".h", ".hpp", ".cpp", ".c", ".rc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# Headers of the Windows SDK (any case): the API's own, the shell's, COM's, the controls'.
WINDOWS_HEADER = re.compile(
    r"^(windows|windowsx|win[a-z0-9_]*|shellapi|shlobj[a-z_]*|shlwapi|shtypes|objbase|ole2|"
    r"oleauto|objidl|unknwn|commctrl|commdlg|uxtheme|dwmapi|psapi|tlhelp32|processthreadsapi|"
    r"libloaderapi|fileapi|handleapi|synchapi|errhandlingapi|sdkddkver|tchar|wtypes)\.h$",
    re.IGNORECASE)


def problems(root):
    root = pathlib.Path(root)
    found = []
    for layer, allowed in ALLOWED.items():
        folder = root / layer
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCES or not path.is_file():
                continue
            name = path.relative_to(root).as_posix()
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
                top = header.split("/")[0]
                target = ARCHIVER.get(top, top)
                if header == ORCHESTRATOR and layer.startswith("tools/archiver/") and \
                        name not in ORCHESTRATOR_USERS:
                    found.append(where + f"only the entry point may include the orchestrator {header}")
                    continue
                if "/" not in header or target == layer or target not in ALLOWED:
                    continue  # its own folder, or a file generated beside it
                if target not in allowed:
                    found.append(where + f"{layer}/ may not include {header}")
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

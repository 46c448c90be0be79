#!/usr/bin/env python3
"""The include-rule check against small trees: each kind of broken rule is caught, a sound tree passes."""

import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("include_rules.py")

# (file, its text, a part of the expected report; None: nothing to report)
CASES = [
    ("backup/Run.cpp", "#include <windows.h>\n", "backup/Run.cpp:1: the portable core includes the Windows header <windows.h>"),
    ("platform/Shell.h", "#  include <ShellAPI.h>\n", "<ShellAPI.h>"),
    ("Unit7/Unit7.h", '#include "ui/Form7Window.h"\n', "Unit7/ may not include ui/Form7Window.h"),
    ("win32/Report.cpp", '#include "Unit7/Unit7Layout.h"\n', "win32/ may not include Unit7/Unit7Layout.h"),
    ("win32/Picture.cpp", '#include "ui/Pictures.h"\n', "win32/ may not include ui/Pictures.h"),
    ("ui/Form7Window.cpp", '#include "app/Backup.h"\n', "ui/ may not include app/Backup.h"),
    ("settings/Ini.cpp", '// x\n#include "win32/Handles.h"\n', "settings/Ini.cpp:2: settings/ may not include win32/Handles.h"),
    ("ui/Pictures.rc", '#include "app/ids.h"\n', "ui/ may not include app/ids.h"),
    ("tools/archiver/core/Zip.cpp", "#include <Windows.h>\n", "the portable core includes the Windows header <Windows.h>"),
    ("tools/archiver/core/Zip.cpp", '#include "windows/OutputFile.h"\n', "tools/archiver/core/ may not include windows/OutputFile.h"),
    ("tools/archiver/core/Zip.cpp", '#include "win32/Dpi.h"\n', "tools/archiver/core/ may not include win32/Dpi.h"),
    ("tools/archiver/core/Zip.cpp", '#include "core/run/Archiver.h"\n', "only the entry point may include the orchestrator core/run/Archiver.h"),
    ("tools/archiver/windows/Window.cpp", '#include "core/run/Archiver.h"\n', "only the entry point may include the orchestrator"),
    ("tools/archiver/windows/Window.cpp", '#include "Unit7/Unit7.h"\n', "tools/archiver/windows/ may not include Unit7/Unit7.h"),
    ("win32/Dpi.cpp", '#include "windows/ProgressWindow.h"\n', "win32/ may not include windows/ProgressWindow.h"),
    # Nothing of what ships includes the test build's checkpoints or hooks.
    ("tools/archiver/core/zip/Compressor.cpp", '#include "testbuild/FaultCheckpoints.h"\n', "tools/archiver/core/zip/ may not include testbuild/FaultCheckpoints.h"),
    ("tools/archiver/windows/main.cpp", '#include "testbuild/FaultCheckpoints.h"\n', "tools/archiver/windows/ may not include testbuild/FaultCheckpoints.h"),
    ("ui/Panel.cpp", '#include "core/run/Options.h"\n', "ui/ may not include core/run/Options.h"),
    # The kit knows neither program; Backup's services know nothing of the window or the run.
    ("win32/WindowBase.cpp", '#include "platform/Error.h"\n', "win32/ may not include platform/Error.h"),
    ("win32/Dpi.cpp", '#include "platform/win32/Modal.h"\n', "win32/ may not include platform/win32/Modal.h"),
    ("win32/Font.h", '#include "ui/Panel.h"\n', "win32/ may not include ui/Panel.h"),
    ("platform/win32/Modal.cpp", '#include "ui/Form7Window.h"\n', "platform/win32/ may not include ui/Form7Window.h"),
    ("platform/win32/Shell.cpp", '#include "backup/Backup.h"\n', "platform/win32/ may not include backup/Backup.h"),
    ("platform/win32/Shell.cpp", '#include "Unit7/Unit7.h"\n', "platform/win32/ may not include Unit7/Unit7.h"),
    ("platform/Services.h", '#include "platform/win32/Modal.h"\n', "platform/ may not include platform/win32/Modal.h"),
    ("ui/Form7Window.cpp", '#include "platform/win32/Win32Services.h"\n', "ui/ may not include platform/win32/Win32Services.h"),
    # The archiver's window stands on its core and the kit, on nothing of the program.
    ("tools/archiver/windows/ProgressWindow.h", '#include "ui/WindowBase.h"\n', "tools/archiver/windows/ may not include ui/WindowBase.h"),
    ("tools/archiver/windows/main.cpp", '#include "platform/win32/Win32Services.h"\n', "tools/archiver/windows/ may not include platform/win32/Win32Services.h"),
    ("tools/archiver/windows/main.cpp", '#include "platform/Error.h"\n', "tools/archiver/windows/ may not include platform/Error.h"),
    # The core's rooms: the format knows nothing of the space or the run, the space reads only the
    # format's records, the shared interfaces know no room.
    ("tools/archiver/core/zip/ZipWriter.h", '#include "core/run/SourceList.h"\n', "tools/archiver/core/zip/ may not include core/run/SourceList.h"),
    ("tools/archiver/core/zip/Compressor.cpp", '#include "core/space/SpaceRules.h"\n', "tools/archiver/core/zip/ may not include core/space/SpaceRules.h"),
    ("tools/archiver/core/space/Space.cpp", '#include "core/run/History.h"\n', "tools/archiver/core/space/ may not include core/run/History.h"),
    ("tools/archiver/core/space/Space.cpp", '#include "core/zip/ZipWriter.h"\n', "tools/archiver/core/space/ may include only core/zip/Taken.h, core/zip/ZipDirectory.h, core/zip/ZipRecords.h of tools/archiver/core/zip/, not core/zip/ZipWriter.h"),
    ("tools/archiver/core/Output.h", '#include "core/space/SpaceRules.h"\n', "tools/archiver/core/ may not include core/space/SpaceRules.h"),
    ("tools/archiver/core/Clock.h", '#include "core/zip/ZipRecords.h"\n', "tools/archiver/core/ may not include core/zip/ZipRecords.h"),
    ("tools/archiver/core/zip/Chunk.h", "#include <windows.h>\n", "the portable core includes the Windows header <windows.h>"),
    ("tools/archiver/core/space/Space.cpp", '#include "windows/WinVolume.h"\n', "tools/archiver/core/space/ may not include windows/WinVolume.h"),
    ("tools/archiver/core/run/SourceList.cpp", '#include "core/run/Archiver.h"\n', "only the entry point may include the orchestrator"),
    # What the rules allow.
    ("tools/archiver/core/zip/ZipWriter.cpp", '#include "core/zip/EntryWriter.h"\n#include "core/Outcome.h"\n#include "core/Output.h"\n', None),
    ("tools/archiver/core/space/ArchiveMark.cpp", '#include "core/zip/ZipRecords.h"\n#include "core/zip/ZipDirectory.h"\n#include "core/Text.h"\n', None),
    ("tools/archiver/core/run/Archiver.cpp", '#include "core/zip/ZipWriter.h"\n#include "core/space/Space.h"\n#include "core/run/History.h"\n', None),
    ("tools/archiver/windows/main.cpp", '#include <windows.h>\n#include "core/run/Archiver.h"\n#include "win32/WindowBase.h"\n#include "win32/Dpi.h"\n', None),
    ("tools/archiver/core/run/Archiver.cpp", '#include "core/run/Archiver.h"\n#include <zlib.h>\n', None),
    ("app/main.cpp", '#include <windows.h>\n#include "ui/Form7Window.h"\n#include "platform/win32/Win32Services.h"\n', None),
    ("tools/archiver/testbuild/TestHooks.cpp", '#include <windows.h>\n#include "core/zip/Compressor.h"\n#include "windows/TestHooks.h"\n', None),
    ("ui/Panel.cpp", '#include <windows.h>\n#include "Unit7/Unit7.h"\n#include "win32/Dpi.h"\n#include "Pictures.h"\n', None),
    ("win32/Dpi.cpp", '#include <windows.h>\n#include <oleacc.h>\n#include "win32/Lookup.h"\n', None),
    ("platform/win32/Shell.cpp", '#include <shellapi.h>\n#include "platform/Services.h"\n#include "win32/Handles.h"\n', None),
    ("Unit7/Unit7.cpp", '#include <string>\n#include "backup/Backup.h"\n#include "settings/IniFile.h"\n', None),
    ("backup/Backup.cpp", '#include "platform/Controls.h" // <windows.h> in a comment\n', None),
]

# Trees of several files: ({file: its text}, a part of the expected report; None: nothing to report)
TREES = [
    # Two file pairs that include each other, the one through its .cpp.
    ({"ui/ApplicationWindow.h": "", "ui/ApplicationWindow.cpp": '#include "ui/ApplicationWindow.h"\n#include "ui/Form7Window.h"\n',
      "ui/Form7Window.h": '#include "ui/ApplicationWindow.h"\n'},
     "include loop: ui/ApplicationWindow -> ui/Form7Window -> ui/ApplicationWindow"),
    # A loop through three pairs, two of them closed only by their .cpp.
    ({"ui/A.h": '#include "ui/B.h"\n', "ui/B.h": "", "ui/B.cpp": '#include "ui/C.h"\n', "ui/C.h": "",
      "ui/C.cpp": '#include "ui/A.h"\n'},
     "include loop: ui/A -> ui/B -> ui/C -> ui/A"),
    # The archiver's includes, written from tools/archiver.
    ({"tools/archiver/core/A.h": '#include "core/B.h"\n', "tools/archiver/core/B.h": '#include "core/A.h"\n'},
     "include loop: tools/archiver/core/A -> tools/archiver/core/B -> tools/archiver/core/A"),
    # One way, through an interface: no loop.
    ({"ui/ApplicationWindow.h": "", "ui/ApplicationWindow.cpp": '#include "ui/ApplicationWindow.h"\n',
      "ui/Form7Window.h": '#include "ui/ApplicationWindow.h"\n', "ui/Form7Window.cpp": '#include "ui/Form7Window.h"\n'},
     None),
]


def run(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


def main():
    failures = []
    for files, expected in [({path: text}, expected) for path, text, expected in CASES] + TREES:
        path = ", ".join(files)
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                file = pathlib.Path(root, name)
                file.parent.mkdir(parents=True, exist_ok=True)
                file.write_text(text)
            result = run(root)
            if expected is None and (result.returncode != 0 or "0 broken" not in result.stdout):
                failures.append(f"{path}: reported a sound tree:\n{result.stdout}")
            if expected is not None and (result.returncode != 1 or expected not in result.stdout):
                failures.append(f"{path}: expected '{expected}', got (rc {result.returncode}):\n{result.stdout}")
    for failure in failures:
        print(failure)
    total = len(CASES) + len(TREES)
    print(f"include rule cases: {total - len(failures)} of {total} as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

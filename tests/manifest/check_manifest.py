#!/usr/bin/python3
"""Reads the application manifest a Windows program carries (its RT_MANIFEST resource 1) and checks
what the programs declare: the supported Windows versions (7, 8, 8.1, 10/11), the asInvoker
execution level, their DPI awareness, no dependency on version 6 of the common controls, which
would change their classic look. Prints what is wrong and exits 1.

    check_manifest.py EXE [--dpi-awareness TEXT]      a built program (TEXT "none": no DPI
                                                      declared at all)
    check_manifest.py --xml FILE [--dpi-awareness TEXT]  a manifest file, as the program would hold it

Needs Debian's python3-pefile (hence /usr/bin/python3).
"""
import argparse
import sys
import xml.etree.ElementTree as ET

RT_MANIFEST = 24
ASM1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
DPI_AWARE = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware"
DPI_AWARENESS = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness"
SUPPORTED = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}


def manifests_of(exe):
    """The RT_MANIFEST resources of a program: (id, bytes) each."""
    import pefile
    pe = pefile.PE(exe, fast_load=True)
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = []
    for kind in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries if hasattr(
            pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if kind.id != RT_MANIFEST:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append((name.id, pe.get_data(data.OffsetToData, data.Size)))
    return found


def problems(text, dpi_awareness):
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return [f"the manifest is not well-formed XML: {e}"]
    wrong = []
    if root.tag != ASM1 + "assembly" or root.get("manifestVersion") != "1.0":
        wrong.append(f"the root is {root.tag} version {root.get('manifestVersion')}, not an "
                     "asm.v1 assembly of manifestVersion 1.0")
    levels = [e.get("level") for e in root.iter(ASM3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        wrong.append(f"requestedExecutionLevel: {levels}, not one asInvoker")
    for e in root.iter(ASM3 + "requestedExecutionLevel"):
        if e.get("uiAccess", "false") != "false":
            wrong.append("uiAccess is not false")
    ids = [e.get("Id", "").lower() for e in root.iter(COMPAT + "supportedOS")]
    for guid, name in SUPPORTED.items():
        if guid not in ids:
            wrong.append(f"supportedOS: {name} ({guid}) is missing")
    for guid in ids:
        if guid not in SUPPORTED:
            wrong.append(f"supportedOS: {guid} is none of the versions it runs on")
    aware = [(e.text or "").strip() for e in root.iter(DPI_AWARE)]
    if dpi_awareness == "none":
        # The program asks for its awareness by a call, which a declaration would override.
        if aware or list(root.iter(DPI_AWARENESS)):
            wrong.append("a DPI awareness declared, which would override the program's call")
        dpi_awareness = None
    elif aware != ["true"]:
        wrong.append(f"dpiAware: {aware}, not one 'true' (the system's DPI where nothing newer "
                     "is declared)")
    awareness = [(e.text or "").strip() for e in root.iter(DPI_AWARENESS)]
    expected = [dpi_awareness] if dpi_awareness else []
    if dpi_awareness is not None and awareness != expected:
        wrong.append(f"dpiAwareness: {awareness}, expected {expected}")
    # Any dependency: the one such programs take is on the common controls 6, the visual styles.
    for dependency in root.iter(ASM1 + "dependency"):
        names = [e.get("name") for e in dependency.iter(ASM1 + "assemblyIdentity")]
        wrong.append(f"a dependency on {names}: the classic look would change")
    return wrong


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe", nargs="?")
    parser.add_argument("--xml")
    parser.add_argument("--dpi-awareness", default="")
    args = parser.parse_args()
    if args.xml:
        text, what = open(args.xml, "rb").read(), args.xml
    else:
        found = manifests_of(args.exe)
        what = args.exe
        if [i for i, _ in found] != [1]:
            print(f"{what}: RT_MANIFEST resources {[i for i, _ in found]}, not the one of id 1 "
                  "(CREATEPROCESS_MANIFEST_RESOURCE_ID) that Windows reads")
            return 1
        text = found[0][1]
    wrong = problems(text, args.dpi_awareness)
    for line in wrong:
        print(f"{what}: {line}")
    if not wrong:
        print(f"{what}: the manifest declares what it should")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())

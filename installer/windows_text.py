#!/usr/bin/env python3
"""Writes a text file of the release the way Windows reads it: CRLF line ends, in the encoding
given, with each @NAME@ replaced by its value, or by the text of a file.

    windows_text.py SOURCE TARGET ENCODING [NAME=VALUE | NAME<FILE ...]

The sources are UTF-8. utf-8-sig (UTF-8 with a byte-order mark) is what Notepad reads right on
every Windows; a .cmd file is read by cmd in the console's OEM code page, cp850 in Brazil.
"""

import re
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    source, target, encoding = sys.argv[1:4]
    with open(source, encoding="utf-8", newline="") as f:
        text = f.read().replace("\r\n", "\n")
    for pair in sys.argv[4:]:
        from_file = re.fullmatch(r"([A-Z_]+)<(.+)", pair)
        if from_file:
            name, path = from_file.groups()
            with open(path, encoding="utf-8") as f:
                value = f.read().replace("\r\n", "\n").rstrip("\n")
        else:
            name, value = pair.split("=", 1)
        text = text.replace("@" + name + "@", value)
    left = re.search(r"@[A-Z_]+@", text)
    if left:
        sys.exit(f"{source}: {left.group(0)} was given no value")
    with open(target, "w", encoding=encoding, newline="\r\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Checks the dependency arrows of src/ over its #include lines.

window, cli -> mod -> edit -> text -> font, picture -> decoder -> image -> common: a part includes its own
headers and those of the parts its arrows reach, and nothing else. font may use image,
picture may use decoder and image; font and picture do not use each other; the two front
ends do not use each other. The PE32 loader (zelmor_pe) uses only the header-only byte
views and Error of src/common, and no part of the core or the front ends uses it.
Only src/window and tests/window include Qt.
BMP bytes exist only where a BMP file is written or read: DecodeMpeg writes one and only the
decoder layer calls it (DecodeMpegPicture reads it into a PictureBitmap there), and the BMP
writer serves the decoder and the picture exports; above the decoder a picture travels as a
PictureBitmap.

Usage: check_dependencies.py SOURCE_DIR   (prints each broken arrow; exit 1 if any)
"""
import pathlib
import re
import sys

REACHES = {
    "common": {"common"},
    "image": {"image", "common"},
    "decoder": {"decoder", "image", "common"},
    "font": {"font", "image", "common"},
    "picture": {"picture", "decoder", "image", "common"},
    "text": {"text", "font", "image", "common"},
    "edit": {"edit", "text", "font", "picture", "decoder", "image", "common"},
    "mod": {"mod", "edit", "text", "font", "picture", "decoder", "image", "common"},
    "cli": {"cli", "mod", "edit", "text", "font", "picture", "decoder", "image", "common"},
    "window": {"window", "mod", "edit", "text", "font", "picture", "decoder", "image", "common"},
    "pe": {"pe"},
}
# Headers CMake writes into the build folder (the project's version), for every part.
GENERATED = {"zelmor_version.h"}
# Header-only vocabulary that zelmor_pe shares without linking anything of the core.
PE_MAY_INCLUDE = {"common/bytes.h", "common/error.h"}
PE_FILE = re.compile(r"^decoder/(mem_load_dll|pe_[a-z_]+)\.(h|cpp)$")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
QT = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]|Qt[A-Za-z]*/|q[a-z]+\.h)", re.M)
BMP_WRITER = "common/bmp.h"
BMP_WRITER_USERS = {"common/bmp.h", "common/bmp.cpp", "decoder/mpeg_decoder.cpp", "cli/cmd_picture.cpp",
                    "window/picture_page.cpp"}
DECODE_MPEG_CALL = re.compile(r"\bDecodeMpeg\s*\(")


def part_of(relative):
    """The part a path below src/ belongs to ("decoder/pe_format.h" -> "pe")."""
    if PE_FILE.match(relative):
        return "pe"
    return relative.split("/", 1)[0]


def main():
    root = pathlib.Path(sys.argv[1])
    src = root / "src"
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        part = part_of(relative)
        if part not in REACHES:
            faults.append(f"src/{relative}: folder '{part}' has no place in the dependency arrows")
            continue
        text = path.read_text(encoding="utf-8")
        if DECODE_MPEG_CALL.search(text) and part != "decoder":
            faults.append(f"src/{relative}: calls DecodeMpeg, whose BMP only the decoder reads (DecodeMpegPicture)")
        for target in QUOTED.findall(text):
            if target == BMP_WRITER and relative not in BMP_WRITER_USERS:
                faults.append(f"src/{relative}: writes BMP bytes, which only the decoder and the picture exports do")
            if target in GENERATED:
                continue
            if not (src / target).is_file():
                faults.append(f"src/{relative}: includes \"{target}\", which is not below src/")
                continue
            if part == "pe" and target in PE_MAY_INCLUDE:
                continue
            if part_of(target) not in REACHES[part]:
                faults.append(f"src/{relative} ({part}) includes \"{target}\" ({part_of(target)})")
    for folder in ("src", "tools", "fuzz", "tests", "bench"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            relative = path.relative_to(root).as_posix()
            if relative.startswith(("src/window/", "tests/window/")):
                continue
            if QT.search(path.read_text(encoding="utf-8")):
                faults.append(f"{relative}: includes Qt outside src/window")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

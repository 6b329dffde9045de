#!/usr/bin/env python3
"""Fails when a program carries test code: no global function or object that the test
kit's archive defines may be defined in zelmor or zelmor-gui. Weak symbols (inline
functions, template instances) are shared by nature and not counted.

Usage: check_program_links.py TESTKIT_ARCHIVE PROGRAM...
"""
import subprocess
import sys

STRONG = set("TDBR")


def strong_symbols(path):
    listing = subprocess.run(["nm", "-g", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = set()
    for line in listing.splitlines():
        fields = line.split(maxsplit=2)
        if len(fields) == 3 and fields[1] in STRONG:
            names.add(fields[2])
    return names


def main():
    kit = strong_symbols(sys.argv[1])
    if not kit:
        print(f"{sys.argv[1]}: no symbols found; is it the test kit's archive?")
        return 1
    faults = 0
    for program in sys.argv[2:]:
        carried = sorted(kit & strong_symbols(program))
        for name in carried:
            print(f"{program}: defines {name}, which belongs to the test kit")
        faults += len(carried)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

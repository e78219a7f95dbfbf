#!/usr/bin/env python3
"""Checks that the probes call every function Velmora.exe's own code imports and name every window
message the program and the framework send.

    coverage.py --objects DIR... --sources DIR... --probes DIR

The functions are the imports (__imp_ symbols) that the object files of the program and the
framework in the Windows build leave undefined: what the program and the framework call, not what
the C and C++ runtimes linked beside them use. The messages are the WM_, EM_, PBM_, BM_, DM_ and
STM_ names in the program's and the framework's sources. Each must appear as a word in a probe
(probe_*.cpp). Exit 0 when all do, 1 when some do not (they are listed), 77 when the Windows build
is missing.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

NM = "x86_64-w64-mingw32-nm"


def imported_functions(folders):
    objects = []
    for folder in folders:
        objects += glob.glob(os.path.join(folder, "**", "*.obj"), recursive=True)
    if not objects:
        return None
    output = subprocess.run([NM, "-u"] + objects, stdout=subprocess.PIPE, check=True,
                            stderr=subprocess.DEVNULL).stdout.decode()
    return sorted(set(re.findall(r"__imp_([A-Za-z_][A-Za-z0-9_]*)", output)))


def sent_messages(folders):
    names = set()
    for folder in folders:
        for path in glob.glob(os.path.join(folder, "**", "*.*"), recursive=True):
            if not path.endswith((".cpp", ".h")):
                continue
            with open(path, encoding="utf-8") as source:
                names |= set(re.findall(r"\b(?:WM|EM|PBM|BM|DM|STM)_[A-Z0-9_]+\b", source.read()))
    return sorted(names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objects", nargs="+", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    parser.add_argument("--probes", required=True)
    args = parser.parse_args()

    functions = imported_functions(args.objects)
    if functions is None:
        print("no object files of the Windows build in %s" % " ".join(args.objects))
        return 1 if os.environ.get("VELMORA_WINE_REQUIRED") else 77
    probe_text = ""
    for path in sorted(glob.glob(os.path.join(args.probes, "probe_*.cpp"))):
        with open(path, encoding="utf-8") as probe:
            probe_text += probe.read()
    words = set(re.findall(r"\b[A-Za-z_][A-Za-z0-9_]*\b", probe_text))
    messages = sent_messages(args.sources)
    missing_functions = [f for f in functions if f not in words]
    missing_messages = [m for m in messages if m not in words]
    print("%d functions imported, %d messages sent; %d and %d not in a probe" %
          (len(functions), len(messages), len(missing_functions), len(missing_messages)))
    for name in missing_functions:
        print("  function not probed: " + name)
    for name in missing_messages:
        print("  message not probed:  " + name)
    return 1 if missing_functions or missing_messages else 0


if __name__ == "__main__":
    sys.exit(main())

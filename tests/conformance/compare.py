#!/usr/bin/env python3
"""Runs one conformance probe on both platforms and compares the transcripts label by label.

    compare.py --probe NAME --sim PROGRAM --wine-exe PROGRAM.exe --work DIR
               --differences docs/conformance.md --wine-root build/wine [--machine DIR]
               [--prefix-tool tools/wine/prefix.sh] [--seed-tool velmora-wine.exe]
               [--debugger velmora-wine.exe]

Both runs start in the same fresh folder (DIR/cwd). On the simulated platform the probe gets a
copy of the machine (--machine); under Wine a fresh copy of the template prefix, seeded from the
same machine by velmora-wine when one is given. A label whose values differ, or that only one
side printed, is a failure unless docs/conformance.md lists it for this probe ("`NAME: LABEL`" in
the first column of its table; a LABEL ending in "*" lists every label that begins with the rest). Exit 0 when they agree, 1 on a difference, 77 when Wine or the
Windows build is missing (a skip, unless VELMORA_WINE_REQUIRED is set).

With --debugger the probe's OutputDebugStringW strings are compared as a debugger receives them:
the simulated platform's run writes them to a file (--debug-output); under Wine the probe runs a
second time as velmora-wine's debuggee. Each line of that text is a label "debugger.N" of the
transcript.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

WINE = "/usr/lib/wine/wine64"


def transcript(text):
    """The transcript's labels and values, in order; lines without a label are kept as noise."""
    lines = {}
    order = []
    for raw in text.replace("\r\n", "\n").split("\n"):
        match = re.match(r"^([A-Za-z0-9_.:\[\]-]+): (.*)$", raw)
        if not match:
            continue
        label, value = match.groups()
        if label in lines:
            label = label + "#" + str(sum(1 for l in order if l.split("#")[0] == label) + 1)
        lines[label] = value
        order.append(label)
    return lines, order


def listed_differences(path, probe):
    listed = set()
    with open(path, encoding="utf-8") as table:
        for row in table:
            match = re.match(r"^\|\s*`([a-z0-9_]+): ([^`]+)`", row)
            if match and match.group(1) == probe:
                listed.add(match.group(2).strip())
    return listed


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def run(command, cwd, env=None, limit=240):
    result = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=limit)
    return result.returncode, result.stdout.decode("utf-8", "replace"), \
        result.stderr.decode("utf-8", "replace")


def copy_prefix(template, prefix):
    # Wine's own system files are linked, not copied: nothing a probe does writes into them.
    shutil.rmtree(prefix, ignore_errors=True)
    system32 = os.path.join("drive_c", "windows", "system32")
    shutil.copytree(template, prefix, symlinks=True,
                    ignore=lambda d, names: ["system32"] if os.path.abspath(d) ==
                    os.path.abspath(os.path.join(template, "drive_c", "windows")) else [])
    subprocess.run(["cp", "-al", os.path.join(template, system32), os.path.join(prefix, system32)],
                   check=True)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--wine-exe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--differences", required=True)
    parser.add_argument("--wine-root", required=True)
    parser.add_argument("--machine")
    parser.add_argument("--prefix-tool")
    parser.add_argument("--seed-tool")
    parser.add_argument("--debugger")
    args = parser.parse_args()

    missing = [p for p in (args.wine_exe, WINE, "/usr/bin/xvfb-run") if not os.path.exists(p)]
    if args.machine and args.seed_tool and not os.path.exists(args.seed_tool):
        missing.append(args.seed_tool)
    if args.debugger and not os.path.exists(args.debugger):
        missing.append(args.debugger)
    if missing:
        print("missing: " + ", ".join(missing) + " (scripts/setup.sh, then the windows preset)")
        return 1 if os.environ.get("VELMORA_WINE_REQUIRED") else 77

    work = os.path.abspath(args.work)
    cwd = os.path.join(work, "cwd")
    os.makedirs(work, exist_ok=True)

    # The simulated platform.
    fresh(cwd)
    command = [args.sim]
    if args.machine:
        machine = os.path.join(work, "machine")
        shutil.rmtree(machine, ignore_errors=True)
        shutil.copytree(args.machine, machine)
        command += ["--machine", machine]
    sim_debug = os.path.join(work, "sim-debug.txt")
    wine_debug = os.path.join(work, "wine-debug.txt")
    for stale in (sim_debug, wine_debug):
        if os.path.exists(stale):
            os.remove(stale)
    if args.debugger:
        command += ["--debug-output", sim_debug]
    status, sim_out, sim_err = run(command, cwd)
    with open(os.path.join(work, "sim.txt"), "w", encoding="utf-8") as out:
        out.write(sim_out)
    if status != 0:
        print("the probe failed on the simulated platform (exit %d):\n%s%s" %
              (status, sim_out, sim_err))
        return 1

    # Wine, on a fresh copy of the template prefix.
    template = os.path.join(os.path.abspath(args.wine_root), "template")
    if args.prefix_tool:
        subprocess.run([args.prefix_tool, template], check=True)
    prefix = os.path.join(work, "prefix")
    copy_prefix(template, prefix)
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    xvfb = ["xvfb-run", "--auto-servernum", "--server-num=%d" % (100 + os.getpid() % 800),
            "-s", "-screen 0 1024x768x24"]
    fresh(cwd)
    script = []
    if args.machine:
        script.append("%s %s seed %s >/dev/null" % (WINE, quote(args.seed_tool),
                                                    quote(windows_path(args.machine))))
    script.append("%s %s" % (WINE, quote(args.wine_exe)))
    if args.debugger:
        script.append("%s %s run --console --debug-output %s %s >/dev/null" %
                      (WINE, quote(args.debugger), quote(windows_path(wine_debug)),
                       quote(windows_path(args.wine_exe))))
    status, wine_out, wine_err = run(xvfb + ["sh", "-c", " && ".join(script) +
                                             "; s=$?; /usr/lib/wine/wineserver -k; exit $s"],
                                     cwd, env)
    with open(os.path.join(work, "wine.txt"), "w", encoding="utf-8") as out:
        out.write(wine_out)
    shutil.rmtree(prefix, ignore_errors=True)
    if status != 0:
        print("the probe failed under Wine (exit %d):\n%s%s" % (status, wine_out, wine_err))
        return 1

    if args.debugger:
        sim_out += debugger_lines(sim_debug)
        wine_out += debugger_lines(wine_debug)
    sim_lines, sim_order = transcript(sim_out)
    wine_lines, wine_order = transcript(wine_out)
    listed = listed_differences(args.differences, args.probe)
    labels = list(sim_order) + [l for l in wine_order if l not in sim_lines]
    failures = 0
    for label in labels:
        ours, theirs = sim_lines.get(label), wine_lines.get(label)
        if ours == theirs:
            continue
        base = label.split("#")[0]
        known = base in listed or any(l.endswith("*") and base.startswith(l[:-1]) for l in listed)
        print("%s %s\n    simulated: %s\n    Wine:      %s" %
              ("listed " if known else "DIFFERS", label, ours, theirs))
        failures += not known
    for label in sorted(listed):
        if label.endswith("*"):
            continue
        if label in sim_lines and sim_lines.get(label) == wine_lines.get(label):
            print("note: %s: %s is listed as a difference but agrees now" % (args.probe, label))
    print("%s: %d labels, %d unlisted differences" % (args.probe, len(labels), failures))
    return 1 if failures else 0


def debugger_lines(path):
    """The debugger's text as transcript lines, one a line of it, each value quoted as JSON."""
    if not os.path.exists(path):
        return "\ndebugger.file: missing\n"
    with open(path, encoding="utf-8", errors="replace", newline="") as text:
        lines = text.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    out = "".join("debugger.%d: %s\n" % (i + 1, json.dumps(line, ensure_ascii=False))
                  for i, line in enumerate(lines))
    return "\n" + out + "debugger.lines: %d\n" % len(lines)


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The plug-in's integral of a linear pressure against OpenFOAM's own, boundary by boundary.

A generated case holds p = reference + gradient . x on its walls' faces; the adapter hands the plug-in the
same field at the points' registration positions. At the first step the plug-in's report line of every
boundary must equal the pressure force OpenFOAM's forces function object sums over that patch at time 0
(p Sf over the faces, on the same geometry): for planar faces both are the exact integral, so they agree
to the six decimals the plug-in prints.

    linear_integral_test.py FSI_HOST ADAPTER PLUGIN
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Every boundary in the order the case registers them with the plug-in.
PATCHES = ["vane0", "vane1", "vane2", "vane3", "vane4", "vane5", "rotor", "stator"]

# (name, reference, gx, gy, gz): a tilted field with a gradient across the one cell's thickness, and a
# large uniform level, which only the faces' orientation and area carry.
FIELDS = [
    ("tilted", 1e5, 2000.0, -3000.0, 40000.0),
    ("uniform", 2e6, 0.0, 0.0, 0.0),
]

PRINTED = 0.5e-6 + 1e-9  # half the last of the six decimals the plug-in prints, and the sums' rounding
REPORT = re.compile(r"^Area integral of p = (\S+), (\S+), (\S+)$")
PRESSURE = re.compile(r"^\s*Pressure : \((\S+) (\S+) (\S+)\)$")


def run(args, cwd=None, env=None):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done.stdout


def plugin_lines(log):
    """The report lines of the first step, in registration order."""
    lines = open(log).read().split("\n")
    first = next(i for i, l in enumerate(lines) if l.startswith("Time = "))
    out = []
    for line in lines[first + 1:]:
        m = REPORT.match(line)
        if not m:
            break
        out.append(tuple(float(v) for v in m.groups()))
    return out


def openfoam_forces(text):
    """Per patch, the pressure part of the forces object's sum at the one time post-processed."""
    forces = {}
    parts = re.split(r"^forces (\S+) write:$", text, flags=re.M)
    for name, body in zip(parts[1::2], parts[2::2]):
        for line in body.split("\n"):
            m = PRESSURE.match(line)
            if m:
                forces[name] = tuple(float(v) for v in m.groups())
                break
    return forces


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    fsi_host, adapter, plugin = (os.path.abspath(a) for a in sys.argv[1:])
    if not shutil.which("moveMesh") or not shutil.which("rhoPimpleFoam") or not os.path.isfile(adapter):
        print("no OpenFOAM programs or no adapter: skipped")
        return 77
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ, WM_PROJECT_DIR="/usr/share/openfoam", FSI_FOAM_ADAPTER=adapter, FSI_PLUGIN=plugin)
    env["LD_LIBRARY_PATH"] = os.path.dirname(adapter) + ":" + env.get("LD_LIBRARY_PATH", "")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, *field in FIELDS:
            case = os.path.join(work, name)
            run([fsi_host, "openfoam", case, "--gas", "light", "--linear-field", *map(repr, field)])
            run([os.path.join(here, "..", "run-case"), case, "--steps", "1"], env=env)
            reported = plugin_lines(os.path.join(case, "log", "moveMesh"))
            text = run(["rhoPimpleFoam", "-postProcess", "-time", "0", "-dict", "system/wallIntegrals"],
                       cwd=case, env=env)
            forces = openfoam_forces(text)
            if len(reported) != len(PATCHES) or sorted(forces) != sorted(PATCHES):
                failures.append(f"{name}: {len(reported)} report lines, forces on {sorted(forces)}")
                continue
            for patch, mine in zip(PATCHES, reported):
                theirs = forces[patch]
                worst = max(abs(a - b) for a, b in zip(mine, theirs))
                print(f"{name} {patch}: plug-in {mine}, OpenFOAM {theirs}, difference {worst:.2e}")
                if worst > PRINTED:
                    failures.append(f"{name} {patch}: plug-in {mine} against OpenFOAM {theirs}")
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

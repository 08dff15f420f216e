#!/usr/bin/env python3
"""The plug-in's integral of a linear pressure against OpenFOAM's own, boundary by boundary.

A generated case holds p = reference + gradient . x on its walls' faces; the adapter hands the plug-in the
same field at the points' registration positions. At the first step the plug-in's report line of every
boundary must equal the pressure force OpenFOAM's forces function object sums over that patch at time 0
(p Sf over the faces, on the same geometry): for planar faces both are the exact integral, so they agree
to the six decimals the plug-in prints.

The adapter's own lines are checked too, from two steps of rhoPimpleFoam on one and on two processors:
one line per patch per step, labelled by patch in registration order, and no raw report line; the
plug-in's integral summed over the two processors' shares equals the one processor's; and at the first
step, where the walls are still at their time-0 positions, OpenFOAM's pressure force on each patch equals
the plug-in's integral.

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
PRESSURE = re.compile(r"^\s*Pressure : \((\S+) (\S+) (\S+)\)$")
V = r"\((\S+) (\S+) (\S+)\)"
LOADS = re.compile(rf"^fsiVaneMotion: (\S+) force {V} N \(pressure part {V} N\) on the moved walls "
                   rf"\(OpenFOAM\); plug-in's integral {V} N on its registration geometry, the time-0 frame$")
# Any solver: moveMesh has no fields, and its lines give the plug-in's integral alone.
INTEGRAL = re.compile(rf"^fsiVaneMotion: (\S+) force .*; plug-in's integral {V} N on its registration "
                      "geometry, the time-0 frame$")
# Each processor's share is printed to six decimals, and so is the whole on one processor: two shares and
# the whole are each within half a unit of the last decimal of their sums.
SHARES = 3 * 0.5e-6 + 1e-9


def run(args, cwd=None, env=None):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done.stdout


def plugin_lines(log):
    """The plug-in's integrals of the first step as the adapter prints them, in registration order."""
    lines = open(log).read().split("\n")
    first = next(i for i, l in enumerate(lines) if l.startswith("Time = "))
    out = []
    for line in lines[first + 1:]:
        m = INTEGRAL.match(line)
        if m:
            out.append(tuple(float(v) for v in m.groups()[1:]))
        elif out:
            break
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


def adapter_lines(log):
    """Per step, the adapter's load lines: (patch, OpenFOAM's force, its pressure part, plug-in's sum)."""
    steps = []
    for line in open(log).read().split("\n"):
        if line.startswith("Time = "):
            steps.append([])
        m = LOADS.match(line)
        if m and steps:
            v = [float(x) for x in m.groups()[1:]]
            steps[-1].append((m.group(1), tuple(v[0:3]), tuple(v[3:6]), tuple(v[6:9])))
    return steps


def norm(v):
    return sum(x * x for x in v) ** 0.5


def run_solver(case, procs, env):
    """Two steps of rhoPimpleFoam, serial or on procs processors; the path of its log."""
    log = os.path.join(case, f"log.rhoPimpleFoam.{procs}")
    if procs == 1:
        out = run(["rhoPimpleFoam"], cwd=case, env=env)
    else:
        with open(os.path.join(case, "system", "decomposeParDict"), "w") as f:
            f.write("FoamFile { version 2.0; format ascii; class dictionary; object decomposeParDict; }\n"
                    f"numberOfSubdomains {procs};\nmethod simple;\n"
                    f"coeffs {{ n ({procs} 1 1); delta 0.001; }}\n")
        run(["decomposePar", "-force"], cwd=case, env=env)
        out = run(["mpirun", "--allow-run-as-root", "--oversubscribe", "-np", str(procs), "rhoPimpleFoam",
                   "-parallel"], cwd=case, env=env)
    with open(log, "w") as f:
        f.write(out)
    return log


def check_adapter_lines(name, case, env, failures):
    runs = {}
    for procs in (1, 2):
        log = run_solver(case, procs, env)
        if "Area integral of" in open(log).read():
            failures.append(f"{name} on {procs}: a raw report line reached the console")
        steps = adapter_lines(log)
        labels = [[line[0] for line in step] for step in steps]
        if len(steps) != 2 or any(l != PATCHES for l in labels):
            failures.append(f"{name} on {procs}: lines per step {labels}, not one per patch in order")
            return
        runs[procs] = steps
        for patch, _, pressure, plugin in steps[0]:
            worst = max(abs(a - b) for a, b in zip(pressure, plugin))
            print(f"{name} on {procs}, time 0, {patch}: OpenFOAM pressure {pressure}, plug-in {plugin}, "
                  f"difference {worst:.2e}")
            # Each processor's share of the integral is rounded as it is printed.
            if worst > procs * 0.5e-6 + 1e-9:
                failures.append(f"{name} on {procs} {patch}: OpenFOAM {pressure} against plug-in {plugin}")
    worst_relative = 0.0
    for step, (one, two) in enumerate(zip(runs[1], runs[2])):
        for (patch, _, _, a), (_, _, _, b) in zip(one, two):
            difference = max(abs(x - y) for x, y in zip(a, b))
            if norm(a) > 0:
                worst_relative = max(worst_relative, difference / norm(a))
            if difference > max(1e-9 * norm(a), SHARES):
                failures.append(f"{name} step {step + 1} {patch}: plug-in on 2 processors {b}, on 1 {a}")
    print(f"{name}: plug-in integrals on 2 processors against 1, worst relative difference "
          f"{worst_relative:.2e}")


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
            # Two steps from time 0, the first with the walls where the mesh was built.
            control = os.path.join(case, "system", "controlDict")
            text = open(control).read()
            delta = re.search(r"^\s*deltaT\s+([^;]+);", text, flags=re.M).group(1)
            text = re.sub(r"^(\s*endTime\s+)[^;]+;", lambda m: f"{m.group(1)}{2 * float(delta)!r};", text,
                          flags=re.M)
            open(control, "w").write(text)
            check_adapter_lines(name, case, env, failures)
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""openfoam/chamber-law on records written the way the solver's function objects write them, for chambers
whose pressure follows p (V/m)^n = const exactly: the script must recover n, the gas lost and the law's
deviation, take the volume as mass over mean density, let a restart's rows replace the earlier ones for the
same times, and pick the chamber that starts with the most volume.

    chamber_law_unit_test.py CHAMBER_LAW
"""
import math
import os
import subprocess
import sys
import tempfile

OMEGA = 100.0 * math.pi
STEPS = 360
DT = 2.0 * math.pi / OMEGA / STEPS

# (name, exponent, gas lost over the run, rows rewritten by a restart from this step on, or None)
CASES = [
    ("adiabatic sealed", 1.4, 0.0, None),
    ("leaking", 1.4, 0.03, None),
    ("isothermal", 1.0, 0.0, None),
    ("restarted", 1.4, 0.01, 200),
]


def chamber(k, t, n, lost):
    """Volume, mass and pressure of chamber k at time t: a sixth of a turn apart, chamber 2 starting at its
    largest volume."""
    theta = OMEGA * t + (k - 2) * math.pi / 3.0
    V = 0.01 * (1.0 + 0.35 * math.cos(theta))
    m = 1e-3 * (1.0 - lost * t / (STEPS * DT))
    return V, m, 1e5 * (V / m / 10.0) ** -n


def write_records(case, n, lost, restart):
    for k in range(6):
        for obj, header in ((f"chamber{k}", "volAverage(p)\tvolAverage(T)\tvolAverage(rho)"),
                            (f"chamberMass{k}", "volIntegrate(rho)")):
            # A restart writes its rows into a time folder of its own; the earlier run's rows past the
            # restart are spoiled here so that only a reader that lets the later rows win gets them right.
            parts = [(0, range(1, STEPS + 1))] if restart is None else \
                [(0, range(1, STEPS + 1)), (restart, range(restart + 1, STEPS + 1))]
            for start, steps in parts:
                folder = os.path.join(case, "postProcessing", obj, f"{start * DT:.17g}" if start else "0")
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, "volFieldValue.dat"), "w") as f:
                    f.write(f"# Region : cellZone chamber{k}\n# Volume : 0.0123\n# Time\t{header}\n")
                    for i in steps:
                        V, m, p = chamber(k, i * DT, n, lost)
                        spoil = 1.5 if restart is not None and start == 0 and i > restart else 1.0
                        values = [p * spoil, 300.0, m / V] if obj.startswith("chamber") and "Mass" not in obj \
                            else [m * spoil]
                        f.write(f"{i * DT:.17g}\t" + "\t".join(f"{v:.17g}" for v in values) + "\n")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, n, lost, restart in CASES:
            case = os.path.join(work, name.replace(" ", "_"))
            write_records(case, n, lost, restart)
            done = subprocess.run([sys.executable, sys.argv[1], case], capture_output=True, text=True)
            if done.returncode != 0:
                failures.append(f"{name}: exit {done.returncode}: {done.stderr}")
                continue
            line = done.stdout.strip().split("\n")[-1].split()
            got = dict(zip(line[3::2], line[4::2]))
            ref = int(line[2].rstrip(":"))
            m_ratio = (1.0 - lost) / (1.0 - lost / STEPS)  # the first record is a step in
            checks = [
                ("reference chamber", ref, 2, 0),
                ("fitted n", float(got["n"]), n, 1e-9),
                ("gas lost", float(got["lost"]), 1.0 - m_ratio, 1e-9),
            ]
            # A sealed chamber follows its own law exactly on the volume alone.
            if lost == 0.0:
                checks.append(("deviation from its own law", float(got["law" if n == 1.4 else "isothermal"]),
                               0.0, 1e-9))
            for what, value, want, tol in checks:
                if abs(value - want) > tol:
                    failures.append(f"{name}: {what} {value}, expected {want}")
            for out in ("chambers.csv", "chambers.svg"):
                path = os.path.join(case, "output", out)
                if not os.path.isfile(path):
                    failures.append(f"{name}: no {out}")
            rows = open(os.path.join(case, "output", "chambers.csv")).read().strip().split("\n")[1:]
            if len(rows) != 6 * STEPS:
                failures.append(f"{name}: {len(rows)} rows in chambers.csv, expected {6 * STEPS}")
            print(f"{name}: {done.stdout.strip().split(chr(10))[-1]}")
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

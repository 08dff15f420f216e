#!/usr/bin/env python3
"""openfoam/chamber-law on records written the way the solver's function objects write them, for chambers
whose pressure follows p (V/m)^n = const exactly: the script must recover n, the gas lost and the law's
deviation, take the volume as mass over mean density, let a restart's rows replace the earlier ones for the
same times, and pick the chamber that starts with the most volume. Its picture keeps every text inside its
own panel and clear of the others, and puts its axes on round ticks that hold the curves.

    chamber_law_unit_test.py CHAMBER_LAW
"""
import importlib.machinery
import importlib.util
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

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


def load(script):
    """The script as a module, for its tick functions."""
    loader = importlib.machinery.SourceFileLoader("chamber_law", script)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("chamber_law", loader))
    loader.exec_module(module)
    return module


def is_round(step):
    """1, 2 or 5 times a power of ten."""
    mantissa = step / 10.0 ** math.floor(math.log10(step))
    return any(abs(mantissa - m) < 1e-9 * m for m in (1, 2, 5, 10))


# Pressures in bar and volumes of a run, and ranges far from them.
RANGES = [(0.63, 1.83), (6.5, 13.5), (0.0146, 0.378), (0.0, 0.396), (97.86, 114.8), (-73520.0, -66710.0),
          (1.2e-9, 3.4e-9), (5.0, 5.0), (0.0, 0.0)]


def tick_failures(law):
    failures = []
    for lo, hi in RANGES:
        ticks, step = law.round_ticks(lo, hi)
        what = f"ticks of {lo} to {hi}: {ticks}"
        if not is_round(step) or not 2 <= len(ticks) <= 10:
            failures.append(f"{what}, step {step}")
        if any(abs(t / step - round(t / step)) > 1e-6 for t in ticks):
            failures.append(f"{what}: not whole steps of {step}")
        if ticks[0] > lo + 1e-12 * abs(lo) or ticks[-1] < hi - 1e-12 * abs(hi):
            failures.append(f"{what}: do not cover the range")
        if lo >= 0 and ticks[0] < 0:
            failures.append(f"{what}: start below 0")
    for value, step, want in ((0.30000000000000004, 0.1, "0.3"), (-0.0, 0.5, "0.0"), (-0.5, 0.5, "\u22120.5"),
                              (15.0, 5.0, "15"), (0.0125, 0.0025 * 2, "0.013")):
        if law.tick_label(value, step) != want:
            failures.append(f"label of {value} on steps of {step}: {law.tick_label(value, step)!r}, expected {want!r}")
    return failures


def number(text):
    try:
        return float(text.replace("\u2212", "-"))
    except ValueError:
        return None


def svg_failures(name, path):
    """Every text inside the picture, in one panel's column (the title and legend above the panels aside),
    clear of every other; each frame's tick labels whole round steps, and the curves inside the frames."""
    ns = {"s": "http://www.w3.org/2000/svg"}
    root = ET.parse(path).getroot()
    width, height, size = float(root.get("width")), float(root.get("height")), float(root.get("font-size"))
    frames = [tuple(float(r.get(a)) for a in ("x", "y", "width", "height")) for r in root.findall("s:rect", ns)
              if r.get("stroke")]
    columns = sorted({x for x, _, _, _ in frames})
    column = width / len(columns)
    texts = []
    for t in root.findall("s:text", ns):
        x, y, s = float(t.get("x")), float(t.get("y")), float(t.get("font-size", size))
        w = 0.55 * s * len(t.text)  # DejaVu Sans, the usual sans-serif, is about this wide
        left = {"middle": x - w / 2, "end": x - w}.get(t.get("text-anchor"), x)
        texts.append((t.text, left, left + w, y - 0.75 * s, y + 0.25 * s, x, y, t.get("text-anchor")))
    failures = []
    header = min(y for text, *_, y, _ in texts if text.startswith("chamber "))
    for i, (text, l, r, top, bottom, *_) in enumerate(texts):
        if l < 0 or r > width or top < 0 or bottom > height:
            failures.append(f"{name}: {text!r} outside the picture")
        if top >= header - 20 and math.floor(l / column) != math.floor((r - 1e-9) / column):
            failures.append(f"{name}: {text!r} runs into the next panel")
        for other, l2, r2, top2, bottom2, *_ in texts[i + 1:]:
            if l < r2 and l2 < r and top < bottom2 and top2 < bottom:
                failures.append(f"{name}: {text!r} over {other!r}")
    lines = [[tuple(map(float, p.split(","))) for p in line.get("points").split()]
             for line in root.findall("s:polyline", ns)]
    for x0, y0, w, h in frames:
        p = sorted((y, number(text)) for text, *_, x, y, a in texts if a == "end" and abs(x - (x0 - 5)) < 1 and
                   y0 - 10 <= y <= y0 + h + 10 and number(text) is not None)
        v = sorted((x, number(text)) for text, *_, x, y, a in texts if a == "middle" and abs(y - (y0 + h + 15)) < 1
                   and x0 - 1 <= x <= x0 + w + 1 and number(text) is not None)
        for axis, labels in (("pressure", [n for _, n in reversed(p)]), ("volume", [n for _, n in v])):
            steps = [b - a for a, b in zip(labels, labels[1:])]
            if len(labels) < 2 or not is_round(steps[0]) or any(abs(s - steps[0]) > 1e-6 * steps[0] for s in steps):
                failures.append(f"{name}: {axis} labels {labels} at ({x0}, {y0})")
    for line in lines:
        if not any(all(x0 - 0.1 <= x <= x0 + w + 0.1 and y0 - 0.1 <= y <= y0 + h + 0.1 for x, y in line)
                   for x0, y0, w, h in frames):
            failures.append(f"{name}: a curve from {line[0]} leaves its frame")
    return failures


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    failures = tick_failures(load(sys.argv[1]))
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
            failures += svg_failures(name, os.path.join(case, "output", "chambers.svg"))
            rows = open(os.path.join(case, "output", "chambers.csv")).read().strip().split("\n")[1:]
            if len(rows) != 6 * STEPS:
                failures.append(f"{name}: {len(rows)} rows in chambers.csv, expected {6 * STEPS}")
            print(f"{name}: {done.stdout.strip().split(chr(10))[-1]}")
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

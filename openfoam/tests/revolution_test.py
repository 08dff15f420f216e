"""A generated compressor case under OpenFOAM's moveMesh for one revolution, its mesh moved by the plug-in
through the adapter: checkMesh passes at every step, the points come back after the turn, a run on four
processors ends where the serial run ends, and the vane tips sit at the clearance inside the stator at every
step, sliding exactly as the plug-in slides them under fsi-host on the same profile.

    revolution_test.py FSI_HOST RUN_CASE ADAPTER PLUGIN
"""

import bisect
import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

STEPS = 360  # one revolution in 1-degree steps
CLEARANCE = 0.002
REFERENCE_RADIUS = 1.60258433
OMEGA = 100 * math.pi
PITCH = math.pi / 3


def points_of(path):
    """An OpenFOAM ASCII vectorField file: its vectors, after the header's dictionary."""
    with open(path) as f:
        text = f.read()
    body = text[text.index("}", text.index("FoamFile")) + 1:]
    number = r"([-+0-9.eE]+)"
    return [tuple(float(v) for v in m.groups()) for m in re.finditer(rf"\({number} {number} {number}\)", body)]


def profile_of(path):
    with open(path) as f:
        rows = [line.split(",") for line in f.read().splitlines()[1:] if line.count(",") >= 1]
    return [float(r[0]) for r in rows], [float(r[1]) for r in rows]


def radius(profile, theta):
    """The table as the plug-in reads it: linear between rows, periodic."""
    th, r = profile
    period = th[-1] - th[0]
    while theta < th[0]:
        theta += period
    while theta > th[-1]:
        theta -= period
    i = max(1, bisect.bisect_left(th, theta))
    return (theta - th[i]) / (th[i - 1] - th[i]) * (r[i - 1] - r[i]) + r[i]


def times(case):
    names = [n for n in os.listdir(case) if re.fullmatch(r"[0-9.e+-]+", n) and n != "0"]
    return sorted(names, key=float)


class Revolution(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host, cls.run_case, cls.adapter, cls.plugin = sys.argv[1:5]
        cls.scratch = tempfile.mkdtemp(prefix="fsi-foam-test-")
        cls.cases = {}
        env = dict(os.environ, FSI_FOAM_ADAPTER=cls.adapter, FSI_PLUGIN=cls.plugin)
        for procs in (1, 4):
            case = os.path.join(cls.scratch, f"p{procs}")
            subprocess.run([cls.host, "openfoam", case, "--steps", str(STEPS)], check=True, capture_output=True)
            # Every step written, so that checkMesh sees every step's mesh.
            control = os.path.join(case, "system", "controlDict")
            with open(control) as f:
                text = f.read()
            with open(control, "w") as f:
                f.write(re.sub(r"(?m)^writeInterval\s+[^;]*;", "writeInterval   1;", text, count=1))
            result = subprocess.run([cls.run_case, case, "--procs", str(procs)], capture_output=True, text=True,
                                    env=env)
            assert result.returncode == 0, result.stdout + result.stderr
            cls.cases[procs] = (case, result.stdout)
        # The plug-in's own kinematics on the same machine, through fsi-host.
        cls.host_case = os.path.join(cls.scratch, "host")
        subprocess.run([cls.host, "generate", cls.host_case, "--steps", str(STEPS), "--vertices", "2000"], check=True,
                       capture_output=True)
        subprocess.run([cls.host, "run", cls.host_case], check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_checkmesh_passes_at_every_step(self):
        for procs, (case, out) in self.cases.items():
            self.assertIn(f"checkMesh at {STEPS} times, 0 failed", out, procs)

    def test_points_return_after_the_revolution(self):
        case = self.cases[1][0]
        start = points_of(os.path.join(case, "constant", "polyMesh", "points"))
        end = points_of(os.path.join(case, times(case)[-1], "polyMesh", "points"))
        self.assertEqual(len(start), len(end))
        worst = max(max(abs(a - b) for a, b in zip(p, q)) for p, q in zip(start, end))
        print(f"points after the revolution: {len(end)} points, furthest {worst:.3g} from the start", file=sys.stderr)
        self.assertLess(worst, 1e-9)

    def test_four_processors_move_the_points_as_one(self):
        serial, parallel = self.cases[1][0], self.cases[4][0]
        self.assertEqual(times(serial), times(parallel))
        worst = 0.0
        for t in times(serial)[::45] + times(serial)[-1:]:
            p = points_of(os.path.join(serial, t, "polyMesh", "points"))
            q = points_of(os.path.join(parallel, t, "polyMesh", "points"))
            self.assertEqual(len(p), len(q))
            here = max(max(abs(a - b) for a, b in zip(u, v)) for u, v in zip(p, q))
            self.assertLess(here, 1e-9, t)
            worst = max(worst, here)
        print(f"four processors against one: furthest point apart {worst:.3g}", file=sys.stderr)

    def test_tips_at_the_clearance_and_sliding_as_under_fsi_host(self):
        case = self.cases[1][0]
        profile = profile_of(os.path.join(case, "case_profile.csv"))
        # The vanes' apexes: vane points on their axes at the reference radius.
        apexes = {}
        with open(os.path.join(case, "constant", "fsiPointMotion")) as f:
            rows = f.read().splitlines()[2:]
        for i, row in enumerate(rows):
            fields = row.split()
            if fields[0] != "vane":
                continue
            k, x, y = int(fields[1]), float(fields[3]), float(fields[4])
            axis = k * PITCH
            if abs(math.hypot(x, y) - REFERENCE_RADIUS) < 1e-12 and abs(-x * math.sin(axis) + y * math.cos(axis)) < 1e-12:
                apexes.setdefault(k, []).append(i)
        self.assertEqual(sorted(apexes), list(range(6)))
        worst = 0.0
        for t in times(case):
            points = points_of(os.path.join(case, t, "polyMesh", "points"))
            for k, indices in apexes.items():
                for i in indices:
                    x, y, _ = points[i]
                    gap = radius(profile, math.atan2(y, x)) - math.hypot(x, y)
                    self.assertAlmostEqual(gap, CLEARANCE, delta=1e-9, msg=f"vane {k} at time {t}")
                    worst = max(worst, abs(gap - CLEARANCE))
        # The adapter's pushes per step against fsi-host's offsets on the same profile, step by step.
        with open(os.path.join(case, "log", "moveMesh")) as f:
            pushes = [[float(v) for v in m.group(1).split()]
                      for m in re.finditer(r"fsiVaneMotion: time \S+ s, pushes \(([^)]*)\) m", f.read())]
        with open(os.path.join(self.host_case, "output", "vanes.csv"), newline="") as f:
            # The columns by name, their units ("vane0_offset [m]") left off.
            rows = [{name.split(" [")[0]: value for name, value in row.items()} for row in csv.DictReader(f)]
            offsets = [[float(row[f"vane{k}_offset"]) for k in range(6)] for row in rows][1:]
        self.assertEqual(len(pushes), STEPS)
        apart = 0.0
        for step, (foam, host) in enumerate(zip(pushes, offsets), start=1):
            for k in range(6):
                self.assertAlmostEqual(foam[k], host[k], delta=1e-9, msg=f"vane {k} at step {step}")
                apart = max(apart, abs(foam[k] - host[k]))
        print(f"tip apexes: gap to the stator off the clearance by at most {worst:.3g} over {len(times(case))} "
              f"steps; pushes against fsi-host's offsets apart by at most {apart:.3g}", file=sys.stderr)


if __name__ == "__main__":
    if not (shutil.which("moveMesh") and shutil.which("checkMesh")):
        print("no OpenFOAM programs: skipped")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

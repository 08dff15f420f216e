"""A machine in its own units through the similarity map: a pump 50 mm across in millimetres at 1500 rpm,
against the closed forms of its eccentric circular stator; its clockwise twin, the mirror image; a case
without the map's settings, as it always ran.

The pump: a stator circle of R = 25 mm centred e = 2 mm off the axis, z = 6 vanes t = 2 mm thick (tips of
2 mm radius, whose corners sink 0.27 mm into their slots at the seal), L = 30 mm long, the rotor 0.2 mm inside the smallest radius R - e = 23 mm. Without --clearance
the plug-in's rotor, 1.64, is the pump's 22.8 mm: the scale is s = 22.8 / 1.64 mm per plug-in length, and
the plug-in's clearance 0.002 is delta = 0.002 s = 27.8 micrometres of the pump.

With S = sqrt(R^2 - e^2 sin^2(pi/z)), the chambers (between the stator and the rotor, less the vanes'
exposed parts) displace per revolution

    V_D = 2 z L (e sin(pi/z) S + R^2 asin(e sin(pi/z) / R)) - 2 z t L e cos(pi/z) = V_0 - 2 z t L e cos(pi/z)

(see machine_test.py). The clearance does not enter it: the analysis's chambers reach the stator, the tip
gaps counted in, so that V_D is the same for any clearance. The delivery flow is V_D rpm / 60. The
pressure's torque on the rotor and vanes is another matter: a vane of no thickness between a discharging
chamber and one at suction carries the pressure rise dp from the rotor out to its apex, delta inside the
stator, and so works against the displacement its apex sweeps, V_0 less the gaps' share: over the discharge
spans the apex radius r - delta takes L delta (integral of r) more from the leading half-turn than the
trailing one gives back, 4 z L delta e sin(pi/z) = 2 z L delta e for six vanes. The thick vanes' tips work
on the vanes as they slide in, which returns their share 2 z t L e cos(pi/z) (machine_test.py), so the
shaft supplies

    P = dp (V_0 - 2 z L delta e) rpm / 60.
"""

import filecmp
import json
import math
import os
import re
import unittest

import hosttest
from hosttest import Scratch, read_csv, read_solids, run, set_setting

Z = 6
R, E, T, TIP, L, SEAL = 25.0, 2.0, 2.0, 2.0, 30.0, 0.2  # mm
RPM = 1500
MM = 1e-3
SCALE = (R - E - SEAL) / 1.64  # mm per plug-in length unit
DELTA = 0.002 * SCALE  # mm
SUCTION, DISCHARGE = 1e5, 3e5


def pump(tip=TIP):
    return ("--unit", "mm", "--rpm", RPM, "--stator-radius", R, "--eccentricity", E, "--thickness", T,
            "--tip-radius", tip, "--length", L, "--seal-gap", SEAL, "--suction", SUCTION, "--discharge", DISCHARGE)


PUMP = pump()
# The chamber field's loads are integrated over each facet, so the pump's shaft power meets the closed form
# at the demo's resolution to the table's interpolation (a few 1e-5): the same 0.05 % as the energy balance
# of machine_test.py.
POWER_TOLERANCE = 5e-4


def pump_closed_forms():
    s = math.sin(math.pi / Z)
    root = math.sqrt(R**2 - (E * s) ** 2)
    zero = 2 * Z * L * (E * s * root + R**2 * math.asin(E * s / R))  # mm3
    thick = zero - 2 * Z * T * L * E * math.cos(math.pi / Z)
    swept = zero - 2 * Z * L * DELTA * E
    return zero * MM**3, thick * MM**3, swept * MM**3


def generate(case, *options, vertices=None, steps, tables=True):
    sized = ("--vertices", vertices) if vertices else ()
    result = run("generate", case, *options, *sized, "--steps", steps)
    assert result.returncode == 0, result.stdout + result.stderr
    set_setting(case, "frames", "none")
    set_setting(case, "pictures", False)
    set_setting(case, "tables", tables)


def run_case(case):
    result = run("run", case)
    assert result.returncode == 0, result.stdout + result.stderr
    with open(os.path.join(case, "output", "summary.json")) as f:
        return result, json.load(f)


class Pump(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.case = os.path.join(cls.scratch.path, "p50")
        generate(cls.case, *PUMP, steps=360, tables=False)
        cls.result, cls.summary = run_case(cls.case)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_the_map(self):
        s = self.summary
        self.assertEqual((s["unit"], s["rpm"], s["direction"]), ("mm", RPM, "counter-clockwise"))
        self.assertAlmostEqual(s["length_scale_m"], SCALE * MM, delta=1e-15)
        self.assertAlmostEqual(s["clearance_m"], DELTA * MM, delta=1e-15)
        with open(os.path.join(self.case, "settings.json")) as f:
            settings = json.load(f)
        # One revolution in 360 steps at 1500 rpm, in seconds.
        self.assertAlmostEqual(settings["time_step"], 60 / RPM / 360, delta=1e-18)
        self.assertAlmostEqual(settings["scale"], SCALE, delta=1e-12)
        self.assertIn("Machine: unit mm, 1500 rpm, counter-clockwise, scale 13.9024 mm per plug-in length unit "
                      "(clearance 0.0278049 mm)", self.result.stdout)

    def test_displacement_and_flow(self):
        zero, thick, swept = pump_closed_forms()
        # The table holds the circle at half-degree rows: within 5e-5 (machine_test.py).
        self.assertAlmostEqual(self.summary["displacement_m3"], thick, delta=5e-5 * thick)
        flow = thick * RPM / 60
        self.assertAlmostEqual(self.summary["mean_flow_m3_s"], flow, delta=5e-5 * flow)
        self.assertGreater(self.summary["flow_ripple"], 0.1)
        self.assertLess(self.summary["flow_ripple"], 0.2)
        # The console in cm3 per revolution and L/min.
        shown = re.search(r"Displacement per revolution: (\S+) cm3", self.result.stdout)
        self.assertAlmostEqual(float(shown.group(1)), thick * 1e6, delta=5e-5 * thick * 1e6)
        shown = re.search(r"mean (\S+) L/min", self.result.stdout)
        self.assertAlmostEqual(float(shown.group(1)), flow * 6e4, delta=5e-5 * flow * 6e4)

    def test_shaft_power_and_torque(self):
        zero, thick, swept = pump_closed_forms()
        power = (DISCHARGE - SUCTION) * swept * RPM / 60
        self.assertAlmostEqual(self.summary["shaft_power_W"], power, delta=POWER_TOLERANCE * power)
        # The field resists the turn about +z: the shaft supplies the opposite at +1500 rpm.
        omega = RPM * 2 * math.pi / 60
        self.assertLess(self.summary["mean_torque_Nm"], 0.0)
        self.assertAlmostEqual(self.summary["shaft_power_W"], -self.summary["mean_torque_Nm"] * omega, delta=1e-9)
        self.assertRegex(self.result.stdout, r"Shaft power: [0-9.]+ W")

    def test_smallest_gap(self):
        # No vertex comes closer than the tip's flanks where the stator slopes, nor further than the apex.
        self.assertGreater(self.summary["smallest_gap_m"], 0.0)
        self.assertLessEqual(self.summary["smallest_gap_m"], DELTA * MM * (1 + 1e-9))


class MirrorImage(unittest.TestCase):
    """The same pump turning clockwise: its case is the mirror image (y -> -y) and so are its answers."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.cases, cls.summaries = {}, {}
        for direction in ("counter-clockwise", "clockwise"):
            case = os.path.join(cls.scratch.path, direction)
            generate(case, *PUMP, "--direction", direction, vertices=12000, steps=72)
            cls.cases[direction] = case
            cls.summaries[direction] = run_case(case)[1]

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_the_case_is_mirrored(self):
        ccw, cw = (read_solids(self.cases[d]) for d in ("counter-clockwise", "clockwise"))
        self.assertEqual([(name, facets) for name, _, facets in cw], [(name, facets) for name, _, facets in ccw])
        # Each laid out from its own table in the plug-in's frame, the clockwise one's rows the other's mirrored:
        # the same to rounding.
        key = lambda p: tuple(round(x, 9) + 0.0 for x in p)  # noqa: E731
        for (name, a, _), (_, b, _) in zip(ccw, cw):
            self.assertEqual({key((x, -y, z)) for x, y, z in a}, {key(p) for p in b}, name)

    def test_answers_are_the_mirror_image(self):
        ccw, cw = self.summaries["counter-clockwise"], self.summaries["clockwise"]
        self.assertEqual(cw["direction"], "clockwise")
        for key in ("displacement_m3", "mean_flow_m3_s", "flow_ripple", "shaft_power_W", "smallest_gap_m"):
            self.assertAlmostEqual(cw[key], ccw[key], delta=1e-9 * abs(ccw[key]), msg=key)
        # The field's torque about +z changes sign; the shaft's power does not.
        self.assertAlmostEqual(cw["mean_torque_Nm"], -ccw["mean_torque_Nm"], delta=1e-9 * abs(ccw["mean_torque_Nm"]))
        self.assertGreater(cw["shaft_power_W"], 0.0)

    def test_tables_are_the_mirror_image(self):
        def table(direction, name):
            return read_csv(os.path.join(self.cases[direction], "output", name))
        for a, b in zip(table("counter-clockwise", "vanes.csv"), table("clockwise", "vanes.csv")):
            self.assertAlmostEqual(float(b["rotor_angle"]), -float(a["rotor_angle"]), places=9)
            for k in range(Z):
                self.assertAlmostEqual(float(b[f"vane{k}_offset"]), float(a[f"vane{k}_offset"]), delta=1e-12)
        loads = list(zip(table("counter-clockwise", "loads.csv"), table("clockwise", "loads.csv")))
        scale = max(abs(float(a[f"force_{c}"])) for a, _ in loads for c in "xyz")
        for a, b in loads:
            self.assertAlmostEqual(float(b["force_x"]), float(a["force_x"]), delta=1e-8 * scale)
            self.assertAlmostEqual(float(b["force_y"]), -float(a["force_y"]), delta=1e-8 * scale)
            self.assertAlmostEqual(float(b["torque"]), -float(a["torque"]), delta=1e-8 * scale)


class WithoutTheMap(unittest.TestCase):
    def test_a_case_without_the_settings_runs_as_the_identity_map(self):
        """The four keys at their defaults are the plug-in's own units: a case without them gives the same
        bytes, and the plug-in reads the case's own profile."""
        with Scratch() as scratch:
            outputs = []
            for name in ("with", "without"):
                case = os.path.join(scratch, name)
                self.assertEqual(run("generate", case, "--steps", 36, "--vertices", 3000).returncode, 0)
                if name == "without":
                    with open(os.path.join(case, "settings.json")) as f:
                        settings = json.load(f)
                    for key in ("unit", "rpm", "direction", "scale"):
                        del settings[key]
                    with open(os.path.join(case, "settings.json"), "w") as f:
                        json.dump(settings, f)
                result = run("run", case)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertTrue(filecmp.cmp(os.path.join(case, "case_profile.csv"),
                                            os.path.join(case, "run", "case_profile.csv"), shallow=False))
                outputs.append(os.path.join(case, "output"))
            for name in ("vanes.csv", "chambers.csv", "revolution.csv", "loads.csv", "torque.csv", "plugin.log",
                         "summary.json", "frames/000036/vane3.0.vtp"):
                self.assertTrue(filecmp.cmp(*(os.path.join(o, name) for o in outputs), shallow=False), name)
            with open(os.path.join(outputs[1], "summary.json")) as f:
                summary = json.load(f)
            self.assertEqual((summary["unit"], summary["rpm"], summary["direction"], summary["length_scale_m"]),
                             ("m", 3000, "counter-clockwise", 1.0))

    def test_a_hand_drawn_case_answers_what_it_can(self):
        with Scratch() as scratch:
            case = os.path.join(scratch, "drawn")
            self.assertEqual(run("generate", case, "--steps", 4, "--vertices", 3000, "--field", "linear").returncode, 0)
            with open(os.path.join(case, "settings.json")) as f:
                settings = json.load(f)
            del settings["machine"]
            with open(os.path.join(case, "settings.json"), "w") as f:
                json.dump(settings, f)
            _, summary = run_case(case)
            for key in ("displacement_m3", "mean_flow_m3_s", "flow_ripple"):
                self.assertIsNone(summary[key], key)
            for key in ("mean_torque_Nm", "shaft_power_W", "smallest_gap_m"):
                self.assertIsInstance(summary[key], float, key)


class Messages(unittest.TestCase):
    def test_a_design_is_refused_in_its_own_unit(self):
        with Scratch() as scratch:
            result = run("generate", os.path.join(scratch, "p"), *pump(tip=0.5))
            self.assertEqual(result.returncode, 1)
            self.assertIn("the tip radius 0.5 mm is less than half the vane thickness 2 mm", result.stderr)

    def test_check_and_help_state_the_map(self):
        with Scratch() as scratch:
            case = os.path.join(scratch, "p")
            self.assertEqual(run("generate", case, *PUMP, "--vertices", 3000).returncode, 0)
            result = run("check", case)
            self.assertEqual(result.returncode, 0, result.stdout)
            self.assertIn("  machine: unit mm, 1500 rpm, counter-clockwise, scale 13.9024 mm per plug-in length unit "
                          "(clearance 0.0278049 mm)\n", result.stdout)
            self.assertIn("in plug-in length units, 1 = 13.90244 mm", result.stdout)
        text = " ".join(run("--help").stdout.split())
        self.assertIn('settings "unit" (m, cm, mm or in), "rpm", "direction"', text)
        self.assertIn("its clearance is 0.002*s in its unit", text)

    def test_openfoam_case_is_the_pump_in_si(self):
        # The OpenFOAM case is the pump itself, in metres: its mesh reaches the stator's largest radius R + e
        # and its length L, its answers' displacement is the closed form's, and its clockwise twin has the
        # ports' windows mirrored.
        _, thick, _ = pump_closed_forms()
        windows = {}
        with Scratch() as scratch:
            for direction in ("counter-clockwise", "clockwise"):
                case = os.path.join(scratch, direction)
                result = run("openfoam", case, *pump(), "--direction", direction)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                with open(os.path.join(case, "constant", "polyMesh", "points")) as f:
                    text = f.read()
                points = [tuple(map(float, p.split())) for p in re.findall(r"^\(([^()]*)\)$", text, re.M)]
                self.assertAlmostEqual(max(math.hypot(x, y) for x, y, _ in points), (R + E) * MM, delta=1e-12)
                self.assertAlmostEqual(max(z for _, _, z in points), L * MM, delta=1e-15)
                with open(os.path.join(case, "settings.json")) as f:
                    settings = json.load(f)
                self.assertEqual((settings["unit"], settings["rpm"]), ("m", RPM))
                self.assertAlmostEqual(settings["scale"], SCALE * MM, delta=1e-15)
                with open(os.path.join(case, "fsi-compressor.json")) as f:
                    answers = json.load(f)
                self.assertAlmostEqual(answers["displacement_m3"], thick, delta=5e-5 * thick)
                self.assertAlmostEqual(answers["revolution_s"], 60 / RPM, delta=1e-15)
                windows[direction] = (answers["suction_window_deg"], answers["discharge_window_deg"])
        (s, d), (ms, md) = windows["counter-clockwise"], windows["clockwise"]
        for arc, mirrored in ((s, ms), (d, md)):
            self.assertAlmostEqual(math.remainder(mirrored[0] + arc[1], 360), 0, delta=1e-9)
            self.assertAlmostEqual(math.remainder(mirrored[1] + arc[0], 360), 0, delta=1e-9)


if __name__ == "__main__":
    hosttest.main()

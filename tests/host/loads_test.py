"""loads.csv and torque.csv from runs of the demo case: a row per step and boundary, the plug-in's own integral
beside the host's force exactly as its report line gave it, and the rotor torque with its mean over the run."""

import csv
import fnmatch
import json
import math
import os
import re
import unittest

import hosttest
from hosttest import DemoCaseTest, plugin_log, report_lines, run

STEPS = 3
COLUMNS = ["step", "time", "rotor_angle", "boundary", "force_x", "force_y", "force_z", "torque", "plugin_x",
           "plugin_y", "plugin_z"]
# As the header has them: each column's unit after its name, in SI (the plug-in's own report as it printed it).
COLUMNS_WITH_UNITS = ["step", "time [s]", "rotor_angle [deg]", "boundary", "force_x [N]", "force_y [N]", "force_z [N]",
                      "torque [N m]", "plugin_x [plug-in]", "plugin_y [plug-in]", "plugin_z [plug-in]"]
SUCTION, DISCHARGE = 1.0e5, 3.5e5
LINEAR = {"name": "p", "kind": "linear", "reference": 2.0e5, "gradient": [3.0e4, -1.0e4, 5.0e3]}
# The plug-in prints its integral with six decimals.
PRINTED = 5e-7


def read_csv(case, name):
    return hosttest.read_csv(os.path.join(case, "output", name))


def settings_of(case):
    with open(os.path.join(case, "settings.json")) as f:
        return json.load(f)


def solids(case):
    return [name for name, _ in hosttest.read_mesh(case)]


def stator_corners(case):
    return next(corners for name, corners, _ in hosttest.read_solids(case) if name == "stator")


def turns_with_rotor(settings, name):
    return any(fnmatch.fnmatchcase(name, p) for p in settings["moving"] + settings.get("rotating", []))


def chamber_settings(case):
    """The case's settings with the two-level chamber field (and a machine section when it has none)."""
    settings = settings_of(case)
    settings["field"] = {"name": "p", "kind": "chambers", "suction": SUCTION, "discharge": DISCHARGE}
    # 7 degrees a step: the field repeats with every 60 degrees of rotor angle, which a step must not hide.
    settings["time_step"] = 7 / 180 / 100
    settings.setdefault("machine", {key: 1.0 for key in ["vane_thickness", "tip_radius", "axial_length",
                                                         "vane_root", "slot_bottom", "slot_half_width"]}
                        | {"rotor_radius": 1.2})
    with open(os.path.join(case, "settings.json"), "w") as f:
        json.dump(settings, f)
    return settings


class LoadTables(DemoCaseTest):
    def run_case(self, name, chambers=False, linear=False):
        case = self.copy_of_demo(name)
        if chambers:
            chamber_settings(case)
        if linear:
            hosttest.set_setting(case, "field", LINEAR)
        result = run("run", case, "--steps", STEPS)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return case, result

    def test_a_row_per_step_and_boundary_and_the_plugins_report_beside_it(self):
        for chambers in [False, True]:
            with self.subTest(field="chambers" if chambers else "linear"):
                case, result = self.run_case(f"rows {chambers}", chambers)
                with open(os.path.join(case, "output", "loads.csv")) as f:
                    self.assertEqual(f.readline().rstrip("\n").split(","), COLUMNS_WITH_UNITS)
                rows = read_csv(case, "loads.csv")
                names = solids(case)
                self.assertEqual([(int(r["step"]), r["boundary"]) for r in rows],
                                 [(s, n) for s in range(STEPS + 1) for n in names])
                # One process: every boundary has the line the plug-in logged, in the order of the calls.
                printed = [re.match(r"^Area integral of p = (.*), (.*), (.*)$", line).groups()
                           for line in report_lines(plugin_log(os.path.join(case, "output")))]
                self.assertEqual(printed, [(r["plugin_x"], r["plugin_y"], r["plugin_z"]) for r in rows])

    def test_the_plugins_integral_is_minus_the_force_on_a_boundary_that_stays(self):
        # The plug-in integrates over the facets as registered; those of a static boundary are where they
        # were, so its p n A is the host's, which presses the other way. Both take a facet's field as the
        # mean of its corners' under the linear field, where that is exact. The host integrates the chamber
        # field over each facet, where the plug-in takes the corners' mean: the two differ on the facets
        # at the six vanes' axes only (the stator lies outside the rotor), at most by the level difference
        # over each, and those facets lie within a column of the stator's facets either side of an axis.
        for chambers in [False, True]:
            with self.subTest(field="chambers" if chambers else "linear"):
                case, _ = self.run_case(f"static {chambers}", chambers, linear=not chambers)
                settings = settings_of(case)
                static = [r for r in read_csv(case, "loads.csv") if not turns_with_rotor(settings, r["boundary"])]
                self.assertTrue(static)
                cut = 0.0
                if chambers:
                    ring = sorted((math.atan2(y, x), x, y) for x, y, z in stator_corners(case) if z == 0.0)
                    column = max(math.hypot(a[1] - b[1], a[2] - b[2]) for a, b in zip(ring, ring[1:] + ring[:1]))
                    cut = (DISCHARGE - SUCTION) * 6 * 2 * column * settings["machine"]["axial_length"]
                for r in static:
                    for axis in "xyz":
                        force = float(r[f"force_{axis}"])
                        self.assertAlmostEqual(float(r[f"plugin_{axis}"]), -force,
                                               delta=PRINTED + 1e-9 * abs(force) + cut,
                                               msg=f"{r['boundary']} at step {r['step']}, {axis}")
                if chambers:
                    # The chambers turn with the rotor over the boundary that stays.
                    name = static[0]["boundary"]
                    forces = {tuple(r[f"force_{a}"] for a in "xyz") for r in static if r["boundary"] == name}
                    self.assertEqual(len(forces), STEPS + 1, name)

    def test_the_rotor_torque_sums_the_turning_boundaries_and_its_mean_is_printed(self):
        case, result = self.run_case("torque", chambers=True)
        settings = settings_of(case)
        loads = read_csv(case, "loads.csv")
        torque = read_csv(case, "torque.csv")
        self.assertEqual([int(r["step"]) for r in torque], list(range(STEPS + 1)))
        for row in torque:
            turning = [float(r["torque"]) for r in loads
                       if r["step"] == row["step"] and turns_with_rotor(settings, r["boundary"])]
            self.assertAlmostEqual(float(row["rotor_torque"]), math.fsum(turning),
                                   delta=1e-9 * max(1.0, math.fsum(map(abs, turning))))
        # The trapezoidal time average over the run.
        times = [float(r["time"]) for r in torque]
        values = [float(r["rotor_torque"]) for r in torque]
        mean = math.fsum((values[i] + values[i + 1]) / 2 * (times[i + 1] - times[i])
                         for i in range(STEPS)) / (times[-1] - times[0])
        printed = re.search(r"^Mean rotor torque over the run: (\S+) \(about \+z", result.stdout, re.M)
        self.assertIsNotNone(printed, result.stdout)
        self.assertAlmostEqual(float(printed.group(1)), mean, delta=1e-8 * max(1.0, abs(mean)))

    def test_a_boundary_name_that_needs_quotes_is_quoted(self):
        case = self.copy_of_demo("quoted name")
        name = solids(case)[-1]
        hosttest.write_ascii_mesh(case)
        with open(os.path.join(case, "mesh.stl")) as f:
            text = f.read()
        text = text.replace(f"solid {name}\n", f'solid {name}, the "outer"\n').replace(
            f"endsolid {name}\n", f'endsolid {name}, the "outer"\n')
        with open(os.path.join(case, "mesh.stl"), "w") as f:
            f.write(text)
        result = run("run", case, "--steps", 0)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(case, "output", "loads.csv")) as f:
            self.assertIn(f',"{name}, the ""outer""",', f.read())
        self.assertEqual(read_csv(case, "loads.csv")[-1]["boundary"], f'{name}, the "outer"')


if __name__ == "__main__":
    hosttest.main()

"""fsi-host check on broken cases: each problem named with its count and examples, and a non-zero exit;
run refuses the same cases before the plug-in moves anything."""

import json
import math
import os
import unittest

import hosttest
from hosttest import report_lines, run


def profile_rows(case):
    with open(os.path.join(case, "case_profile.csv")) as f:
        lines = f.read().splitlines()
    return lines[0], lines[1:]


def write_profile(case, header, rows):
    with open(os.path.join(case, "case_profile.csv"), "w") as f:
        f.write("\n".join([header, *rows]) + "\n")


def set_radius(case, row, r):
    header, rows = profile_rows(case)
    rows[row] = f"{rows[row].split(',')[0]},{r}"
    write_profile(case, header, rows)


def reverse_profile(case):
    header, rows = profile_rows(case)
    write_profile(case, header, rows[::-1])


def cut_profile(case):
    header, rows = profile_rows(case)
    write_profile(case, header, rows[:-10])


def add_moving_solid(case, corners):
    """A moving boundary "vane_extra" (the settings move vane*) of one facet."""
    with open(os.path.join(case, "mesh.stl"), "a") as f:
        f.write("solid vane_extra\nfacet normal 0 0 0\n  outer loop\n")
        for x, y, z in corners:
            f.write(f"    vertex {x!r} {y!r} {z!r}\n")
        f.write("  endloop\nendfacet\nendsolid vane_extra\n")


def on_sector_edge(case):
    # 1e-7 rad past 30 degrees, the edge between vane 0 and vane 1: the plug-in gives it to vane 1, a vertex
    # as close on the other side to vane 0, while the rest of its vane is in vane 0's sector.
    edge = math.pi / 6 + 1e-7
    add_moving_solid(case, [(1.5 * math.cos(edge), 1.5 * math.sin(edge), 0.0), (1.5, 0.1, 0.0), (1.5, 0.1, 0.2)])


def in_no_sector(case):
    # Just off the 30-degree edge, where the plug-in's six sector tests all fail by rounding.
    add_moving_solid(case, [(0.8660254037844386, 0.49999999999999994, 0.0), (1.5, 0.1, 0.0), (1.5, 0.1, 0.2)])


def facet_across_two_vanes(case):
    # Corners at 10 and 50 degrees: vane 0 and vane 1.
    add_moving_solid(case, [(1.5 * math.cos(a), 1.5 * math.sin(a), z)
                            for a, z in [(math.radians(10), 0.0), (math.radians(50), 0.0), (math.radians(10), 0.2)]])


def facet_missing_a_vertex(case):
    path = os.path.join(case, "mesh.stl")
    with open(path) as f:
        lines = f.read().splitlines()
    first_vertex = next(i for i, line in enumerate(lines) if line.strip().startswith("vertex"))
    del lines[first_vertex]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def unknown_moving_boundary(case):
    path = os.path.join(case, "settings.json")
    with open(path) as f:
        settings = json.load(f)
    settings["moving"] = ["vane*", "rotor"]
    with open(path, "w") as f:
        json.dump(settings, f)


# (mutation, what the check must say, in order). The demo profile has 721 rows; row i is on line i + 2.
BROKEN = {
    "vertex on a sector edge": (on_sector_edge, [
        "error: moving-boundary vertices on a vane-sector edge (within 1e-06 rad of 30 + k*60 degrees; "
        "their vane follows from rounding): 1",
        'of "vane_extra" at (1.299038031, 0.7500001299, 0), polar angle 30.00000573 degrees']),
    "vertex in no sector": (in_no_sector, [
        "error: moving-boundary vertices in no vane sector (the plug-in stops when moving them): 1",
        'of "vane_extra" at (0.8660254038, 0.5, 0)']),
    "descending profile": (reverse_profile, [
        "error: case_profile.csv is not ascending (rows whose angle does not exceed the one before): 720",
        "line 3: theta 6.274458661, r 2.049991561 after theta 6.283185307 on line 2",
        "and 717 more",
        "error: case_profile.csv does not span one full turn: its last angle minus its first is -6.283185307 rad"]),
    "profile too close to the axis": (lambda case: set_radius(case, 360, 1.603), [
        "error: case_profile.csv comes closer to the axis than the vanes' reference radius plus their clearance, "
        "1.60458433 (the vanes would be pulled in): 1",
        "line 362: theta 3.141592654, r 1.603"]),
    "profile short of a full turn": (cut_profile, [
        "error: case_profile.csv does not span one full turn: its last angle minus its first is 6.195918845 rad, "
        "not 2 pi = 6.283185307"]),
    "facet across two vanes": (facet_across_two_vanes, [
        "error: moving-boundary facets whose corners belong to different vanes (they tear as the vanes slide): 1",
        'facet 0 of "vane_extra": vertices 2431 (vane 0) 2432 (vane 1) 2433 (vane 0)']),
    "facet missing a vertex": (facet_missing_a_vertex, [
        "error: facets naming missing vertices (a loop without three usable vertex lines): 1",
        'facet at line 2 of solid "vane0": 2 usable vertices']),
    "unknown moving boundary": (unknown_moving_boundary, [
        "error: moving boundaries named in settings.json that mesh.stl does not have: 1", '"rotor"']),
}

# (mutation, the check's warning, the plug-in's load integral over the boundary of the facet). Such a case
# still runs, and its report line shows what the warning says.
WARNED = {
    "facet without area": (
        lambda case: add_moving_solid(case, [(1.5, 0.1, 0.0), (1.6, 0.1, 0.0), (1.7, 0.1, 0.0)]),
        "warning: facets without area (they add nothing to the load integral): 1",
        "0.000000, 0.000000, 0.000000"),
    # Edges of 1e-90: the cross product is 1e-180, its square underflows to zero.
    "facet too small for its area": (
        lambda case: add_moving_solid(case, [(1e-90, 1e-91, 0.0), (2e-90, 1e-91, 0.0), (1e-90, 1e-91, 1e-90)]),
        "warning: facets without area (they add nothing to the load integral): 1",
        "0.000000, 0.000000, 0.000000"),
}


class Check(hosttest.DemoCaseTest):
    def broken_case(self, name, mutate):
        case = self.copy_of_demo(name)
        mutate(case)
        return case

    def test_the_demo_case_passes(self):
        result = run("check", self.demo)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("mesh.stl: 8 boundaries (6 moving, 270 moving vertices), 2430 vertices, 3840 facets",
                      result.stdout)
        self.assertIn("The case can run: no problems found.", result.stdout)

    def test_broken_cases_are_named_and_refused(self):
        for name, (mutate, messages) in BROKEN.items():
            with self.subTest(name):
                case = self.broken_case(name, mutate)
                result = run("check", case)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                at = 0
                for message in messages:
                    found = result.stdout.find(message, at)
                    self.assertGreaterEqual(found, 0, f"{message!r} not in\n{result.stdout}")
                    at = found
                self.assertIn("The case cannot run:", result.stdout)

                # run makes the same check first, and stops before the plug-in sees anything.
                result = run("run", case)
                self.assertEqual(result.returncode, 1)
                self.assertIn(messages[0], result.stdout)
                self.assertTrue(result.stdout.rstrip().endswith("Not run."))
                self.assertEqual(report_lines(result.stdout), [])
                self.assertFalse(os.path.exists(os.path.join(case, "output")))

    def test_warned_cases_run_with_the_integral_the_warning_names(self):
        for name, (mutate, warning, integral) in WARNED.items():
            with self.subTest(name):
                case = self.broken_case(name, mutate)
                result = run("check", case)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn(warning + '\n      facet 0 of "vane_extra"\n', result.stdout)
                self.assertIn("The case can run, with 1 warning(s).", result.stdout)

                # The facet's boundary comes last in mesh.stl, so its line ends the report of every step.
                result = run("run", case, "--steps", 1)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertRegex(report_lines(result.stdout)[-1], rf"^Area integral of p = {integral}$")

    def test_unreadable_cases_say_which_file(self):
        case = self.broken_case("no settings", lambda case: os.remove(os.path.join(case, "settings.json")))
        result = run("check", case)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"fsi-host: {case}/settings.json: cannot be read", result.stderr)
        result = run("check", os.path.join(self.scratch.path, "absent"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("no such case folder", result.stderr)


if __name__ == "__main__":
    hosttest.main()

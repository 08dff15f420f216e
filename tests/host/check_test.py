"""fsi-host check on broken cases: each problem named with its count and examples, and a non-zero exit;
run refuses the same cases before the plug-in moves anything."""

import json
import math
import os
import unittest

import hosttest
from hosttest import plugin_log, read_table, report_lines, run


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
    hosttest.write_ascii_mesh(case)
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
    hosttest.write_ascii_mesh(case)
    path = os.path.join(case, "mesh.stl")
    with open(path) as f:
        lines = f.read().splitlines()
    first_vertex = next(i for i, line in enumerate(lines) if line.strip().startswith("vertex"))
    del lines[first_vertex]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def transform_mesh(case, move, solids=("vane",)):
    """Every vertex of the solids whose names start with one of `solids` moved by move(x, y, z)."""
    hosttest.write_ascii_mesh(case)
    path = os.path.join(case, "mesh.stl")
    with open(path) as f:
        lines = f.read().splitlines()
    inside = False
    for i, line in enumerate(lines):
        words = line.split()
        if words[:1] == ["solid"]:
            inside = words[1].startswith(solids)
        elif inside and words[:1] == ["vertex"]:
            x, y, z = move(*map(float, words[1:]))
            lines[i] = f"    vertex {x!r} {y!r} {z!r}"
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def scale_vanes(factor):
    return lambda case: transform_mesh(case, lambda x, y, z: (x * factor, y * factor, z))


def turn_vanes(degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return lambda case: transform_mesh(case, lambda x, y, z: (c * x - s * y, s * x + c * y, z))


def scale_profile(case, factor):
    header, rows = profile_rows(case)
    write_profile(case, header, [f"{t},{float(r) * factor!r}" for t, r in (row.split(",") for row in rows)])


def in_millimetres(case):
    transform_mesh(case, lambda x, y, z: (1000 * x, 1000 * y, 1000 * z), solids=("",))
    scale_profile(case, 1000)


def profile_in_degrees(case):
    header, rows = profile_rows(case)
    write_profile(case, "theta [deg],r [m]",
                  [f"{math.degrees(float(t))!r},{r}" for t, r in (row.split(",") for row in rows)])


def set_setting(key, value):
    return lambda case: hosttest.set_setting(case, key, value)


def thick_vane(half_width):
    """A flat-tipped facet of the given half-width on vane 0's axis, its tip at the reference radius, run in
    72 steps of 5 degrees."""
    def mutate(case):
        r = 1.60258433
        add_moving_solid(case, [(r, half_width, 0.0), (r, -half_width, 0.0), (1.3, 0.0, 0.0)])
        set_setting("time_step", 0.02 / 72)(case)
        set_setting("steps", 72)(case)
    return mutate


DEMO_ROTOR_RADIUS = 1.64  # the sample stator's smallest radius 1.65 less the seal gap 0.01


def rotor_scaled(radius):
    """The demo's rotor drawn at `radius`: every vertex moved out or in from the axis by the same factor."""
    factor = radius / DEMO_ROTOR_RADIUS
    return lambda case: transform_mesh(case, lambda x, y, z: (x * factor, y * factor, z), solids=("rotor",))


def rotor_standing_still(case):
    """The demo's rotor as a static surface, as a case drawn by hand may have it."""
    set_setting("rotating", [])(case)


def unknown_moving_boundary(case):
    path = os.path.join(case, "settings.json")
    with open(path) as f:
        settings = json.load(f)
    settings["moving"] = ["vane*", "hub"]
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
        'facet 0 of "vane_extra": vertices 20078 (vane 0) 20079 (vane 1) 20080 (vane 0)']),
    "facet missing a vertex": (facet_missing_a_vertex, [
        "error: facets naming missing vertices (a loop without three usable vertex lines): 1",
        'facet at line 2 of solid "vane0": 2 usable vertices']),
    "unknown moving boundary": (unknown_moving_boundary, [
        "error: moving boundaries named in settings.json that mesh.ply does not have: 1", '"hub"']),
    # A pattern of 100 000 characters with a line end in it: quoted as its first 40 bytes, printable.
    "long unknown moving boundary": (set_setting("moving", ["vane*", "rotor\n" + "x" * 100000]), [
        "error: moving boundaries named in settings.json that mesh.ply does not have: 1",
        '"rotor\\x0a' + "x" * 34 + '..."\n']),
    # The demo's vanes reach out to the reference radius along their axes, at their tip's apex.
    "vane tips at the hub": (scale_vanes(1.5 / 1.60258433), [
        "error: vanes whose outermost vertices are not at the reference radius 1.60258433 along the vane's axis "
        "(k*60 degrees), within 2e-05 (the plug-in pushes that point to the stator less 0.002): 6",
        "vane 0: outermost at 1.5 along its axis, -0.10258433 from the reference radius (vertex 307 at (1.5, 0, 0))",
        "and 3 more"]),
    "rotor drawn 10 degrees off": (turn_vanes(10), [
        "error: vanes not centred on their axis (k*60 degrees): the middle of their vertices' polar angles lies "
        "off it: 6",
        # The vanes' roots, 0.04 wide at 1.1745 from the axis, span 0.9756 degrees either side of it.
        "vane 0: 10 degrees off its axis 0 (polar angles 9.024399303 to 10.9756007 degrees from it;",
        "vane 1: 10 degrees off its axis 60"]),
    "lengths in millimetres": (in_millimetres, [
        "error: mesh.stl is drawn in another unit: its vertices reach radius 2050, 1.28e+03 times the machine's "
        "reference radius 1.60258433 (the machine's lengths are in the mesh's unit): divide its lengths by 1000 "
        "(millimetres instead of metres?): 1",
        "error: vanes whose outermost vertices are not at the reference radius",
        "error: case_profile.csv is in another unit: its radii reach 2050, 1.28e+03 times the machine's reference "
        "radius 1.60258433: divide its lengths by 1000 (millimetres instead of metres?): 1"]),
    "profile alone in millimetres": (lambda case: scale_profile(case, 1000), [
        "error: case_profile.csv is in another unit: its radii reach 2050",
        "error: case_profile.csv lies far outside the static surfaces: radii beyond 1.5 times their largest "
        "radius, 2.05: 721"]),
    # Stream extraction reads a number beyond the range of doubles as the largest one.
    "profile radius that overflows": (lambda case: set_radius(case, 100, "1e400"), [
        "error: case_profile.csv has radii that are not finite or overflow (beyond 1602584.33, a number too large "
        "for a double reads as the largest one): 1",
        "line 102: theta 0.872664626, r 1.797693135e+308"]),
    "profile radius with a decimal slip": (lambda case: set_radius(case, 360, 16.5), [
        "error: case_profile.csv jumps: neighbouring rows whose radii differ by more than a factor 1.5: 2",
        "line 362: theta 3.141592654, r 16.5 after r 1.650006792",
        "line 363: theta 3.1503193, r 1.650006792 after r 16.5",
        "error: case_profile.csv lies far outside the static surfaces: radii beyond 1.5 times their largest "
        "radius, 2.05: 1",
        "line 362: theta 3.141592654, r 16.5"]),
    "profile in degrees": (profile_in_degrees, [
        "error: case_profile.csv's angles are in degrees: its last angle minus its first is 360, not 2 pi = "
        "6.283185307 (the plug-in reads radians): 1",
        "line 2: theta 0, r 2.05", "line 722: theta 360, r 2.05"]),
    "time step 1000 times too large": (set_setting("time_step", 0.02 / 360 * 1000), [
        "error: the rotor turns 1000 degrees per time step (time_step 0.05555555556 at 314.1592654 rad per time "
        "unit), more than half a turn: from one step to the next it seems to turn a shorter way backwards: 1"]),
    # The corners of a vane 0.1 thick cut into the sloped stator while its tip keeps the clearance.
    "thick vane cutting into the stator": (thick_vane(0.05), [
        "error: moving vertices that would leave the stator, predicted with the plug-in at 720 rotor angles over "
        "one turn (smallest gap of any vertex -0.004113291718): 2",
        "vertex 20078 at (1.60258433, 0.05, 0): 0.004113291718 outside at rotor angle 90 degrees",
        "vertex 20079 at (1.60258433, -0.05, 0): 0.004113291718 outside at rotor angle 270 degrees"]),
    # The demo's vanes slide out until their roots' corners reach 1.62, 0.02 inside its rotor of 1.64: they
    # pass a rotor of 1.2.
    "vane root leaving the rotor": (rotor_scaled(1.2), [
        "error: vanes whose roots would leave the rotor (radius 1.2, the largest of the static or rotating "
        "surfaces named rotor*), predicted with the plug-in at 720 rotor angles over one turn (furthest 0.42 "
        "beyond it): 6",
        "vane 0: root vertex 1 at (1.174460869, -0.02, 0) reaches radius 1.62, 0.42 beyond the rotor, at rotor "
        "angle 0 degrees",
        "vane 1: root vertex 783 at (0.6045509423, 1.007112948, 0) reaches radius 1.62",
        "and 3 more"]),
}

# (mutation, the check's warning, the plug-in's load integral over the boundary of the facet). Such a case
# still runs, and its report line shows what the warning says.
WARNED = {
    "facet without area": (
        lambda case: add_moving_solid(case, [(1.5, 0.0, 0.0), (1.55, 0.0, 0.0), (1.6, 0.0, 0.0)]),
        "warning: facets without area (they add nothing to the load integral): 1",
        "0.000000, 0.000000, 0.000000"),
    # Edges of 1e-90: the cross product is 1e-180, its square underflows to zero. On vane 0's axis, like the
    # facet above, so that the machine has nothing to say against it.
    "facet too small for its area": (
        lambda case: add_moving_solid(case, [(1e-90, 0.0, 0.0), (2e-90, 0.0, 0.0), (1e-90, 0.0, 1e-90)]),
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
        self.assertIn("mesh.ply: 8 boundaries (6 moving, 4692 moving vertices), 20077 vertices, 38320 facets",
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
                # No output at all, not even a partial one with the plug-in's log.
                self.assertEqual([n for n in os.listdir(case) if n.startswith("output")], [])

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
                self.assertRegex(report_lines(plugin_log(os.path.join(case, "output")))[-1],
                                 rf"^Area integral of p = {integral}$")

    def test_vane_roots_inside_a_rotor_surface_pass(self):
        # The demo's vanes in its rotor, here standing still: their roots, out to 1.62 at most, stay in it.
        case = self.broken_case("rotor holds the roots", rotor_standing_still)
        result = run("check", case)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("The case can run: no problems found.", result.stdout)

    def test_a_coarse_time_step_is_warned(self):
        case = self.broken_case("coarse time step", set_setting("time_step", 0.02 / 360 * 10))
        result = run("check", case)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("warning: the rotor turns 10 degrees per time step (time_step 0.0005555555556), more than 5: "
                      "the vanes are followed coarsely: 1\n", result.stdout)
        self.assertIn("The case can run, with 1 warning(s).", result.stdout)

    def test_a_thin_vanes_corners_come_closer_than_its_tip(self):
        # A vane 0.02 thick with a flat tip: its corners pass the sloped stator inside the clearance, and the
        # table and the summary show their gap, not the tip's 0.002. The demo's own vanes, twice as thick but
        # with a rounded tip, keep more.
        case = self.broken_case("thin vane", thick_vane(0.01))
        result = run("run", case)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("The case can run: no problems found.", result.stdout)
        self.assertIn("Clearance between vanes and stator (the smallest gap of a vane's vertices): min 0.0008846870, "
                      "max 0.0020000000", result.stdout)
        rows = read_table(case)
        self.assertAlmostEqual(min(float(row["vane0_clearance"]) for row in rows), 0.000884687, places=9)
        self.assertAlmostEqual(min(float(row["vane1_clearance"]) for row in rows), 0.001384947, places=9)

    def test_help_states_the_machine_a_case_is_drawn_for(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("The plug-in's machine is fixed: 6 vanes, vane k on the axis at k*60 degrees at time 0, its "
                      "unmoved tip at radius 1.60258433 from the z axis, a clearance of 0.002 to the stator (lengths "
                      "in the mesh's own unit); the rotor turns counter-clockwise about +z at 100*pi rad per time "
                      "unit (one revolution in 0.02).", " ".join(result.stdout.split()))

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

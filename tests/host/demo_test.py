"""fsi-host demo end to end: the plug-in driven over a few steps of the demo case, and what it leaves."""

import contextlib
import math
import os
import pty
import re
import resource
import subprocess
import unittest
import xml.etree.ElementTree as ET

import hosttest
from hosttest import HOST, Scratch, plugin_log, read_table, report_lines, run

STEPS = 6  # one revolution in 60-degree steps: at every step a vane sits at 0 and another at 180 degrees
BOUNDARIES = 8  # vane0 .. vane5, rotor, stator
# The demo is a pump in millimetres: a stator circle of 25 centred 2 from the axis along +x, its rotor 0.2
# inside the smallest radius, 23. The plug-in's rotor of 1.64 is its 22.8: lengths scale by s = 22.8 / 1.64,
# and the tables are in metres.
MM = 0.001
SCALE = 22.8 / 1.64
CLEARANCE = 0.002 * SCALE * MM
REFERENCE_RADIUS = 1.60258433 * SCALE * MM
CONTOUR_AT_0, CONTOUR_AT_180 = 27 * MM, 23 * MM


class DemoRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.case = os.path.join(cls.scratch.path, "demo")
        cls.result = run("demo", cls.case, "--steps", STEPS)
        cls.table = read_table(cls.case) if cls.result.returncode == 0 else []

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_exits_zero_and_logs_the_plugins_report_for_every_boundary_and_step(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        lines = report_lines(plugin_log(os.path.join(self.case, "output")))
        self.assertEqual(len(lines), BOUNDARIES * (STEPS + 1))
        number = r"-?\d+\.\d{6}"
        for line in lines:
            self.assertRegex(line, rf"^Area integral of p = {number}, {number}, {number}$")
        # The stator's facets do not change, and at steps of 60 degrees neither does its field: so neither does
        # its integral, but for the stator's columns that lie on a vane's axis (its column count is a multiple
        # of 6), whose chamber follows from the rounding of the rotor angle: one of two values, the same force
        # across the axis of symmetry.
        stator = lines[BOUNDARIES - 1 :: BOUNDARIES]
        self.assertLessEqual(len(set(stator)), 2)
        self.assertEqual(len({line.split(", ")[1] for line in stator}), 1)
        # Thousands of them in a long run: the console is spared them unless the settings ask.
        self.assertEqual(report_lines(self.result.stdout), [])
        self.assertIn(f"Plug-in log: {self.case}/output/plugin.log", self.result.stdout)

    def test_says_where_the_outputs_are_and_no_progress_line_off_a_terminal(self):
        out = self.result.stdout
        # Steps of 60 degrees are coarse for a solver, and the check says so; nothing else is wrong.
        self.assertIn("warning: the rotor turns 60 degrees per time step", out)
        self.assertIn("The case can run, with 1 warning(s).", out)
        self.assertRegex(out, rf"Run finished: {STEPS} steps on 1 process, \d+ vertex moves in .* vertices moved per second")
        self.assertIn("Machine: unit mm, 1500 rpm, counter-clockwise, scale 13.9024 mm per plug-in length unit "
                      "(clearance 0.0278049 mm)", out)
        # The tips keep the clearance at their apex, 0.002 of the plug-in's lengths; where the stator slopes, the
        # vanes' thickness brings the tip arc's flanks closer.
        clearance = re.search(r"Clearance between vanes and stator \(the smallest gap of a vane's vertices\): "
                              r"min (\S+), max (\S+) mm", out)
        self.assertTrue(clearance, out)
        self.assertAlmostEqual(float(clearance.group(2)), CLEARANCE / MM, places=9)
        self.assertLess(float(clearance.group(1)), float(clearance.group(2)))
        self.assertIn(f"ParaView collection: {self.case}/output/surfaces.pvd ({STEPS + 1} frames)", out)
        self.assertIn(f"Picture: {self.case}/output/vanes.svg", out)
        self.assertNotIn("\r", out)
        self.assertNotIn("\033", out)

    def test_writes_the_case_and_the_outputs(self):
        for name in ["case_profile.csv", "mesh.ply", "settings.json", "run/case_profile.csv", "run/ranks/rank-0",
                     "output/frames/static/stator.0.vtp", "output/summary.json"]:
            self.assertTrue(os.path.exists(os.path.join(self.case, name)), name)
        frames = sorted(os.listdir(os.path.join(self.case, "output", "frames")))
        self.assertEqual(frames, sorted([f"{s:06d}{e}" for s in range(STEPS + 1) for e in ("", ".vtm")] + ["static"]))
        self.assertEqual([int(row["step"]) for row in self.table], list(range(STEPS + 1)))
        svg = ET.parse(os.path.join(self.case, "output", "vanes.svg")).getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        # Six tip tracks and six offset curves.
        self.assertEqual(len(svg.findall("{http://www.w3.org/2000/svg}polyline")), 12)

    def test_case_profile_is_the_circle_and_vane_tips_sit_at_the_reference_radius(self):
        # In the case's millimetres: r = e cos theta + sqrt(R^2 - e^2 sin^2 theta), 720 half-degree rows.
        with open(os.path.join(self.case, "case_profile.csv")) as f:
            rows = [[float(x) for x in line.split(",")] for line in f.read().splitlines()[1:]]
        self.assertEqual(len(rows), 721)
        for theta, r in rows:
            self.assertAlmostEqual(r, 2 * math.cos(theta) + math.sqrt(25**2 - (2 * math.sin(theta)) ** 2), places=12)
        vane0 = dict(hosttest.read_mesh(self.case))["vane0"]
        xs = [x for facet in vane0 for x, _, _ in facet]
        self.assertAlmostEqual(max(xs), REFERENCE_RADIUS / MM, delta=1e-12)

    def test_every_tip_ends_the_clearance_inside_the_contour(self):
        self.assertEqual(len(self.table), STEPS + 1)
        for row in self.table:
            for k in range(6):
                tip, contour = float(row[f"vane{k}_tip_radius"]), float(row[f"vane{k}_contour_radius"])
                # No vertex of a vane comes closer to the stator than its apex does, except where the stator
                # slopes under the tip arc's flanks, and none reaches it.
                self.assertGreater(float(row[f"vane{k}_clearance"]), 0.0)
                self.assertLessEqual(float(row[f"vane{k}_clearance"]), CLEARANCE + 1e-15)
                self.assertAlmostEqual(contour - tip, CLEARANCE, places=9)
                self.assertAlmostEqual(float(row[f"vane{k}_offset"]), tip - REFERENCE_RADIUS, places=9)

    def test_vanes_at_0_and_180_degrees_reach_the_known_contour(self):
        for row in self.table:
            step = int(row["step"])
            self.assertAlmostEqual(float(row["rotor_angle"]), step * 60.0, places=9)  # degrees
            at0, at180 = (-step) % 6, (3 - step) % 6
            self.assertAlmostEqual(float(row[f"vane{at0}_tip_radius"]), CONTOUR_AT_0 - CLEARANCE, places=9)
            self.assertAlmostEqual(float(row[f"vane{at180}_tip_radius"]), CONTOUR_AT_180 - CLEARANCE, places=9)
            # There the stator is square to the vane and curves away from the tip arc's flanks: the apex is
            # the vane's closest point.
            for k in (at0, at180):
                self.assertAlmostEqual(float(row[f"vane{k}_clearance"]), CLEARANCE, places=9)


# The settings that choose the outputs, and the files a run then leaves (the log always).
CHOICES = [
    ({"frame_every": 0}, {"vanes.csv", "loads.csv", "vanes.svg", "chambers.svg"}, {"surfaces.pvd", "frames"}),
    ({"frames": "none"}, {"vanes.csv", "torque.csv"}, {"surfaces.pvd", "frames"}),
    ({"tables": False}, {"surfaces.pvd", "vanes.svg"},
     {"vanes.csv", "chambers.csv", "revolution.csv", "loads.csv", "torque.csv"}),
    ({"pictures": False, "frames": "all"}, {"surfaces.pvd", "vanes.csv"}, {"vanes.svg", "chambers.svg"}),
]


class OutputChoices(hosttest.DemoCaseTest):
    def test_a_run_writes_what_its_settings_ask_for(self):
        for values, present, absent in CHOICES:
            with self.subTest(values):
                case = self.copy_of_demo("-".join(values))
                for key, value in values.items():
                    hosttest.set_setting(case, key, value)
                result = run("run", case, "--steps", 2)
                self.assertEqual(result.returncode, 0, result.stderr)
                files = set(os.listdir(os.path.join(case, "output")))
                self.assertLessEqual(present | {"plugin.log", "summary.json"}, files)
                self.assertFalse(absent & files, absent & files)
                # The summary names only what is there, and still gives the answers.
                self.assertIn("Displacement per revolution", result.stdout)
                self.assertIn("Mean rotor torque over the run", result.stdout)
                for name in absent:
                    self.assertNotIn(f"/output/{name}", result.stdout)


@contextlib.contextmanager
def made_immutable(test, path):
    """path immutable (chattr +i, which needs root and a file system that has the flag) for the time of the
    block; the test skipped where that cannot be done."""
    made = subprocess.run(["chattr", "+i", path], capture_output=True, text=True)
    if made.returncode != 0:
        test.skipTest(f"chattr +i does not work here ({made.stderr.strip()}): nothing can be made immutable")
    try:
        yield
    finally:
        subprocess.run(["chattr", "-i", path])


def case_files(folder):
    """Every file of a case folder with its bytes, but the lock, which every command writing it takes."""
    files = hosttest.snapshot(folder)
    files.pop(".fsi-host.lock", None)
    return files


def written(folder):
    """What a folder holds of a case, in order, without the lock that every command writing it takes."""
    return sorted(n for n in os.listdir(folder) if n != ".fsi-host.lock")


class RunAgain(unittest.TestCase):
    def test_a_shorter_rerun_leaves_only_its_own_frames(self):
        with Scratch() as scratch:
            case = os.path.join(scratch, "demo")
            self.assertEqual(run("demo", case, "--steps", 4).returncode, 0)
            result = run("run", case, "--steps", 2)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(len([n for n in os.listdir(os.path.join(case, "output", "frames")) if n.endswith(".vtm")]), 3)
            self.assertEqual(len(read_table(case)), 3)

    def test_a_folder_holding_a_case_is_refused_unless_told_to_overwrite(self):
        # mesh.stl is a case's too: one of before, or one whose mesh came from a CAD tool.
        for name in ["mesh.ply", "mesh.stl", "settings.json", "case_profile.csv"]:
            with self.subTest(name), Scratch() as scratch:
                mine = os.path.join(scratch, name)
                with open(mine, "w") as f:
                    f.write("the user's own\n")
                result = run("demo", scratch, "--steps", 0)
                self.assertEqual(result.returncode, 1)
                self.assertIn(f"fsi-host: {scratch}: already holds a case ({name}); not replaced. Give --overwrite",
                              result.stderr)
                self.assertEqual(sorted(os.listdir(scratch)), [name])
                with open(mine) as f:
                    self.assertEqual(f.read(), "the user's own\n")
                result = run("demo", scratch, "--steps", 0, "--overwrite")
                self.assertEqual(result.returncode, 0, result.stderr)
                if name == "mesh.stl":
                    # The case's mesh is the new mesh.ply: a mesh.stl beside it would be a second one.
                    self.assertFalse(os.path.exists(mine))
                    continue
                with open(mine, "rb") as f:
                    self.assertNotEqual(f.read(), b"the user's own\n")
        # A folder without a case is the demo's to fill.
        with Scratch() as scratch:
            self.assertEqual(run("demo", scratch, "--steps", 0).returncode, 0)

    def test_a_half_written_case_is_replaced_by_the_next_generate(self):
        """A generate that fails part-way leaves nothing that the next one refuses as someone's case."""
        def full_disk(folder):
            # mesh.ply outgrows a file size limit of 256 KiB, as on a full disk.
            def limited():
                resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 18, 1 << 18))
            result = subprocess.run([HOST, "generate", folder], capture_output=True, text=True, timeout=120,
                                    preexec_fn=limited)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn(f"fsi-host: {folder}/mesh.ply: cannot be written", result.stderr)
            self.assertEqual(written(folder), [])

        def leave(*names):
            def left(folder):
                os.makedirs(folder)
                for name in names:
                    with open(os.path.join(folder, name), "w") as f:
                        f.write("half\n")
            return left

        # (how the earlier generate ended, whether check refuses what it left as incomplete)
        ends = [
            ("write failed", full_disk, False),
            ("killed while writing", leave(".fsi-host-new.case_profile.csv", ".fsi-host-new.mesh.ply"), False),
            ("killed while putting the files in place",
             leave(".fsi-host-incomplete", "case_profile.csv", ".fsi-host-new.mesh.ply",
                   ".fsi-host-new.settings.json"), True),
            ("killed while putting an overwriting case in place",
             leave(".fsi-host-incomplete", "case_profile.csv", "mesh.ply", "settings.json"), True),
            # The earlier case one with mesh.stl: the new case holds mesh.ply alone.
            ("killed while putting a case over one with mesh.stl",
             leave(".fsi-host-incomplete", "case_profile.csv", "mesh.stl", "settings.json"), True),
        ]
        for name, end, incomplete in ends:
            with self.subTest(name), Scratch() as scratch:
                folder = os.path.join(scratch, "case")
                end(folder)
                if incomplete:
                    result = run("check", folder)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"fsi-host: {folder}: holds a case whose writing did not complete", result.stderr)
                result = run("generate", folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(written(folder), ["case_profile.csv", "mesh.ply", "settings.json"])
                self.assertEqual(run("check", folder).returncode, 0)

    def test_a_case_that_cannot_be_replaced_whole_is_left_as_it_was(self):
        """An overwriting generate that fails leaves the earlier case whole, not part of each."""
        def file_size_limit(size):
            # The new case's largest file outgrows the limit, as on a full disk.
            def limited():
                resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
            return limited

        # (command, how it fails: a limit on the files it writes or a file of the old case made immutable, so
        # that it cannot be renamed once the others are in place; what it says). The earlier case is one the
        # same command wrote, of another resolution.
        cases = [
            (("generate",), file_size_limit(1 << 18), None, "{folder}/mesh.ply: cannot be written"),
            (("demo", "--steps", 0), file_size_limit(1 << 18), None, "{folder}/mesh.ply: cannot be written"),
            (("generate",), None, "settings.json",
             "{folder}/settings.json: cannot be replaced (Operation not permitted); the case is left as it was"),
            (("openfoam",), file_size_limit(64 << 10), None, "{folder}/constant/"),
            (("openfoam",), None, "settings.json",
             "{folder}/settings.json: cannot be replaced (Operation not permitted); the case is left as it was"),
        ]
        for command, limit, immutable, said in cases:
            with self.subTest(command[0], immutable=immutable), Scratch() as scratch:
                folder = os.path.join(scratch, "case")
                earlier = ("--vertices", 2000) if command[0] != "openfoam" else ("--columns", 24)
                made = run("openfoam" if command[0] == "openfoam" else "generate", folder, *earlier)
                self.assertEqual(made.returncode, 0, made.stderr)
                before = case_files(folder)
                with made_immutable(self, os.path.join(folder, immutable)) if immutable else contextlib.nullcontext():
                    result = subprocess.run([HOST, command[0], folder, "--overwrite", *map(str, command[1:])],
                                            capture_output=True, text=True, timeout=120, preexec_fn=limit)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("fsi-host: " + said.format(folder=folder), result.stderr)
                self.assertIn("the case is left as it was", result.stderr)
                self.assertEqual(case_files(folder), before)
                if command[0] != "openfoam":
                    self.assertEqual(run("check", folder).returncode, 0)

    def test_a_link_where_generate_writes_is_replaced_and_its_target_untouched(self):
        # A folder prepared by someone else, with links under the names generate writes before it puts the
        # case in place: each is removed, never written through.
        for name in [".fsi-host-new.case_profile.csv", ".fsi-host-new.mesh.ply", ".fsi-host-new.settings.json",
                     ".fsi-host-incomplete"]:
            with self.subTest(name), Scratch() as scratch:
                target = os.path.join(scratch, "someone's file")
                with open(target, "w") as f:
                    f.write("keep me\n")
                folder = os.path.join(scratch, "case")
                os.makedirs(folder)
                os.symlink(target, os.path.join(folder, name))
                result = run("generate", folder, "--vertices", 2000)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(target) as f:
                    self.assertEqual(f.read(), "keep me\n")
                self.assertEqual(written(folder), ["case_profile.csv", "mesh.ply", "settings.json"])
                self.assertEqual(run("check", folder).returncode, 0)

    def test_progress_line_on_a_terminal(self):
        with Scratch() as scratch:
            leader, follower = pty.openpty()
            process = subprocess.Popen([HOST, "demo", os.path.join(scratch, "demo"), "--steps", "3"],
                                       stdout=follower, stderr=subprocess.DEVNULL)
            os.close(follower)
            output = b""
            while True:
                try:
                    chunk = os.read(leader, 65536)
                except OSError:  # the terminal closes when the program ends
                    break
                if not chunk:
                    break
                output += chunk
            os.close(leader)
            self.assertEqual(process.wait(timeout=60), 0)
            text = output.decode()
            self.assertIn("step 3/3", text)
            self.assertIn("\033[K", text)  # the rest of the line cleared after each drawing
            self.assertIn("Run finished: 3 steps", text)

    def test_a_plugin_without_an_entry_point_is_refused_by_name(self):
        with Scratch() as scratch:
            # Named relative to where fsi-host starts, as a user types it.
            plugin = os.path.relpath(os.environ["FSI_INCOMPLETE_PLUGIN"], scratch)
            # A whole turn in one step would be refused by the check, before the plug-in is loaded.
            result = run("--plugin", plugin, "demo", "demo", "--steps", 6, cwd=scratch)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("does not export the entry point zarno_udf_fsi_finalize", result.stderr)
            # Refused before the run wrote anything.
            self.assertEqual([n for n in os.listdir(os.path.join(scratch, "demo")) if n.startswith("output")], [])


if __name__ == "__main__":
    hosttest.main()

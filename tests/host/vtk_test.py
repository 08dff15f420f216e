"""The ParaView outputs read back with VTK's own readers: one block per boundary by its name, the frames'
times, moved points and arrays that agree with the vane table and the loads, and the ASCII form holding the
same data as the compressed one."""

import csv
import json
import math
import os
import unittest

import hosttest
from hosttest import Scratch, read_solids, read_table, run, set_setting

hosttest.require_vtk()
from vtkframes import frame_files, read_frame  # noqa: E402

STEPS = 4
OMEGA = 100 * math.pi  # the rotor's angle per unit of time
VANES = [f"vane{k}" for k in range(6)]


class Readback(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.case = os.path.join(cls.scratch.path, "demo")
        result = run("demo", cls.case, "--steps", STEPS, "--field", "linear", *hosttest.PLUGIN_UNITS)
        assert result.returncode == 0, result.stderr
        cls.output = os.path.join(cls.case, "output")
        cls.frames = [(time, read_frame(path)) for time, path in frame_files(cls.output)]
        cls.table = read_table(cls.case)
        with open(os.path.join(cls.case, "settings.json")) as f:
            cls.settings = json.load(f)
        cls.solids = read_solids(cls.case)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_every_step_is_a_frame_of_every_boundary_by_name(self):
        dt = self.settings["time_step"]
        self.assertEqual(len(self.frames), STEPS + 1)
        for s, (time, blocks) in enumerate(self.frames):
            self.assertAlmostEqual(time, s * dt, delta=1e-15)
            self.assertEqual(list(blocks), [name for name, _, _ in self.solids])
            for name, corners, facets in self.solids:
                self.assertEqual((len(blocks[name]["points"]), blocks[name]["cells"]), (len(corners), facets), name)

    def test_the_case_mesh_opens_in_vtks_ply_reader(self):
        """mesh.ply as ParaView opens it: every vertex and facet, the corners where read_mesh has them (to
        the float precision ParaView keeps)."""
        from vtkmodules.vtkIOPLY import vtkPLYReader

        reader = vtkPLYReader()
        reader.SetFileName(os.path.join(self.case, "mesh.ply"))
        reader.Update()
        surface = reader.GetOutput()
        facets = [facet for _, boundary in hosttest.read_mesh(self.case) for facet in boundary]
        self.assertEqual(surface.GetNumberOfCells(), len(facets))
        self.assertEqual(surface.GetNumberOfPoints(), len({c for facet in facets for c in facet}))
        for f in (0, len(facets) // 2, len(facets) - 1):
            cell = surface.GetCell(f)
            for k in range(3):
                for got, want in zip(surface.GetPoint(cell.GetPointId(k)), facets[f][k]):
                    self.assertAlmostEqual(got, want, delta=1e-6 * max(1.0, abs(want)))

    def test_the_stator_stands_still(self):
        for _, blocks in self.frames:
            stator = blocks["stator"]
            for key in ["displacement", "velocity"]:
                self.assertEqual({v for value in stator[key].values() for v in value}, {0.0}, key)

    def test_moved_points_match_the_vane_table(self):
        field = self.settings["field"]
        for (_, blocks), row in zip(self.frames, self.table):
            angle = math.radians(float(row["rotor_angle"]))
            c, s = math.cos(angle), math.sin(angle)
            for name, block in blocks.items():
                for vid, p in block["points"].items():
                    # The field handed over was evaluated where the vertices are.
                    expected = field["reference"] + sum(g * x for g, x in zip(field["gradient"], p))
                    self.assertAlmostEqual(block[field["name"]][vid][0], expected, delta=1e-9 * field["reference"])
                    if name == "stator":
                        continue
                    # What turns, turns about z at the rotor's speed.
                    vx, vy, vz = block["velocity"][vid]
                    d = block["displacement"][vid]
                    self.assertLess(abs(d[2]), 1e-12)
                    unmoved = [x - dx for x, dx in zip(p, d)]
                    if name == "rotor":
                        self.assertLess(math.dist(p[:2], (c * unmoved[0] - s * unmoved[1],
                                                          s * unmoved[0] + c * unmoved[1])), 1e-9)
                        self.assertLess(math.dist((vx, vy, vz), (-OMEGA * p[1], OMEGA * p[0], 0.0)), 1e-9)
            for k, name in enumerate(VANES):
                # The whole vane slides as one along its axis, by the table's offset, at the table's rate.
                block = blocks[name]
                slides = [v[0] for v in block["slide"].values()]
                self.assertLess(max(slides) - min(slides), 1e-9, name)
                self.assertAlmostEqual(slides[0], float(row[f"{name}_offset"]), places=9)
                axis = (math.cos(angle + k * math.pi / 3), math.sin(angle + k * math.pi / 3))
                rate = float(row[f"{name}_velocity"])
                for vid, (vx, vy, _) in block["velocity"].items():
                    x, y, _ = block["points"][vid]
                    self.assertAlmostEqual(vx, -OMEGA * y + rate * axis[0], delta=1e-6 * abs(rate) + 1e-9)
                    self.assertAlmostEqual(vy, OMEGA * x + rate * axis[1], delta=1e-6 * abs(rate) + 1e-9)
                tip = max(math.hypot(*p[:2]) for p in block["points"].values())
                self.assertAlmostEqual(tip, float(row[f"{name}_tip_radius"]), places=9)


def loads_by_step(output):
    rows = {}
    with open(os.path.join(output, "loads.csv"), newline="") as f:
        for row in csv.DictReader(f):
            row = {hosttest.column_name(k): v for k, v in row.items()}
            rows[(int(row["step"]), row["boundary"])] = [float(row[f"force_{c}"]) for c in "xyz"]
    return rows


def triangles_of(case, name):
    """The solid's facets as corner coordinates, exact as in the case's mesh."""
    return dict(hosttest.read_mesh(case))[name]


class FramesOfAWorkingPump(unittest.TestCase):
    """With the chamber field, which changes as the rotor turns, a frame's field is the one of its own step:
    the force it gives on a vane is the loads table's at that step."""

    def test_a_frames_field_gives_that_steps_force(self):
        with Scratch() as scratch:
            case = os.path.join(scratch, "demo")
            # In metres: the frames' lengths and the table's forces are then in one unit.
            self.assertEqual(run("demo", case, "--steps", 0, *hosttest.PLUGIN_UNITS).returncode, 0)
            result = run("run", case, "--steps", 12)
            self.assertEqual(result.returncode, 0, result.stderr)
            output = os.path.join(case, "output")
            loads = loads_by_step(output)
            name = "vane2"
            # Unmoved corners to vertex IDs through a frame's points less their displacement.
            frames = frame_files(output)
            first = read_frame(frames[0][1])[name]
            key = lambda p: tuple(round(x, 9) for x in p)  # noqa: E731
            ids = {key(x - d for x, d in zip(p, first["displacement"][vid])): vid for vid, p in first["points"].items()}
            facets = [[ids[key(c)] for c in t] for t in triangles_of(case, name)]
            for step in [0, 6, 12]:
                block = read_frame(frames[step][1])[name]
                force = [0.0, 0.0, 0.0]
                for t in facets:
                    a, b, c = (block["points"][v] for v in t)
                    u = [b[i] - a[i] for i in range(3)]
                    w = [c[i] - a[i] for i in range(3)]
                    n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
                    mean = sum(block["p"][v][0] for v in t) / 3
                    for i in range(3):
                        force[i] -= 0.5 * n[i] * mean
                expected = loads[(step, name)]
                scale = max(abs(f) for f in expected)
                for got, want in zip(force, expected):
                    self.assertAlmostEqual(got, want, delta=1e-9 * scale, msg=f"step {step}")


# Field names with the characters that mean something in XML, as a user may name a field.
FIELD_NAMES = ['p" <b>', "a & b", "'p'", "p&amp;", "</DataArray>", "Druck über äußerem Rand"]


class FrameForms(unittest.TestCase):
    def test_every_frame_reads_back_with_the_field_named_as_written(self):
        with Scratch() as scratch:
            demo = os.path.join(scratch, "demo")
            self.assertEqual(run("demo", demo, "--steps", 0).returncode, 0)
            for name in FIELD_NAMES:
                with self.subTest(name):
                    with open(os.path.join(demo, "settings.json")) as f:
                        settings = json.load(f)
                    settings["field"]["name"] = name
                    with open(os.path.join(demo, "settings.json"), "w") as f:
                        json.dump(settings, f)
                    result = run("run", demo, "--steps", 1)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    frames = frame_files(os.path.join(demo, "output"))
                    self.assertEqual(len(frames), 2)
                    for _, path in frames:
                        for block_name, block in read_frame(path).items():
                            self.assertEqual(len(block[name]), len(block["points"]), block_name)

    def test_ascii_frames_hold_the_same_data_every_frame_of_all_surfaces(self):
        """ASCII for reading by eye, every surface in every frame: the same numbers as the compressed files."""
        with Scratch() as scratch:
            demo = os.path.join(scratch, "demo")
            self.assertEqual(run("demo", demo, "--steps", 3).returncode, 0)
            binary = [read_frame(path) for _, path in frame_files(os.path.join(demo, "output"))]
            set_setting(demo, "frame_format", "ascii")
            set_setting(demo, "frames", "all")
            self.assertEqual(run("run", demo).returncode, 0)
            output = os.path.join(demo, "output")
            ascii_frames = [read_frame(path) for _, path in frame_files(output)]
            self.assertEqual(ascii_frames[0], binary[0])
            # The stator of every frame is written again, with the field of its step.
            with open(os.path.join(output, "frames", "000003.vtm")) as f:
                self.assertIn("000003/stator.0.vtp", f.read())
            for a, b in zip(ascii_frames[1:], binary[1:]):
                self.assertEqual({k: v for k, v in a.items() if k != "stator"},
                                 {k: v for k, v in b.items() if k != "stator"})
                self.assertEqual(a["stator"]["points"], b["stator"]["points"])


if __name__ == "__main__":
    hosttest.main()

"""The ParaView outputs read back with VTK's own XML reader: sizes, time steps, and moved points that agree
with the vane table."""

import json
import math
import os
import unittest

import hosttest
from hosttest import Scratch, read_collection, read_solids, read_table, run

hosttest.require_vtk()
from vtkmodules.vtkIOXML import vtkXMLPolyDataReader  # noqa: E402

STEPS = 4
# Part 0 of each step holds what moves (the vanes, moved by the plug-in, and the rotor, turned with it), part
# 1 the stator.
MOVING = ["vane0", "vane1", "vane2", "vane3", "vane4", "vane5", "rotor"]


def read(path):
    reader = vtkXMLPolyDataReader()
    reader.SetFileName(path)
    reader.Update()
    assert reader.GetErrorCode() == 0, path
    return reader.GetOutput()


def array(data, name):
    """A point array as a list of tuples."""
    values = data.GetPointData().GetArray(name)
    assert values is not None, name
    return [values.GetTuple(i) for i in range(values.GetNumberOfTuples())]


def points(data):
    return [data.GetPoint(i) for i in range(data.GetNumberOfPoints())]


class Readback(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.case = os.path.join(cls.scratch.path, "demo")
        result = run("demo", cls.case, "--steps", STEPS, "--field", "linear")
        assert result.returncode == 0, result.stderr
        cls.output = os.path.join(cls.case, "output")
        cls.collection = read_collection(cls.case)
        cls.table = read_table(cls.case)
        with open(os.path.join(cls.case, "settings.json")) as f:
            cls.settings = json.load(f)
        solids = read_solids(cls.case)
        sizes = {}
        for part, names in [(0, MOVING), (1, ["stator"])]:
            corners = set().union(*(c for name, c, _ in solids if name in names))
            sizes[part] = (len(corners), sum(n for name, _, n in solids if name in names))
        cls.sizes = sizes
        cls.rotor_corners = len(next(c for name, c, _ in solids if name == "rotor"))

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_collection_has_every_step_with_both_surfaces(self):
        dt = self.settings["time_step"]
        times = sorted({time for time, _, _ in self.collection})
        self.assertEqual(len(times), STEPS + 1)
        for s, time in enumerate(times):
            self.assertAlmostEqual(time, s * dt, delta=1e-15)
            parts = {part: file for t, part, file in self.collection if t == time}
            self.assertEqual(parts, {0: f"frames/moving_{s:06d}.vtp", 1: "static.vtp"})

    def test_frames_have_the_demo_meshes_points_and_cells(self):
        for _, part, file in self.collection:
            data = read(os.path.join(self.output, file))
            expected = self.sizes[part]
            self.assertEqual((data.GetNumberOfPoints(), data.GetNumberOfCells()), expected, file)
            self.assertEqual(len(array(data, "vertex_id")), data.GetNumberOfPoints())

    def test_static_surfaces_stay_where_they_are(self):
        data = read(os.path.join(self.output, "static.vtp"))
        self.assertEqual(max(abs(c) for d in array(data, "displacement") for c in d), 0.0)

    def test_moved_points_match_the_vane_table(self):
        field = self.settings["field"]
        for s, row in enumerate(self.table):
            data = read(os.path.join(self.output, f"frames/moving_{s:06d}.vtp"))
            moved = points(data)
            unmoved = [tuple(p - d for p, d in zip(m, dm)) for m, dm in zip(moved, array(data, "displacement"))]
            # Vanes move in their plane: z stays as it was, apart from rounding.
            self.assertLess(max(abs(d[2]) for d in array(data, "displacement")), 1e-12)
            # The field handed over was evaluated where the vertices are.
            for m, (value,) in zip(moved, array(data, field["name"])):
                expected = field["reference"] + sum(g * x for g, x in zip(field["gradient"], m))
                self.assertAlmostEqual(value, expected, delta=1e-9 * field["reference"])
            # The rotor turns rigidly: each of its points is its unmoved one turned by the rotor angle. The
            # vanes' points are pushed out from there.
            angle = float(row["rotor_angle"])
            c, s_ = math.cos(angle), math.sin(angle)
            turned = [(c * p[0] - s_ * p[1], s_ * p[0] + c * p[1]) for p in unmoved]
            rigid = [i for i, (m, t) in enumerate(zip(moved, turned)) if math.dist(m[:2], t) < 1e-9]
            self.assertEqual(len(rigid), self.rotor_corners)
            rigid = set(rigid)
            for k in range(6):
                # The vane's tip: the outermost unmoved vertex on its axis at k * 60 degrees.
                on_vane = [i for i, p in enumerate(unmoved) if i not in rigid and
                           abs(math.remainder(math.atan2(p[1], p[0]) - k * math.pi / 3, 2 * math.pi)) < 1e-9]
                self.assertGreater(len(on_vane), 0)
                tip = max(on_vane, key=lambda i: math.hypot(*unmoved[i][:2]))
                self.assertAlmostEqual(math.hypot(*moved[tip][:2]), float(row[f"vane{k}_tip_radius"]), places=9)
                # The whole vane is pushed out as one: every vertex on its axis by the same distance from its
                # unmoved radius, once turned with the rotor.
                pushes = [math.hypot(*moved[i][:2]) - math.hypot(*unmoved[i][:2]) for i in on_vane]
                self.assertLess(max(pushes) - min(pushes), 1e-9)
                self.assertAlmostEqual(pushes[0], float(row[f"vane{k}_offset"]), places=9)


# Field names with the characters that mean something in XML, as a user may name a field.
FIELD_NAMES = ['p" <b>', "a & b", "'p'", "p&amp;", "</DataArray>", "Druck über äußerem Rand"]


class FieldNamesInXml(unittest.TestCase):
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
                    collection = read_collection(demo)
                    self.assertEqual(len(collection), 4)
                    for _, _, file in collection:
                        data = read(os.path.join(demo, "output", file))
                        self.assertEqual(len(array(data, name)), data.GetNumberOfPoints(), file)


if __name__ == "__main__":
    hosttest.main()

"""What the end-to-end tests of fsi-host share: the program, scratch folders, and readers for its outputs."""

import csv
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HOST = os.environ["FSI_HOST"]
REPORT_PREFIX = "Area integral of "
# Exit status that CTest counts as a skipped test.
SKIP = 77
SAMPLE_PROFILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cases", "stator_profile.csv")
# The machine of the plug-in's own units, the demo's before it became a pump in millimetres: the sample
# stator, vanes 0.04 thick with tips of 0.1, a seal gap of 0.01, 0.5 long, in metres at 3000 rpm, scale 1
# (clearance 0.002). For the tests whose figures are those of that machine.
PLUGIN_UNITS = ("--unit", "m", "--rpm", 3000, "--clearance", 0.002, "--profile", SAMPLE_PROFILE,
                "--thickness", 0.04, "--tip-radius", 0.1, "--seal-gap", 0.01, "--length", 0.5)


def run(*args, cwd=None):
    """fsi-host with args; its status, standard output and standard error."""
    return subprocess.run([HOST, *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=120)


class Scratch:
    """A temporary folder, removed afterwards."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="fsi-host-test-")

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


class DemoCaseTest(unittest.TestCase):
    """Tests on copies of one demo case, written once per class into a scratch folder."""

    # The machine, and further options for the demo.
    MACHINE = PLUGIN_UNITS
    DEMO_OPTIONS = ()

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.demo = os.path.join(cls.scratch.path, "demo")
        result = run("demo", cls.demo, "--steps", 0, *cls.MACHINE, *cls.DEMO_OPTIONS)
        assert result.returncode == 0, result.stderr

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def copy_of_demo(self, name):
        """A fresh copy of the demo case, without its run and output folders."""
        case = os.path.join(self.scratch.path, name.replace(" ", "-"))
        shutil.rmtree(case, ignore_errors=True)
        shutil.copytree(self.demo, case, ignore=shutil.ignore_patterns("run", "output"))
        return case


def snapshot(folder):
    """Every file under folder by its relative path, with its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, folder)] = f.read()
    return files


def set_setting(case, key, value):
    path = os.path.join(case, "settings.json")
    with open(path) as f:
        settings = json.load(f)
    settings[key] = value
    with open(path, "w") as f:
        json.dump(settings, f)


def report_lines(text):
    """The plug-in's report lines in text (its log, or a console it was let onto), in order."""
    return [line for line in text.splitlines() if line.startswith(REPORT_PREFIX)]


def plugin_log(folder):
    """What the plug-in wrote on standard output during the run whose outputs are in folder."""
    with open(os.path.join(folder, "plugin.log")) as f:
        return f.read()


def column_name(header):
    """A table's column by its name alone: "vane0_offset [m]" is "vane0_offset"."""
    return header.split(" [", 1)[0]


def read_csv(path):
    """A CSV table's rows as dicts by column name, the units of the header left off."""
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = [column_name(h) for h in next(reader)]
        return [dict(zip(header, row)) for row in reader]


def read_table(case):
    return read_csv(os.path.join(case, "output", "vanes.csv"))


def read_mesh(case):
    """The case's boundaries in ID order, each (name, facets), a facet three corners at exact coordinates:
    from mesh.ply (binary PLY, as generate writes it) or from an ASCII mesh.stl."""
    path = os.path.join(case, "mesh.ply")
    if not os.path.exists(path):
        return read_ascii_stl(os.path.join(case, "mesh.stl"))
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    boundaries, vertices, faces = [], 0, 0
    for line in data[:end].decode().splitlines():
        words = line.split()
        if words[:3] == ["comment", "fsi-host", "boundary"]:
            boundaries.append((" ".join(words[4:]), int(words[3])))
        elif words[:2] == ["element", "vertex"]:
            vertices = int(words[2])
        elif words[:2] == ["element", "face"]:
            faces = int(words[2])
    points = list(struct.iter_unpack("<3d", data[end:end + 24 * vertices]))
    at = end + 24 * vertices
    corners = [struct.unpack_from("<B3i", data, at + 13 * f) for f in range(faces)]
    assert all(c[0] == 3 for c in corners), "mesh.ply is not of triangles"
    mesh, first = [], 0
    for name, count in boundaries:
        mesh.append((name, [[points[v] for v in c[1:]] for c in corners[first:first + count]]))
        first += count
    return mesh


def read_ascii_stl(path):
    mesh = []
    with open(path) as f:
        for line in f:
            words = line.split()
            if words[:1] == ["solid"]:
                mesh.append((words[1], []))
            elif words[:1] == ["outer"]:
                mesh[-1][1].append([])
            elif words[:1] == ["vertex"]:
                mesh[-1][1][-1].append(tuple(float(w) for w in words[1:4]))
    return mesh


def write_ascii_mesh(case):
    """The case's mesh rewritten as an ASCII mesh.stl of the same coordinates (mesh.ply removed), for the
    tests that edit its text."""
    mesh = read_mesh(case)
    with open(os.path.join(case, "mesh.stl"), "w") as f:
        for name, facets in mesh:
            f.write(f"solid {name}\n")
            for facet in facets:
                f.write("facet normal 0 0 0\n  outer loop\n")
                for x, y, z in facet:
                    f.write(f"    vertex {x!r} {y!r} {z!r}\n")
                f.write("  endloop\nendfacet\n")
            f.write(f"endsolid {name}\n")
    if os.path.exists(os.path.join(case, "mesh.ply")):
        os.remove(os.path.join(case, "mesh.ply"))


def read_solids(case):
    """The mesh's solids in ID order: name, its distinct corners (exact coordinates) and its facet count."""
    return [(name, {c for facet in facets for c in facet}, len(facets)) for name, facets in read_mesh(case)]


def read_collection(case):
    """The .pvd's data sets as (time, part, file) in file order."""
    root = ET.parse(os.path.join(case, "output", "surfaces.pvd")).getroot()
    assert root.tag == "VTKFile" and root.get("type") == "Collection"
    return [(float(d.get("timestep")), int(d.get("part")), d.get("file")) for d in root.iter("DataSet")]


# What a test needs of VTK: its XML readers.
VTK_MODULE = "vtkmodules.vtkIOXML"
# Set while a test runs again under the interpreter that vtk_python found, so that it does not look again.
VTK_RERUN = "FSI_VTK_PYTHON_RERUN"


def vtk_python():
    """The interpreter that can import VTK's XML readers, or None.

    Debian's python3-vtk9 and ParaView's python3-paraview conflict, but either puts its vtkmodules where
    Debian's python3 finds them. A ParaView installed elsewhere comes with its own interpreters, pvpython
    and pvbatch, which find its modules and take a script as python3 does."""
    candidates = ["/usr/bin/python3", shutil.which("pvpython"), shutil.which("pvbatch")]
    with tempfile.TemporaryDirectory(prefix="fsi-vtk-probe-") as folder:
        probe = os.path.join(folder, "probe.py")
        with open(probe, "w") as f:
            f.write(f"import {VTK_MODULE}\n")
        for python in candidates:
            if not python or not os.access(python, os.X_OK):
                continue
            try:
                found = subprocess.run([python, probe], capture_output=True, timeout=120).returncode == 0
            except (OSError, subprocess.TimeoutExpired):
                found = False
            if found:
                return python
    return None


def require_vtk():
    """Returns when this interpreter can import VTK's XML readers. Otherwise the test starts again under the
    interpreter that vtk_python finds, or is skipped when there is none."""
    try:
        __import__(VTK_MODULE)
        return
    except ImportError:
        pass
    python = None if os.environ.get(VTK_RERUN) else vtk_python()
    if python is None:
        print("VTK for Python is not installed (Debian: python3-vtk9 or python3-paraview); skipped")
        sys.exit(SKIP)
    sys.stdout.flush()
    os.environ[VTK_RERUN] = "1"
    os.execv(python, [python, os.path.abspath(sys.argv[0]), *sys.argv[1:]])


def main():
    unittest.main(verbosity=2)

"""fsi-host on bad input: a truncated or malformed mesh, a missing or garbled profile, a bad settings file,
a folder, named pipe or device in the place of a file, an oversized settings file, a missing or broken
plug-in. Each ends with exit status 1 and one message naming the file and the problem;
nothing crashes (no signal, no sanitizer report)."""

import json
import math
import os
import shutil
import struct
import unittest

import hosttest
from hosttest import run

INCOMPLETE_PLUGIN = os.environ.get("FSI_INCOMPLETE_PLUGIN")


def write(case, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(case, name), mode) as f:
        f.write(data)


def remove(case, name):
    os.remove(os.path.join(case, name))


def into_folder(case, name):
    remove(case, name)
    os.mkdir(os.path.join(case, name))


def garble_first_vertex(case):
    path = os.path.join(case, "mesh.stl")
    with open(path) as f:
        lines = f.read().splitlines()
    first = next(i for i, line in enumerate(lines) if line.strip().startswith("vertex"))
    lines[first] = "    vertex 1 x 0"
    write(case, "mesh.stl", "\n".join(lines) + "\n")


def stl_case(change):
    """change, made to the case once its mesh is an ASCII mesh.stl: for the STL reader's rows."""
    def changed(case):
        hosttest.write_ascii_mesh(case)
        change(case)
    return changed


def ply_header(case):
    """mesh.ply's header, up to and with its "end_header" line, and the bytes after it."""
    with open(os.path.join(case, "mesh.ply"), "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    return data[:end].decode(), data[end:]


def ply_count(case, element):
    header, _ = ply_header(case)
    return next(int(line.split()[2]) for line in header.splitlines() if line.startswith(f"element {element} "))


def edit_ply(case, header=None, body=None):
    """mesh.ply with its header's lines and its body's bytes changed: header(lines) gives the new lines,
    body(bytearray, number of vertices) changes the bytes in place."""
    text, data = ply_header(case)
    lines = text.splitlines()
    if header:
        lines = header(lines)
    data = bytearray(data)
    if body:
        body(data, ply_count(case, "vertex"))
    write(case, "mesh.ply", ("\n".join(lines) + "\n").encode() + bytes(data))


def replace_line(start, new):
    """A header change: the line that starts so, new instead."""
    return lambda lines: [new if line.startswith(start) else line for line in lines]


def packed(fmt, at, value):
    """A body change: value packed at byte at, either of them maybe a function of the number of vertices. The
    vertices come first, three doubles each, then the faces, a count byte and three int corners each."""
    def change(data, vertices):
        struct.pack_into(fmt, data, at(vertices) if callable(at) else at,
                         value(vertices) if callable(value) else value)
    return change


FIRST_FACE = lambda vertices: 24 * vertices
FIRST_CORNER = lambda vertices: 24 * vertices + 1


def boundary_counts(change):
    """A header change: the boundary comments' facet counts, as change(counts, faces) gives them."""
    def changed(lines):
        faces = next(int(line.split()[2]) for line in lines if line.startswith("element face "))
        at = [i for i, line in enumerate(lines) if line.startswith("comment fsi-host boundary ")]
        counts = change([int(lines[i].split()[3]) for i in at], faces)
        names = [lines[i].split(maxsplit=4)[4] for i in at]
        names += [f"extra{k}" for k in range(len(counts) - len(names))]
        comments = [f"comment fsi-host boundary {n} {name}" for n, name in zip(counts, names)]
        return lines[:at[0]] + comments + lines[at[-1] + 1:]
    return changed


def first_boundary_named(name):
    """A header change: the first boundary comment's name, name instead."""
    def changed(lines):
        at = next(i for i, line in enumerate(lines) if line.startswith("comment fsi-host boundary "))
        return lines[:at] + [" ".join(lines[at].split()[:4] + [name])] + lines[at + 1:]
    return changed


# Eighteen counts of eighteen digits and one more that wrap around 2^64 to the faces' number.
LARGEST_COUNT = 10**18 - 1
WRAPPING_COUNTS = lambda counts, faces: [LARGEST_COUNT] * 18 + [2**64 + faces - 18 * LARGEST_COUNT]


def edit_profile(case, change):
    path = os.path.join(case, "case_profile.csv")
    with open(path) as f:
        lines = f.read().splitlines()
    write(case, "case_profile.csv", "\n".join(change(lines)) + "\n")


# (name, change to the demo case, file named in the message, what the message says, or a function of the
# changed case that gives it; CASE stands for the case's folder). The file is named in the message on
# standard error ("fsi-host: CASE/FILE..."), or the check's error line on standard output starts with it.
# The demo's mesh is mesh.ply, as generate writes it; the rows of mesh.stl make it an ASCII mesh.stl first.
BAD_FILES = [
    ("mesh missing", lambda c: remove(c, "mesh.ply"), None,
     "CASE: holds no mesh: neither mesh.ply (binary PLY, as fsi-host generate writes it) nor mesh.stl (STL)"),
    ("mesh.ply and mesh.stl", lambda c: write(c, "mesh.stl", "solid a\nendsolid a\n"), None,
     "CASE: holds two meshes, mesh.ply and mesh.stl; remove the one that is not the case's"),
    ("mesh.stl empty", stl_case(lambda c: write(c, "mesh.stl", "")), "mesh.stl", "no solid in the file"),
    ("mesh.stl neither text nor binary STL",
     stl_case(lambda c: write(c, "mesh.stl", b"\x00\x01\x02\x80STL\xff" * 40)), "mesh.stl",
     "neither ASCII STL (it holds bytes that are not text) nor binary STL (320 bytes"),
    ("mesh.stl without endsolid", stl_case(lambda c: write(c, "mesh.stl", "solid a\n")), "mesh.stl",
     'has no "endsolid"'),
    ("mesh.stl facet without outer loop",
     stl_case(lambda c: write(c, "mesh.stl", "solid a\nfacet normal 0 0 0\nendfacet\n")), "mesh.stl",
     'expected "outer"'),
    ("mesh.stl vertex not a number", stl_case(garble_first_vertex), None, "facets naming missing vertices"),
    ("mesh.ply empty", lambda c: write(c, "mesh.ply", ""), "mesh.ply", "is empty"),
    ("mesh.ply an STL file", lambda c: write(c, "mesh.ply", "solid a\nendsolid a\n"), "mesh.ply",
     'is not PLY: it does not begin with "ply"'),
    ("mesh.ply in ASCII", lambda c: edit_ply(c, header=replace_line("format ", "format ascii 1.0")),
     "mesh.ply", 'is PLY in the format "ascii"; only binary_little_endian is read'),
    ("mesh.ply face naming the vertex after the last",
     lambda c: edit_ply(c, body=packed("<i", FIRST_CORNER, lambda n: n)), "mesh.ply",
     lambda c: f"face 0 names vertex {ply_count(c, 'vertex')}, and the file has {ply_count(c, 'vertex')} vertices"),
    ("mesh.ply face naming vertex -1", lambda c: edit_ply(c, body=packed("<i", FIRST_CORNER, -1)), "mesh.ply",
     "face 0 names vertex -1, and the file has"),
    ("mesh.ply face of four corners", lambda c: edit_ply(c, body=packed("<B", FIRST_FACE, 4)),
     "mesh.ply", "face 0 has 4 corners; the mesh must be of triangles"),
    ("mesh.ply coordinate not a number", lambda c: edit_ply(c, body=packed("<d", 8, math.nan)), "mesh.ply",
     "vertex 0 has a coordinate that is not a finite number"),
    ("mesh.ply boundary counts one short",
     lambda c: edit_ply(c, header=boundary_counts(lambda counts, faces: counts[:-1] + [counts[-1] - 1])),
     "mesh.ply", lambda c: f"its boundary comments give {ply_count(c, 'face') - 1} faces in all, and it has "
                           f"{ply_count(c, 'face')}"),
    ("mesh.ply boundary counts one over",
     lambda c: edit_ply(c, header=boundary_counts(lambda counts, faces: counts + [1])), "mesh.ply",
     lambda c: f"its boundary comments give {ply_count(c, 'face') + 1} faces in all"),
    # Summed as they come, they would wrap around to the faces' number: boundaries past the last facet.
    ("mesh.ply boundary counts wrapping around", lambda c: edit_ply(c, header=boundary_counts(WRAPPING_COUNTS)),
     "mesh.ply", "its boundary comments give 18446744073709551615 faces in all"),
    ("mesh.ply boundary name with a control character",
     lambda c: edit_ply(c, header=first_boundary_named("vane\x010")), "mesh.ply",
     'the boundary\'s name ("vane\\x010") holds a control character'),
    ("mesh.ply boundary name of 201 characters", lambda c: edit_ply(c, header=first_boundary_named("v" * 201)),
     "mesh.ply", "a boundary's name is 201 characters, more than 200"),
    # A count no file of this size can hold is a file that ends early, not memory to set aside for it.
    ("mesh.ply of more vertices than it holds",
     lambda c: edit_ply(c, header=replace_line("element vertex ", "element vertex 4000000000")), "mesh.ply",
     "ends before its last vertex"),
    ("mesh.ply of more faces than it holds",
     lambda c: edit_ply(c, header=replace_line("element face ", "element face 4000000000")), "mesh.ply",
     "ends before its last face"),
    ("profile missing", lambda c: remove(c, "case_profile.csv"), "case_profile.csv", "is missing"),
    ("profile garbled", lambda c: write(c, "case_profile.csv", "garbage\n\x01\x02,,,\nabc,def\n"),
     "case_profile.csv", "is not ascending"),
    ("profile without its header line", lambda c: edit_profile(c, lambda lines: lines[1:]), "case_profile.csv",
     "case_profile.csv:1: has no header line"),
    ("profile with semicolons", lambda c: edit_profile(c, lambda lines: [l.replace(",", ";") for l in lines]),
     "case_profile.csv", "case_profile.csv:2: separates its fields with semicolons"),
    ("profile with semicolons and decimal commas",
     lambda c: edit_profile(c, lambda lines: [l.replace(",", ";").replace(".", ",") for l in lines]),
     "case_profile.csv", "case_profile.csv:2: separates its fields with semicolons"),
    ("settings missing", lambda c: remove(c, "settings.json"), "settings.json", "cannot be read"),
    ("settings truncated", lambda c: write(c, "settings.json", '{"time_step": 1e-4, "steps": '), "settings.json",
     "not valid JSON"),
    ("settings not an object", lambda c: write(c, "settings.json", "[1, 2]"), "settings.json",
     "must hold a JSON object"),
    ("settings wrong type", lambda c: write(c, "settings.json", '{"time_step": "fast", "steps": 3}'),
     "settings.json", '"time_step" must be a number'),
    ("settings negative steps", lambda c: write(c, "settings.json", '{"time_step": 1e-4, "steps": -3}'),
     "settings.json", '"steps" must be a whole number'),
    ("settings absurd step count", lambda c: write(c, "settings.json", '{"time_step": 1e-4, "steps": 10000000000}'),
     "settings.json", '"steps" must be at most 1000000000'),
    ("settings step count beyond a long",
     lambda c: write(c, "settings.json", '{"time_step": 1e-4, "steps": 18446744073709551615}'), "settings.json",
     '"steps" must be at most 1000000000'),
    ("settings zero time step", lambda c: write(c, "settings.json", '{"time_step": 0, "steps": 3}'),
     "settings.json", '"time_step" must be greater than 0'),
    ("settings unknown key", lambda c: write(c, "settings.json", '{"time_step": 1e-4, "stepz": 3}'),
     "settings.json", 'unknown setting "stepz"'),
    ("settings misspelt key", lambda c: write(c, "settings.json", '{"time_step": 1e-4, "steps": 3, "frame_evry": 2}'),
     "settings.json", 'unknown setting "frame_evry" (did you mean "frame_every"?)'),
]


def into_fifo(case, name):
    remove(case, name)
    os.mkfifo(os.path.join(case, name))


def into_device(case, name):
    remove(case, name)
    os.symlink("/dev/null", os.path.join(case, name))


def in_place_of(name, put):
    """put in the place of the case's file name: of its mesh.stl once its mesh is an ASCII mesh.stl."""
    def change(case):
        if name == "mesh.stl":
            hosttest.write_ascii_mesh(case)
        put(case, name)
    return change


# Something other than a file where one belongs, refused by name before anything opens it: opening a named
# pipe would wait for a writer for ever.
NOT_FILES = [(f"{name} {what}", in_place_of(name, put), name, f"{name}: is {kind}, not a file")
             for name in ("mesh.ply", "mesh.stl", "settings.json", "case_profile.csv")
             for what, put, kind in (("a folder", into_folder, "a folder"),
                                     ("a named pipe", into_fifo, "a named pipe (FIFO)"),
                                     ("a device", into_device, "a device"))]


def settings_of_size(case, size):
    """The demo's settings followed by NUL bytes up to size bytes, in a sparse file."""
    path = os.path.join(case, "settings.json")
    with open(path, "r+b") as f:
        f.truncate(size)


# A settings file far larger than any settings, refused by its size, whatever it holds.
TOO_LARGE = [
    ("settings of a few gigabytes", lambda c: settings_of_size(c, 3 << 30), "settings.json",
     "is 3221225472 bytes, more than the 1048576 such a file may have"),
    ("settings just over the limit", lambda c: settings_of_size(c, (1 << 20) + 1), "settings.json",
     "is 1048577 bytes, more than the 1048576"),
]

# A number beyond the range of a double: refused like any other malformed settings file.
NUMBER_OVERFLOW = [
    ("settings number out of range", lambda c: write(c, "settings.json", '{"time_step": 1e999, "steps": 3}'),
     "settings.json", "1e999"),
]


# (command line, CASE for the demo case and NEW for a folder that is not there; the first line on standard
# error). The options of the command given, and fsi-host's own before or after it, are the ones compared.
MISSPELT = [
    (["generate", "NEW", "--thicknes", "0.03"], "fsi-host: unknown option --thicknes; did you mean --thickness?"),
    (["generate", "NEW", "--thicknes=0.03"], "fsi-host: unknown option --thicknes; did you mean --thickness?"),
    (["demo", "NEW", "--suction", "-1e5", "--dischrage", "3e5"],
     "fsi-host: unknown option --dischrage; did you mean --discharge?"),
    (["openfoam", "NEW", "--linear-field", "1", "2", "3", "4", "--gass", "light"],
     "fsi-host: unknown option --gass; did you mean --gas?"),
    (["run", "CASE", "--stpes", "1"], "fsi-host: unknown option --stpes; did you mean --steps?"),
    (["check", "CASE", "--plugn", "x.so"], "fsi-host: unknown option --plugn; did you mean --plugin?"),
    (["--debgu", "check", "CASE"], "fsi-host: unknown option --debgu; did you mean --debug?"),
    (["genrate", "NEW"], "fsi-host: unknown command genrate; did you mean generate?"),
    (["chekc", "CASE"], "fsi-host: unknown command chekc; did you mean check?"),
    # run's options are not check's: --steps is no near miss there, nor is a word near no option.
    (["check", "CASE", "--steps", "1"], "The following arguments were not expected: 1 --steps"),
    (["demo", "NEW", "--verbose"], "The following argument was not expected: --verbose"),
]


def profile_rows(case):
    with open(os.path.join(case, "case_profile.csv")) as f:
        lines = f.read().splitlines()
    return lines[0], [line.split(",") for line in lines[1:]]


def rewritten_profile(case, name, change):
    """A copy of the case's profile beside it, its rows changed."""
    header, rows = profile_rows(case)
    write(case, name, "\n".join([header, *(",".join(row) for row in change(rows))]) + "\n")
    return os.path.join(case, name)


# (name, change to the sample profile's rows, what the design says of it first): a profile that the check
# would refuse in the case is refused by generate, demo and openfoam in the check's words, before any advice
# on the machine's layout that would follow only from the profile's mistake.
BAD_PROFILES = [
    ("in degrees", lambda rows: [[repr(math.degrees(float(t))), r] for t, r in rows],
     "error: FILE's angles are in degrees: its last angle minus its first is 360, not 2 pi = 6.283185307 (the "
     "plug-in reads radians): 1"),
    ("in millimetres", lambda rows: [[t, repr(1000 * float(r))] for t, r in rows],
     "error: FILE is in another unit: its radii reach 2050, 1.28e+03 times the machine's reference radius "
     "1.60258433: divide its lengths by 1000 (millimetres instead of metres?): 1"),
    ("descending", lambda rows: rows[::-1],
     "error: FILE is not ascending (rows whose angle does not exceed the one before): 720"),
    ("short of a turn", lambda rows: rows[:-10],
     "error: FILE does not span one full turn: its last angle minus its first is 6.195918845 rad"),
    ("decimal slip", lambda rows: rows[:360] + [[rows[360][0], "16.5"]] + rows[361:],
     "error: FILE jumps: neighbouring rows whose radii differ by more than a factor 1.5: 2"),
]


class BadInput(hosttest.DemoCaseTest):
    def case(self, name, change=None):
        case = self.copy_of_demo(name)
        if change:
            change(case)
        return case

    def assertRefused(self, result, case, file, problem):
        """Exit status 1, no crash, and one message with the file and the problem."""
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for crash in ("AddressSanitizer", "runtime error:", "LeakSanitizer", "Segmentation fault", "terminate"):
            self.assertNotIn(crash, result.stderr)
        errors = [line for line in result.stderr.splitlines() if line.startswith("fsi-host: ")]
        if errors:
            self.assertEqual(len(errors), 1, result.stderr)
            if file:
                self.assertIn(f"{case}/{file}", errors[0])
            self.assertIn(problem, errors[0])
        else:
            found = [line.strip() for line in result.stdout.splitlines() if line.strip().startswith("error:")]
            self.assertTrue(any(problem in line and (not file or line.startswith(f"error: {file}"))
                                for line in found), result.stdout)
            self.assertIn("The case cannot run:", result.stdout)

    def test_bad_files_are_named_and_refused(self):
        for name, change, file, problem in BAD_FILES + NOT_FILES + TOO_LARGE:
            with self.subTest(name):
                case = self.case(name, change)
                said = problem(case) if callable(problem) else problem.replace("CASE", case)
                for command in ("check", "run"):
                    self.assertRefused(run(command, case, "--steps", 1) if command == "run" else run(command, case),
                                       case, file, said)
                self.assertFalse(os.path.exists(os.path.join(case, "output")))

    def test_a_field_that_cannot_give_finite_loads_is_refused(self):
        # Numbers a double holds, whose loads on the demo's surfaces it does not: every force and torque would
        # come out infinite or not a number.
        fields = [
            ("chamber pressures of 1e308", {"suction": 1e308, "discharge": -1e308}),
            ("a discharge pressure near the largest double", {"discharge": 1e305}),
            ("a linear field's reference", {"kind": "linear", "reference": 1e308}),
            ("a linear field's gradient", {"kind": "linear", "reference": 0.0, "gradient": [0.0, 1e307, 0.0]}),
        ]
        for name, field in fields:
            with self.subTest(name):
                case = self.copy_of_demo(name)
                path = os.path.join(case, "settings.json")
                with open(path) as f:
                    settings = json.load(f)
                settings["field"].update(field)
                with open(path, "w") as f:
                    json.dump(settings, f)
                for command in ("check", "run"):
                    result = run(command, case, "--steps", 1) if command == "run" else run(command, case)
                    self.assertRefused(result, case, None, "the field cannot give loads that are finite numbers: "
                                       "values up to ")
                    self.assertNotIn("nan", result.stdout)
                self.assertIn("Not run.", result.stdout)
                self.assertFalse(os.path.exists(os.path.join(case, "output")))

    def test_a_run_stops_on_chamber_answers_that_are_not_numbers(self):
        # A machine section edited by hand to an axial length a double holds, whose chamber volumes and rates
        # it does not: the run stops at its first step with what it has written, instead of answering
        # infinities as a success.
        case = self.copy_of_demo("chambers beyond doubles")
        path = os.path.join(case, "settings.json")
        with open(path) as f:
            settings = json.load(f)
        settings["machine"]["axial_length"] = 1e308
        with open(path, "w") as f:
            json.dump(settings, f)
        result = run("run", case, "--steps", 2)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertRegex(result.stderr, rf"^fsi-host: step 0, time 0: chamber \d's volume or rate is not a finite "
                         rf"number \(volume \S+ m3, rate \S*inf m3/s\); the run is stopped; the outputs so far are "
                         rf"in {case}/output\.partial-\d+, and {case}/output is left as it was\n$")
        self.assertNotIn("Run finished", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(case, "output")))

    def test_settings_number_out_of_range(self):
        for name, change, file, problem in NUMBER_OVERFLOW:
            case = self.case(name, change)
            self.assertRefused(run("check", case), case, file, problem)

    def assertCutRefused(self, result, case, file):
        """A cut mesh refused with one message naming the file, and no crash."""
        self.assertGreaterEqual(result.returncode, 0, "ended by a signal")
        errors = [line for line in result.stderr.splitlines() if line.startswith("fsi-host: ")]
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertEqual(len(errors), 1, result.stderr)
        self.assertTrue(errors[0].startswith(f"fsi-host: {case}/{file}:"), errors[0])

    def test_mesh_stl_cut_anywhere_is_refused_or_complete(self):
        case = self.case("cut mesh.stl", hosttest.write_ascii_mesh)
        with open(os.path.join(case, "mesh.stl"), "rb") as f:
            whole = f.read()
        last_line = whole.rstrip(b"\n").rfind(b"\n") + 1
        cuts = sorted({1, 5, 6, 7, 12, 20, 33, 50, 97, 1000, 5001, 77777, len(whole) // 2, last_line - 40,
                       last_line - 1, last_line + 3, len(whole) - 1})
        for cut in cuts:
            with self.subTest(cut=cut):
                write(case, "mesh.stl", whole[:cut])
                result = run("check", case)
                self.assertGreaterEqual(result.returncode, 0, "ended by a signal")
                if cut > last_line:
                    continue  # within the last "endsolid" line: the name after it is not compared
                self.assertCutRefused(result, case, "mesh.stl")

    def test_mesh_ply_cut_anywhere_is_refused_or_complete(self):
        # A small case: every cut is a check that stops at the file.
        case = os.path.join(self.scratch.path, "cut-mesh.ply")
        made = run("generate", case, "--vertices", 1000)
        self.assertEqual(made.returncode, 0, made.stderr)
        with open(os.path.join(case, "mesh.ply"), "rb") as f:
            whole = f.read()
        body = whole.index(b"end_header\n") + len(b"end_header\n")
        faces = body + 24 * ply_count(case, "vertex")
        # Within the header, at each of its line ends and halfway along each line; within the vertices and the
        # faces, before and after their first and last bytes, either side of the end of a record and between.
        line_ends = [i for i in range(body) if whole[i] == ord("\n")]
        cuts = {0, 1, 2, 3}
        for start, end in zip([-1] + line_ends, line_ends):
            cuts |= {(start + end) // 2, end, end + 1}
        for first, last, record in ((body, faces, 24), (faces, len(whole), 13)):
            cuts |= {first, first + 1, first + record - 1, first + record, first + record + 1, last - record,
                     last - 1}
            cuts |= set(range(first + 5, last, (last - first) // 9))
        cuts.discard(len(whole))
        for cut in sorted(cuts):
            with self.subTest(cut=cut):
                write(case, "mesh.ply", whole[:cut])
                self.assertCutRefused(run("check", case), case, "mesh.ply")
        # Whole, it reads complete: no cut above was refused for being the file generate wrote.
        write(case, "mesh.ply", whole)
        self.assertEqual(run("check", case).returncode, 0)

    def test_absurd_step_counts_on_the_command_line(self):
        """Refused as a command-line mistake (status 2) before anything is written."""
        case = self.case("step counts")
        for steps in ("1000000001", "10000000000", "99999999999999999999999"):
            for command in (["run", case], ["demo", os.path.join(case, "new-demo")]):
                with self.subTest(command=command[0], steps=steps):
                    result = run(*command, "--steps", steps)
                    self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                    self.assertIn("--steps: must be at most 1000000000", result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(case, "output")))
                    self.assertFalse(os.path.exists(os.path.join(case, "new-demo")))

    def test_a_profile_the_check_would_refuse_is_refused_by_the_design(self):
        case = self.case("bad profiles")
        for name, change, said in BAD_PROFILES:
            profile = rewritten_profile(case, name.replace(" ", "-") + ".csv", change)
            for command in ("generate", "demo", "openfoam"):
                if name == "in millimetres" and command == "demo":
                    continue  # the demo's pump is in millimetres: such a table is in its own unit
                with self.subTest(name, command=command):
                    new = os.path.join(case, "new")
                    result = run(command, new, "--profile", profile)
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(lines[0], f"fsi-host: {profile}: cannot be the stator profile; nothing written:")
                    self.assertTrue(lines[1].startswith("  " + said.replace("FILE", os.path.basename(profile))),
                                    result.stderr)
                    self.assertNotIn("cannot be built", result.stderr)
                    self.assertFalse(os.path.exists(new))
                    # The check, given the same table as the case's, says the same of it.
                    if command == "generate":
                        broken = self.case("bad profile " + name)
                        shutil.copyfile(profile, os.path.join(broken, "case_profile.csv"))
                        self.assertIn(said.replace("FILE", "case_profile.csv"), run("check", broken).stdout)

    def test_misspelt_words_on_the_command_line(self):
        """A command or option near a known one is named with it, as a command-line mistake (status 2),
        before anything is written; a word near nothing keeps the parser's own message."""
        case = self.case("misspelt words")
        new = os.path.join(case, "new")
        for args, said in MISSPELT:
            args = [case if a == "CASE" else new if a == "NEW" else a for a in args]
            with self.subTest(" ".join(args)):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], said, result.stderr)
                self.assertFalse(os.path.exists(new))
                self.assertFalse(os.path.exists(os.path.join(case, "output")))

    def test_a_file_of_a_case_is_named_with_the_folder_to_give(self):
        """check or run of a case's file, or of a file of its outputs, names the command with the folder."""
        case = self.case("file of a case")
        name = os.path.basename(case)
        os.makedirs(os.path.join(case, "output", "frames"))
        write(case, "output/frames/000000.vtm", "")
        # (the path given, where fsi-host starts, the folder it names)
        stl = self.case("file of an STL case", hosttest.write_ascii_mesh)
        given = [(os.path.join(case, "settings.json"), None, case),
                 (os.path.join(case, "mesh.ply"), None, case),
                 (os.path.join(stl, "mesh.stl"), None, stl),
                 ("case_profile.csv", case, "."),
                 (os.path.join(name, "output", "frames", "000000.vtm"), self.scratch.path, name)]
        for command in ("check", "run"):
            for path, cwd, folder in given:
                with self.subTest(command=command, path=path):
                    result = run(command, path, cwd=cwd)
                    self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                    self.assertEqual(result.stderr, f"fsi-host: {path} is a file of a case; give the case's "
                                                    f"folder: fsi-host {command} {folder}\n")
                    self.assertEqual(result.stdout, "")
        self.assertEqual(sorted(os.listdir(os.path.join(case, "output"))), ["frames"])
        # A file outside any case is no case folder, as before.
        outside = os.path.join(self.scratch.path, "notes.txt")
        write(self.scratch.path, "notes.txt", "")
        result = run("check", outside)
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"fsi-host: {outside}: no such case folder", result.stderr)

    def test_plug_in_missing_or_broken(self):
        case = self.case("plug-in")
        cases = [("/nonexistent/libzarno_udf_fsi.so", "cannot open shared object file"),
                 (os.path.join(case, "settings.json"), "cannot load the plug-in")]
        if INCOMPLETE_PLUGIN:
            cases.append((INCOMPLETE_PLUGIN, "does not export the entry point zarno_udf_fsi_finalize"))
        for plugin, problem in cases:
            with self.subTest(plugin):
                result = run("--plugin", plugin, "run", case, "--steps", 1)
                self.assertEqual(result.returncode, 1, result.stderr)
                errors = [line for line in result.stderr.splitlines() if line.startswith("fsi-host: ")]
                self.assertEqual(len(errors), 1, result.stderr)
                self.assertIn(plugin, errors[0])
                self.assertIn(problem, errors[0])


class Threads(unittest.TestCase):
    """Two threads in the entry points at once lose field values or crash, and no contract check can see
    it: the header a solver's developer reads, and the README, say that the calls come one at a time."""

    SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

    def test_the_header_and_the_readme_say_one_thread_at_a_time(self):
        for name in ("fsi/fsi_user_defined_functions.h", "README.md"):
            with self.subTest(name), open(os.path.join(self.SOURCE, name)) as f:
                self.assertIn("one thread at a time", " ".join(f.read().split()).lower())


if __name__ == "__main__":
    hosttest.main()

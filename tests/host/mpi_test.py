"""mpirun with 3 ranks, each holding a piece of every boundary: the tables of a one-process run, the same
frames read back with VTK, and the plug-in's report lines from rank 0's copy only."""

import csv
import filecmp
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import check_test
import hosttest
from hosttest import HOST, Scratch, plugin_log, report_lines, run, set_setting, snapshot

MPIEXEC = os.environ.get("FSI_MPIEXEC", "")
if not MPIEXEC:
    print("built without MPI; skipped")
    sys.exit(hosttest.SKIP)

STEPS = 5
RANKS = 3
BOUNDARIES = 8


def launcher(ranks=RANKS):
    command = [MPIEXEC, "-np", str(ranks)]
    if os.geteuid() == 0:
        command += ["--allow-run-as-root", "--oversubscribe"]
    return command


def mpirun(*args, ranks=RANKS):
    return subprocess.run([*launcher(ranks), HOST, *map(str, args)], capture_output=True, text=True, timeout=180)


def load_rows(folder):
    return hosttest.read_csv(os.path.join(folder, "loads.csv"))


LOADS = ["step", "time", "rotor_angle", "boundary", "force_x", "force_y", "force_z", "torque"]
PLUGIN = ["plugin_x", "plugin_y", "plugin_z"]


def torque_rows(folder):
    return hosttest.read_csv(os.path.join(folder, "torque.csv"))


def assert_close(test, got, want, scale, what):
    """The sums over the ranks' pieces, added in another order than on one process: equal to rounding, which
    is relative to the loads of the table (a closed vane in one pressure has a force of nearly 0 that keeps
    the rounding of its pieces' large ones)."""
    test.assertEqual(len(got), len(want), what)
    for g, w in zip(got, want):
        test.assertLessEqual(abs(float(g) - float(w)), 1e-12 * scale, what)


class LoadsOnRanks(unittest.TestCase):
    def assert_loads_equal_the_serial_ones(self, serial_output, parallel_output):
        """Each boundary's force and torque is the sum of its pieces' over the ranks; the plug-in, which on rank
        0 integrates only rank 0's piece, gives no boundary's integral there."""
        serial, parallel = load_rows(serial_output), load_rows(parallel_output)
        self.assertEqual([[r[c] for c in LOADS[:4]] for r in parallel], [[r[c] for c in LOADS[:4]] for r in serial])
        scale = max(abs(float(r[c])) for r in serial for c in LOADS[4:])
        for i, (one, many) in enumerate(zip(serial, parallel)):
            assert_close(self, [many[c] for c in LOADS[4:]], [one[c] for c in LOADS[4:]], scale, f"row {i}")
            self.assertEqual([many[c] for c in PLUGIN], ["", "", ""], f"row {i}")
            self.assertNotEqual([one[c] for c in PLUGIN], ["", "", ""], f"row {i}")
        one, many = torque_rows(serial_output), torque_rows(parallel_output)
        self.assertEqual([r["step"] for r in many], [r["step"] for r in one])
        torques = [r["rotor_torque"] for r in one]
        assert_close(self, [r["rotor_torque"] for r in many], torques, max(abs(float(t)) for t in torques),
                     "torque.csv")


class ThreeRanks(LoadsOnRanks):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.case = os.path.join(cls.scratch.path, "demo")
        cls.single = run("demo", cls.case, "--steps", STEPS, *hosttest.PLUGIN_UNITS)
        assert cls.single.returncode == 0, cls.single.stderr
        cls.reference = os.path.join(cls.scratch.path, "one-process-output")
        shutil.move(os.path.join(cls.case, "output"), cls.reference)
        cls.parallel = mpirun("run", cls.case)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_runs_on_three_ranks_each_in_its_own_folder(self):
        self.assertEqual(self.parallel.returncode, 0, self.parallel.stdout + self.parallel.stderr)
        self.assertEqual(self.parallel.stdout.count(f"Run finished: {STEPS} steps on {RANKS} processes"), 1)
        for rank in range(RANKS):
            self.assertTrue(os.path.isdir(os.path.join(self.case, "run", "ranks", f"rank-{rank}")))

    def test_tables_equal_a_one_process_run(self):
        output = os.path.join(self.case, "output")
        for name in ["vanes.csv", "chambers.csv", "surfaces.pvd", "vanes.svg"]:
            self.assertTrue(filecmp.cmp(os.path.join(self.reference, name), os.path.join(output, name),
                                        shallow=False), name)

    def test_frames_hold_the_data_of_a_one_process_run(self):
        """Read back with VTK: every boundary a block of one piece per rank, and with the pieces together the
        same points and values at every vertex as on one process."""
        hosttest.require_vtk()
        from vtkframes import frame_files, read_frame

        serial = frame_files(self.reference)
        parallel = frame_files(os.path.join(self.case, "output"))
        self.assertEqual([t for t, _ in parallel], [t for t, _ in serial])
        self.assertEqual(len(parallel), STEPS + 1)
        for (_, one), (_, many) in zip(serial, parallel):
            one, many = read_frame(one), read_frame(many)
            self.assertEqual({name: b["pieces"] for name, b in many.items()}, {name: RANKS for name in one})
            self.assertEqual({name: b["pieces"] for name, b in one.items()}, {name: 1 for name in one})
            for name in one:
                self.assertEqual(many[name]["cells"], one[name]["cells"], name)
                for key in one[name]:
                    if key not in ("pieces", "cells"):
                        self.assertEqual(many[name][key], one[name][key], f"{name} {key}")

    def test_loads_equal_a_one_process_run(self):
        self.assert_loads_equal_the_serial_ones(self.reference, os.path.join(self.case, "output"))

    def test_report_lines_come_from_rank_0s_pieces_only(self):
        # One line a boundary a step in either run; under mpirun rank 0's copy integrates its own pieces.
        single = report_lines(plugin_log(self.reference))
        parallel = report_lines(plugin_log(os.path.join(self.case, "output")))
        self.assertEqual(len(single), BOUNDARIES * (STEPS + 1))
        self.assertEqual(len(parallel), BOUNDARIES * (STEPS + 1))
        self.assertNotEqual(parallel, single)
        self.assertEqual(report_lines(self.parallel.stdout), [])
        self.assertEqual(self.parallel.stdout.count("The case can run"), 1)
        self.assertNotIn("\033", self.parallel.stdout)  # no progress line: the launcher's output is no terminal


class TwoRanks(LoadsOnRanks):
    def test_loads_equal_a_one_process_run(self):
        with Scratch() as scratch:
            case = os.path.join(scratch, "demo")
            self.assertEqual(run("demo", case, "--steps", STEPS, *hosttest.PLUGIN_UNITS).returncode, 0)
            reference = os.path.join(scratch, "one-process-output")
            shutil.move(os.path.join(case, "output"), reference)
            parallel = mpirun("run", case, ranks=2)
            self.assertEqual(parallel.returncode, 0, parallel.stdout + parallel.stderr)
            self.assert_loads_equal_the_serial_ones(reference, os.path.join(case, "output"))


class CheckOnRanks(hosttest.DemoCaseTest):
    """Rank 0 alone reads and checks the case, and each rank predicts the turn of its own share: the report is
    one process's, word for word, and a case it refuses is refused before anything runs."""

    # A case that passes; vertices cutting the stator from a boundary of one facet, which only the last rank
    # holds; roots leaving the rotor, found on every rank (the examples are the first in the turn's order);
    # a case refused before the prediction.
    CASES = {
        "the demo": None,
        "thick vane cutting into the stator": check_test.BROKEN["thick vane cutting into the stator"][0],
        "vane root leaving the rotor": check_test.BROKEN["vane root leaving the rotor"][0],
        "profile in degrees": check_test.BROKEN["profile in degrees"][0],
    }

    def test_the_report_is_one_processs(self):
        for name, mutate in self.CASES.items():
            with self.subTest(name):
                case = self.copy_of_demo(name)
                if mutate:
                    mutate(case)
                single, parallel = run("check", case), mpirun("check", case)
                self.assertEqual(parallel.returncode, single.returncode, parallel.stderr)
                self.assertEqual(parallel.stdout, single.stdout)
                self.assertEqual(single.returncode != 0, mutate is not None)
                if mutate:
                    refused = mpirun("run", case)
                    self.assertEqual(refused.returncode, 1)
                    self.assertEqual(refused.stdout, single.stdout + "Not run.\n")
                    self.assertEqual([n for n in os.listdir(case) if n.startswith("output")], [])

    def test_a_case_rank_0_cannot_read_is_refused_once(self):
        case = self.copy_of_demo("no mesh")
        os.remove(os.path.join(case, "mesh.ply"))
        single, parallel = run("run", case), mpirun("run", case)
        self.assertEqual((parallel.returncode, parallel.stdout), (1, ""))
        # Said once, by rank 0; the launcher may add a word of its own on the ranks' status.
        self.assertIn(f"{case}: holds no mesh", single.stderr)
        self.assertTrue(parallel.stderr.startswith(single.stderr), parallel.stderr)
        self.assertEqual(parallel.stderr.count("fsi-host:"), 1, parallel.stderr)


class StoppedUnderMpirun(unittest.TestCase):
    def test_the_earlier_output_stays_and_the_partial_one_says_so(self):
        # The launcher told to stop, or rank 0, which writes the outputs, killed outright.
        cases = [("mpirun stopped", signal.SIGTERM, False), ("rank 0 killed", signal.SIGKILL, True)]
        for name, sent, at_rank0 in cases:
            with self.subTest(name), Scratch() as scratch:
                case = os.path.join(scratch, "demo")
                self.assertEqual(run("demo", case, "--steps", 2).returncode, 0)
                set_setting(case, "frame_every", 1000)
                before = snapshot(os.path.join(case, "output"))
                with open(os.path.join(scratch, "out"), "w") as out:
                    process = subprocess.Popen([*launcher(), HOST, "run", case, "--steps", str(10**6)],
                                               stdout=out, stderr=subprocess.STDOUT)
                    self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
                    # The lock names rank 0 once the run holds it; that rank writes into a folder of its ID.
                    lock = os.path.join(case, ".fsi-host.lock")
                    deadline = time.monotonic() + 120  # only against a hang
                    while True:
                        self.assertIsNone(process.poll(), "the run ended before it was stopped")
                        self.assertLess(time.monotonic(), deadline, "the run never got going")
                        with open(lock) as f:
                            rank0 = f.read().strip()
                        table = os.path.join(case, f"output.partial-{rank0}", "vanes.csv")
                        if rank0 and os.path.exists(table) and os.path.getsize(table) > 10000:
                            break
                        time.sleep(0.05)
                    os.kill(int(rank0) if at_rank0 else process.pid, sent)
                    self.assertNotEqual(process.wait(timeout=120), 0)
                self.assertEqual(snapshot(os.path.join(case, "output")), before)
                self.assertEqual(sorted(n for n in os.listdir(case) if n.startswith("output")),
                                 ["output", f"output.partial-{rank0}"])


if __name__ == "__main__":
    hosttest.main()

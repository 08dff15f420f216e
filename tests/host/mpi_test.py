"""mpirun with 3 ranks: the outputs of a one-process run, byte for byte, and the plug-in's report lines from
rank 0's copy only."""

import csv
import filecmp
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import hosttest
from hosttest import HOST, Scratch, plugin_log, report_lines, run, set_setting, snapshot

MPIEXEC = os.environ.get("FSI_MPIEXEC", "")
if not MPIEXEC:
    print("built without MPI; skipped")
    sys.exit(hosttest.SKIP)

STEPS = 5
RANKS = 3
BOUNDARIES = 8  # dealt out in file order: rank 0 gets vane0, vane3 and rotor
RANK0 = [0, 3, 6]


def launcher(ranks=RANKS):
    command = [MPIEXEC, "-np", str(ranks)]
    if os.geteuid() == 0:
        command += ["--allow-run-as-root", "--oversubscribe"]
    return command


def mpirun(*args, ranks=RANKS):
    return subprocess.run([*launcher(ranks), HOST, *map(str, args)], capture_output=True, text=True, timeout=180)


def load_rows(folder):
    with open(os.path.join(folder, "loads.csv"), newline="") as f:
        return list(csv.DictReader(f))


LOADS = ["step", "time", "rotor_angle", "boundary", "force_x", "force_y", "force_z", "torque"]
PLUGIN = ["plugin_x", "plugin_y", "plugin_z"]


class LoadsOnRanks(unittest.TestCase):
    def assert_loads_equal_the_serial_ones(self, serial_output, parallel_output, ranks):
        """Each boundary's force and torque is summed on the rank that owns it, in the same order as on one
        process, so the columns agree to the digit; the plug-in's report comes from rank 0's boundaries only."""
        serial, parallel = load_rows(serial_output), load_rows(parallel_output)
        self.assertEqual([[r[c] for c in LOADS] for r in parallel], [[r[c] for c in LOADS] for r in serial])
        boundaries = sum(1 for r in serial if r["step"] == "0")
        for i, (one, many) in enumerate(zip(serial, parallel)):
            owner = (i % boundaries) % ranks
            self.assertEqual([many[c] for c in PLUGIN], [one[c] for c in PLUGIN] if owner == 0 else ["", "", ""],
                             f"row {i}")
        self.assertTrue(filecmp.cmp(os.path.join(serial_output, "torque.csv"),
                                    os.path.join(parallel_output, "torque.csv"), shallow=False))


class ThreeRanks(LoadsOnRanks):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.case = os.path.join(cls.scratch.path, "demo")
        cls.single = run("demo", cls.case, "--steps", STEPS)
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
            self.assertTrue(os.path.isdir(os.path.join(self.case, "run", f"rank-{rank}")))

    def test_outputs_equal_a_one_process_run(self):
        output = os.path.join(self.case, "output")
        for name in ["vanes.csv", "surfaces.pvd", "static.vtp", "vanes.svg"]:
            self.assertTrue(filecmp.cmp(os.path.join(self.reference, name), os.path.join(output, name),
                                        shallow=False), name)
        frames = sorted(os.listdir(os.path.join(self.reference, "frames")))
        self.assertEqual(sorted(os.listdir(os.path.join(output, "frames"))), frames)
        _, mismatch, errors = filecmp.cmpfiles(os.path.join(self.reference, "frames"),
                                               os.path.join(output, "frames"), frames, shallow=False)
        self.assertEqual(mismatch + errors, [])

    def test_loads_equal_a_one_process_run(self):
        self.assert_loads_equal_the_serial_ones(self.reference, os.path.join(self.case, "output"), RANKS)

    def test_report_lines_come_from_rank_0s_boundaries_only(self):
        # One process reports every boundary each step, in file order; rank 0 holds boundaries 0, 3 and 6.
        single = report_lines(plugin_log(self.reference))
        self.assertEqual(len(single), BOUNDARIES * (STEPS + 1))
        expected = [line for i, line in enumerate(single) if i % BOUNDARIES in RANK0]
        self.assertEqual(report_lines(plugin_log(os.path.join(self.case, "output"))), expected)
        self.assertEqual(report_lines(self.parallel.stdout), [])
        self.assertEqual(self.parallel.stdout.count("The case can run"), 1)
        self.assertNotIn("\033", self.parallel.stdout)  # no progress line: the launcher's output is no terminal


class TwoRanks(LoadsOnRanks):
    def test_loads_equal_a_one_process_run(self):
        with Scratch() as scratch:
            case = os.path.join(scratch, "demo")
            self.assertEqual(run("demo", case, "--steps", STEPS).returncode, 0)
            reference = os.path.join(scratch, "one-process-output")
            shutil.move(os.path.join(case, "output"), reference)
            parallel = mpirun("run", case, ranks=2)
            self.assertEqual(parallel.returncode, 0, parallel.stdout + parallel.stderr)
            self.assert_loads_equal_the_serial_ones(reference, os.path.join(case, "output"), 2)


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

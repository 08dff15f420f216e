"""mpirun with 3 ranks: the outputs of a one-process run, byte for byte, and the plug-in's report lines from
rank 0's copy only."""

import filecmp
import os
import shutil
import subprocess
import sys
import unittest

import hosttest
from hosttest import HOST, Scratch, report_lines, run

MPIEXEC = os.environ.get("FSI_MPIEXEC", "")
if not MPIEXEC:
    print("built without MPI; skipped")
    sys.exit(hosttest.SKIP)

STEPS = 5
RANKS = 3
BOUNDARIES = 8  # dealt out in file order: rank 0 gets vane0, vane3 and hub
RANK0 = [0, 3, 6]


def mpirun(*args):
    launcher = [MPIEXEC, "-np", str(RANKS)]
    if os.geteuid() == 0:
        launcher += ["--allow-run-as-root", "--oversubscribe"]
    return subprocess.run([*launcher, HOST, *map(str, args)], capture_output=True, text=True, timeout=180)


class ThreeRanks(unittest.TestCase):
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

    def test_report_lines_come_from_rank_0s_boundaries_only(self):
        # One process reports every boundary each step, in file order; rank 0 holds boundaries 0, 3 and 6.
        single = report_lines(self.single.stdout)
        self.assertEqual(len(single), BOUNDARIES * (STEPS + 1))
        expected = [line for i, line in enumerate(single) if i % BOUNDARIES in RANK0]
        self.assertEqual(report_lines(self.parallel.stdout), expected)
        self.assertEqual(self.parallel.stdout.count("The case can run"), 1)
        self.assertNotIn("\033", self.parallel.stdout)  # no progress line: the launcher's output is no terminal


if __name__ == "__main__":
    hosttest.main()

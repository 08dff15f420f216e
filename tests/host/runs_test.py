"""Runs that cannot mislead: one run of a case at a time, and a run that is stopped or killed leaves the
earlier complete output as it was and its own under a name that says it is partial."""

import os
import signal
import subprocess
import time
import unittest

import hosttest
from hosttest import HOST, DemoCaseTest, run, set_setting, snapshot

LONG = 10**6  # steps: far more than a run makes before the test stops it
COLUMNS = 3 + 4 * 6  # step, time, rotor angle; four per vane


def table_rows(path):
    with open(path) as f:
        return f.read().splitlines()[1:]


class RunsOfOneCase(DemoCaseTest):
    def complete_case(self, name):
        """A copy of the demo with the output of a complete two-step run, and frames only now and then so
        that a long run is quick to stop."""
        case = self.copy_of_demo(name)
        set_setting(case, "frame_every", 1000)
        result = run("run", case, "--steps", 2)
        self.assertEqual(result.returncode, 0, result.stderr)
        return case

    def start_long_run(self, case):
        """A run of LONG steps, its output in files (a full pipe would stall it), once it is stepping."""
        out = open(os.path.join(self.scratch.path, os.path.basename(case) + ".out"), "w+")
        err = open(os.path.join(self.scratch.path, os.path.basename(case) + ".err"), "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        # The test may run where SIGINT is ignored (a background job); the run must see it as a user's.
        process = subprocess.Popen([HOST, "run", case, "--steps", str(LONG)], stdout=out, stderr=err,
                                   preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        table = os.path.join(case, f"output.partial-{process.pid}", "vanes.csv")
        deadline = time.monotonic() + 60  # only against a hang: the run steps within a second
        while not (os.path.exists(table) and len(table_rows(table)) >= 3):
            self.assertIsNone(process.poll(), "the long run ended before it was stopped")
            self.assertLess(time.monotonic(), deadline, "the long run never got going")
            time.sleep(0.02)
        return process, err

    def test_a_second_run_is_refused_while_the_first_holds_the_case(self):
        case = self.complete_case("second run")
        before = snapshot(os.path.join(case, "output"))
        first, _ = self.start_long_run(case)
        second = run("run", case, "--steps", 1)
        self.assertEqual(second.returncode, 1, second.stdout + second.stderr)
        self.assertIn(f"{case}: another run of this case is under way (process {first.pid}); not run.",
                      second.stderr)
        self.assertNotIn("Run finished", second.stdout)
        self.assertIsNone(first.poll())
        first.send_signal(signal.SIGTERM)
        self.assertEqual(first.wait(timeout=60), 128 + signal.SIGTERM)
        self.assertEqual(snapshot(os.path.join(case, "output")), before)
        # The first run's steps are all there, one after another: the second touched none of them.
        rows = table_rows(os.path.join(case, f"output.partial-{first.pid}", "vanes.csv"))
        self.assertEqual([int(row.split(",")[0]) for row in rows], list(range(len(rows))))

    def test_a_stopped_or_killed_run_leaves_the_earlier_output_and_marks_its_own_partial(self):
        for name, sent in [("SIGINT", signal.SIGINT), ("SIGTERM", signal.SIGTERM), ("SIGKILL", signal.SIGKILL)]:
            with self.subTest(name):
                case = self.complete_case(name)
                before = snapshot(os.path.join(case, "output"))
                process, err = self.start_long_run(case)
                process.send_signal(sent)
                status = process.wait(timeout=60)
                self.assertEqual(snapshot(os.path.join(case, "output")), before)
                partial = os.path.join(case, f"output.partial-{process.pid}")
                self.assertEqual(sorted(n for n in os.listdir(case) if n.startswith("output")),
                                 ["output", os.path.basename(partial)])
                rows = table_rows(os.path.join(partial, "vanes.csv"))
                if sent == signal.SIGKILL:
                    self.assertEqual(status, -signal.SIGKILL)
                else:
                    # Stopped after a whole step: every row complete, the last the step the message names.
                    self.assertEqual(status, 128 + sent)
                    err.seek(0)
                    self.assertIn(f"fsi-host: stopped by {name} after step {len(rows) - 1} of {LONG}; the "
                                  f"outputs so far are in {partial}, and {case}/output is left as it was",
                                  err.read())
                    self.assertEqual([int(row.split(",")[0]) for row in rows], list(range(len(rows))))
                    self.assertEqual({len(row.split(",")) for row in rows}, {COLUMNS})
                    self.assertTrue(os.path.exists(os.path.join(partial, "surfaces.pvd")))
                # The lock went with the process: the next run is not blocked, and replaces the output.
                again = run("run", case, "--steps", 1)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(len(table_rows(os.path.join(case, "output", "vanes.csv"))), 2)


class FullDevice(DemoCaseTest):
    def test_output_that_cannot_be_written_is_an_error(self):
        case = self.copy_of_demo("full device")
        for args in [["check", case], ["run", case, "--steps", 1], ["--help"]]:
            with self.subTest(args[0]), open("/dev/full", "w") as full:
                result = subprocess.run([HOST, *map(str, args)], stdout=full, stderr=subprocess.PIPE, text=True,
                                        timeout=120)
                self.assertEqual(result.returncode, 1)
                self.assertIn("fsi-host: standard output: write failed", result.stderr)


if __name__ == "__main__":
    hosttest.main()

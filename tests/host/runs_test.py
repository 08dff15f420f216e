"""Runs that cannot mislead: one run of a case at a time, and a run that is stopped, killed or fails part-way
leaves the earlier complete output as it was and its own under a name that says it is partial."""

import fcntl
import os
import resource
import shutil
import signal
import subprocess
import time
import unittest

import hosttest
from hosttest import HOST, DemoCaseTest, plugin_log, report_lines, run, set_setting, snapshot

LONG = 10**6  # steps: far more than a run makes before the test stops it
COLUMNS = 3 + 15 * 6  # step, time, rotor angle; eight per vane and, for a machine, its tip's contact and balance
TABLES = ["vanes.csv", "loads.csv", "torque.csv", "plugin.log"]  # the outputs that grow with every step
BOUNDARIES = 8


def table_rows(path):
    with open(path) as f:
        return f.read().splitlines()[1:]


class RunsOfOneCase(DemoCaseTest):
    # A coarse machine: its long runs step quickly, and its frames are small beside the table's size limit.
    DEMO_OPTIONS = ("--vertices", 2000)

    def complete_case(self, name):
        """A copy of the demo with the output of a complete two-step run, and frames only now and then so
        that a long run is quick to stop."""
        case = self.copy_of_demo(name)
        set_setting(case, "frame_every", 1000)
        result = run("run", case, "--steps", 2)
        self.assertEqual(result.returncode, 0, result.stderr)
        return case

    def start_long_run(self, case, plugin=None, file_size_limit=None, stepping=True):
        """A run of LONG steps, its output in files (a full pipe would stall it); with stepping, once it is
        stepping. plugin: another library to load; file_size_limit: in bytes, as `ulimit -f` sets it."""
        out = open(os.path.join(self.scratch.path, os.path.basename(case) + ".out"), "w+")
        err = open(os.path.join(self.scratch.path, os.path.basename(case) + ".err"), "w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)

        def child():
            # The test may run where SIGINT is ignored (a background job); the run must see it as a user's.
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

        args = [HOST] + (["--plugin", plugin] if plugin else []) + ["run", case, "--steps", str(LONG)]
        process = subprocess.Popen(args, stdout=out, stderr=err, preexec_fn=child)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        table = os.path.join(case, f"output.partial-{process.pid}", "vanes.csv")
        deadline = time.monotonic() + 60  # only against a hang: the run steps within a second
        while stepping and not (os.path.exists(table) and len(table_rows(table)) >= 3):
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

    def test_runs_started_at_once_name_the_one_that_holds_the_case(self):
        # Started together, the refused runs may look at the lock file before its holder has written its pid
        # in it, or while it still names the run before: each must still name the holder.
        case = self.complete_case("runs at once")
        err = [open(os.path.join(self.scratch.path, f"at-once-{i}.err"), "w+") for i in range(4)]
        for f in err:
            self.addCleanup(f.close)
        runs = [subprocess.Popen([HOST, "run", case, "--steps", str(LONG)], stdout=subprocess.DEVNULL, stderr=f)
                for f in err]
        for process in runs:
            self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
        deadline = time.monotonic() + 60
        while sum(p.poll() is not None for p in runs) < 3:
            self.assertLess(time.monotonic(), deadline, "more than one run went on")
            time.sleep(0.02)
        (holder,) = [p for p in runs if p.poll() is None]
        for process, f in zip(runs, err):
            if process is holder:
                continue
            self.assertEqual(process.returncode, 1)
            f.seek(0)
            self.assertIn(f"{case}: another run of this case is under way (process {holder.pid}); not run.",
                          f.read())
        holder.kill()
        holder.wait(timeout=60)

    def test_a_refused_run_names_a_holder_that_is_slow_to_write_its_pid(self):
        # The moment between taking the lock and writing the pid, held open: the lock file still names a run
        # that has ended when the refused run looks, and the holder's own pid comes a little later.
        case = self.complete_case("slow holder")
        ended = subprocess.Popen(["true"])
        ended.wait()
        lock = os.path.join(case, ".fsi-host.lock")
        with open(lock, "r+") as f:
            f.truncate(0)
            f.write(f"{ended.pid}\n")
            f.flush()
            fcntl.flock(f, fcntl.LOCK_EX)
            refused = subprocess.Popen([HOST, "run", case, "--steps", "1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            time.sleep(0.3)
            f.seek(0)
            f.truncate(0)
            f.write(f"{os.getpid()}\n")
            f.flush()
            out, err = refused.communicate(timeout=60)
        self.assertEqual(refused.returncode, 1, out + err)
        self.assertIn(f"another run of this case is under way (process {os.getpid()}); not run.", err)

    def test_a_lock_file_that_is_a_link_is_refused_and_its_target_untouched(self):
        case = self.complete_case("linked lock")
        target = os.path.join(self.scratch.path, "someone's file")
        with open(target, "w") as f:
            f.write("keep me\n")
        lock = os.path.join(case, ".fsi-host.lock")
        os.remove(lock)
        os.symlink(target, lock)
        result = run("run", case, "--steps", 1)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"{lock}: is a symbolic link; the lock is never taken through one", result.stderr)
        with open(target) as f:
            self.assertEqual(f.read(), "keep me\n")

    def test_no_command_writes_a_case_while_a_run_holds_it(self):
        # Each command that writes a case, told to overwrite: refused before it writes anything, naming the
        # run, which goes on over the case it started with.
        case = self.complete_case("written under a run")
        files = ["case_profile.csv", "mesh.ply", "settings.json"]

        def case_files():
            return {name: open(os.path.join(case, name), "rb").read() for name in files}

        before = case_files()
        holder, _ = self.start_long_run(case)
        names = sorted(os.listdir(case))
        for command in [("generate",), ("demo", "--steps", 0), ("openfoam",)]:
            with self.subTest(command[0]):
                result = run(command[0], case, "--overwrite", *command[1:])
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"fsi-host: {case}: another run of this case is under way (process {holder.pid}); "
                              "not written.", result.stderr)
                self.assertNotIn("Run finished", result.stdout)
                self.assertEqual(case_files(), before)
                self.assertEqual(sorted(os.listdir(case)), names)
        self.assertIsNone(holder.poll())
        holder.send_signal(signal.SIGTERM)
        self.assertEqual(holder.wait(timeout=60), 128 + signal.SIGTERM)

    def test_a_link_where_a_run_works_is_replaced_and_its_target_untouched(self):
        # A case prepared by someone else, with a link where a run makes its working folders or writes the
        # mapped profile: the run replaces the link with a folder or file of the case's own, and leaves what
        # it points to outside the case as it was.
        for name in ["run", "run/ranks", "run/ranks/rank-0", "run/case_profile.csv"]:
            with self.subTest(name):
                slug = name.replace("/", "-")
                case = self.complete_case(f"linked {slug}")
                outside = os.path.join(self.scratch.path, f"outside {slug}")
                os.makedirs(outside)
                with open(os.path.join(outside, "someone's file"), "w") as f:
                    f.write("keep me\n")
                link = os.path.join(case, name)
                if os.path.isdir(link):
                    shutil.rmtree(link)
                else:
                    os.remove(link)
                os.symlink(os.path.join(outside, "someone's file") if name.endswith(".csv") else outside, link)
                before = snapshot(outside)
                result = run("run", case, "--steps", 1)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(snapshot(outside), before)
                self.assertFalse(os.path.islink(link))
                self.assertTrue(os.path.exists(os.path.join(case, "run", "ranks", "rank-0")))
                self.assertEqual(len(table_rows(os.path.join(case, "output", "vanes.csv"))), 2)

    def test_a_partial_folder_that_cannot_be_made_is_not_named_as_holding_outputs(self):
        # An immutable case folder (chattr +i: root, and a file system that has the flag): the run cannot make
        # its partial output folder there, and says so rather than pointing to it.
        case = self.complete_case("immutable")
        before = snapshot(os.path.join(case, "output"))
        made = subprocess.run(["chattr", "+i", case], capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest(f"chattr +i does not work here ({made.stderr.strip()}): no folder can be made immutable")
        try:
            process = subprocess.Popen([HOST, "run", case, "--steps", "1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            out, err = process.communicate(timeout=120)
        finally:
            subprocess.run(["chattr", "-i", case])
        partial = os.path.join(case, f"output.partial-{process.pid}")
        self.assertEqual(process.returncode, 1, out + err)
        self.assertIn(f"fsi-host: {partial}: cannot be made (Operation not permitted); no outputs were kept "
                      f"({partial} does not exist), and {case}/output is left as it was\n", err)
        self.assertNotIn("the outputs so far are in", err)
        self.assertFalse(os.path.exists(partial))
        self.assertEqual(snapshot(os.path.join(case, "output")), before)

    def test_an_interrupted_run_leaves_the_earlier_output_and_marks_its_own_partial(self):
        # How each run ends: a signal sent once it is stepping, or a stop of its own part-way through, from
        # the plug-in's contract check or from a file grown past its size limit (a full disk, as far as the
        # writes can tell).
        stopping_plugin = os.environ["FSI_STOPPING_PLUGIN"]
        table_limit = 2**20  # bytes: the static surfaces fit, the table outgrows it within a few thousand steps
        cases = [
            ("SIGINT", dict(send=signal.SIGINT, status=128 + signal.SIGINT)),
            ("SIGTERM", dict(send=signal.SIGTERM, status=128 + signal.SIGTERM)),
            ("SIGKILL", dict(send=signal.SIGKILL, status=-signal.SIGKILL)),
            ("contract stop", dict(plugin=stopping_plugin, status=-signal.SIGABRT,
                                   said="Assertion `idToIndex.find(vertexIDs[i]) != idToIndex.end()' failed.")),
            # Whichever table outgrows the limit first stops the run.
            ("full disk", dict(file_size_limit=table_limit, status=1,
                               said_one_of=[f"{{partial}}/{table}: write failed" for table in TABLES])),
        ]
        for name, how in cases:
            with self.subTest(name):
                case = self.complete_case(name)
                before = snapshot(os.path.join(case, "output"))
                process, err = self.start_long_run(case, plugin=how.get("plugin"),
                                                   file_size_limit=how.get("file_size_limit"),
                                                   stepping="send" in how)
                if "send" in how:
                    process.send_signal(how["send"])
                status = process.wait(timeout=120)
                err.seek(0)
                said = err.read()
                self.assertEqual(status, how["status"], said)
                self.assertEqual(snapshot(os.path.join(case, "output")), before)
                partial = os.path.join(case, f"output.partial-{process.pid}")
                self.assertEqual(sorted(n for n in os.listdir(case) if n.startswith("output")),
                                 ["output", os.path.basename(partial)])
                rows = table_rows(os.path.join(partial, "vanes.csv"))
                self.assertGreater(len(rows), 1)
                if "said" in how:
                    self.assertIn(how["said"].format(partial=partial), said)
                if "said_one_of" in how:
                    self.assertTrue(any(s.format(partial=partial) in said for s in how["said_one_of"]), said)
                if how["status"] == 1:
                    # fsi-host saw the failure itself: it names both folders.
                    self.assertIn(f"; the outputs so far are in {partial}, and {case}/output is left as it was",
                                  said)
                if how.get("send") in (signal.SIGINT, signal.SIGTERM):
                    # Stopped after a whole step: every row complete, the last the step the message names.
                    self.assertIn(f"fsi-host: stopped by {name} after step {len(rows) - 1} of {LONG}; the "
                                  f"outputs so far are in {partial}, and {case}/output is left as it was", said)
                    self.assertEqual([int(row.split(",")[0]) for row in rows], list(range(len(rows))))
                    self.assertEqual({len(row.split(",")) for row in rows}, {COLUMNS})
                    self.assertTrue(os.path.exists(os.path.join(partial, "surfaces.pvd")))
                    # The plug-in's lines are with them, up to the same step.
                    self.assertEqual(len(report_lines(plugin_log(partial))), BOUNDARIES * len(rows))
                # The lock went with the process: the next run is not blocked, and replaces the output.
                again = run("run", case, "--steps", 1)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(len(table_rows(os.path.join(case, "output", "vanes.csv"))), 2)
                # Its summary names what the interrupted run left.
                self.assertIn(f"\nLeft by runs that did not complete: {partial}/ (delete when no longer needed)\n",
                              again.stdout)

    def test_the_summary_names_only_what_runs_no_longer_under_way_left(self):
        case = self.complete_case("left behind")
        self.assertNotIn("Left by runs", run("run", case, "--steps", 1).stdout)
        ended = subprocess.Popen(["true"])
        ended.wait()
        running = subprocess.Popen(["sleep", "60"])
        self.addCleanup(lambda: (running.kill(), running.wait()))
        # (folder name, whether the summary names it): by process ID, only of processes that have ended.
        folders = [
            (f"output.partial-{ended.pid}", True),
            ("output.partial-999999999", True),
            (f"output.partial-{running.pid}", False),
            ("output.partial-notapid", False),
            ("output.partial-", False),
            ("output.old-12", False),
        ]
        for name, _ in folders:
            os.mkdir(os.path.join(case, name))
        # A file of such a name is no folder a run left.
        with open(os.path.join(case, "output.partial-7"), "w"):
            pass
        result = run("run", case, "--steps", 1)
        self.assertEqual(result.returncode, 0, result.stderr)
        named = sorted((f"{case}/{name}/" for name, left in folders if left), key=lambda p: int(p[:-1].rsplit("-")[-1]))
        self.assertIn(f"\nLeft by runs that did not complete: {', '.join(named)} (delete when no longer needed)\n",
                      result.stdout)
        # The run's own partial folder became the output; those of other runs are left as they were.
        self.assertEqual(sorted(n for n in os.listdir(case) if n.startswith("output")),
                         sorted(["output", "output.partial-7"] + [name for name, _ in folders]))


class PredictionScratch(unittest.TestCase):
    """The check predicts a turn with the plug-in in a scratch folder of the temporary folder: it goes however the
    check ends."""

    @classmethod
    def setUpClass(cls):
        # A mesh whose prediction takes long enough to be caught at it.
        cls.scratch = hosttest.Scratch()
        cls.case = os.path.join(cls.scratch.path, "case")
        result = run("generate", cls.case, "--vertices", 200000)
        assert result.returncode == 0, result.stderr

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def temporary_folder(self, name):
        """A temporary folder of the test's own, the check's TMPDIR."""
        folder = os.path.join(self.scratch.path, name)
        os.mkdir(folder)
        return folder

    def check(self, tmpdir, **how):
        return subprocess.run([HOST, "check", self.case], env=dict(os.environ, TMPDIR=tmpdir), timeout=300, **how)

    def start_check(self, tmpdir):
        """A check, once its prediction has made its scratch folder."""
        def child():
            # The test may run where SIGINT is ignored (a background job); the check must see it as a user's.
            signal.signal(signal.SIGINT, signal.SIG_DFL)

        process = subprocess.Popen([HOST, "check", self.case], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=dict(os.environ, TMPDIR=tmpdir), preexec_fn=child)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        deadline = time.monotonic() + 120  # only against a hang
        while not any(n.startswith("fsi-host-predict-") for n in os.listdir(tmpdir)):
            self.assertIsNone(process.poll(), "the check ended before its prediction was seen")
            self.assertLess(time.monotonic(), deadline, "the check's prediction never began")
            time.sleep(0.001)
        return process

    def test_a_check_stopped_by_a_signal_leaves_no_scratch_folder(self):
        for stop in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(stop.name):
                tmpdir = self.temporary_folder(stop.name)
                process = self.start_check(tmpdir)
                process.send_signal(stop)
                # Ended by the signal, as a check always was: only once its folder is gone.
                self.assertEqual(process.wait(timeout=120), -stop)
                self.assertEqual(os.listdir(tmpdir), [])

    def test_the_next_check_removes_what_a_killed_one_left(self):
        tmpdir = self.temporary_folder("killed")
        process = self.start_check(tmpdir)
        process.kill()
        process.wait(timeout=120)
        self.assertEqual(len(os.listdir(tmpdir)), 1)  # SIGKILL cannot be caught
        # Beside it, folders the next check must keep: a prediction's of a process that runs, names that hold
        # no process ID, someone else's.
        running = subprocess.Popen(["sleep", "60"])
        self.addCleanup(lambda: (running.kill(), running.wait()))
        kept = [f"fsi-host-predict-{running.pid}-abcdef", "fsi-host-predict-notapid", "fsi-host-predict-12",
                "someone's"]
        for name in kept:
            os.mkdir(os.path.join(tmpdir, name))
        result = self.check(tmpdir, capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(sorted(os.listdir(tmpdir)), sorted(kept))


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

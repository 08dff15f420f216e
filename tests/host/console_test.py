"""The console of a run: on a terminal one progress line that is never blank while the run goes on and is left
at the last step; the plug-in's lines in plugin.log, and on the console only when plugin_console asks, each on a
row of its own above the progress; off a terminal, no line rewritten at all."""

import os
import pty
import re
import select
import subprocess
import termios
import time
import unittest

import hosttest
from hosttest import HOST, REPORT_PREFIX, DemoCaseTest, plugin_log, report_lines, run, set_setting

STEPS = 300
BOUNDARIES = 8  # vane0 .. vane5, rotor, stator
MOVING = 6
PROGRESS = re.compile(r"^step (\d+)/(\d+)  time \S+  rotor angle \S+ degrees$")
# How every progress text begins, and no other line on the console: a row in the middle of being overwritten
# by the next progress text still shows it.
PROGRESS_START = "step "
DIAGNOSTIC = "Determining vane offsets"  # the plug-in's first line of its vane diagnostics, each moving boundary


class Row:
    """A terminal's current row as the bytes leave it: a printable byte overwrites the cell at the cursor, CR
    returns to column 0, ESC [ K clears from the cursor to the end, LF ends the row and starts a new one."""

    def __init__(self):
        self.cells = bytearray()
        self.column = 0
        self.escape = None  # the bytes of an escape sequence after ESC, until it is complete
        self.rows = []  # the rows ended so far

    def feed(self, byte):
        """Returns "cleared" when the byte completes ESC [ K, "ended" when it ends a row, else None."""
        if self.escape is not None:
            self.escape.append(byte)
            if len(self.escape) == 1 and byte != ord("["):
                self.escape = None
            elif len(self.escape) > 1 and 0x40 <= byte <= 0x7E:
                sequence, self.escape = bytes(self.escape), None
                if sequence == b"[K":
                    del self.cells[self.column :]
                    return "cleared"
            return None
        if byte == 0x1B:
            self.escape = bytearray()
        elif byte == ord("\r"):
            self.column = 0
        elif byte == ord("\n"):
            self.rows.append(self.text)
            self.cells, self.column = bytearray(), 0
            return "ended"
        elif byte >= 0x20:
            if self.column < len(self.cells):
                self.cells[self.column] = byte
            else:
                self.cells.append(byte)
            self.column += 1
        return None

    @property
    def text(self):
        return self.cells.decode(errors="replace")

    def shows_progress(self):
        return self.text.startswith(PROGRESS_START)


def on_terminal(*args):
    """fsi-host with args, its standard output and standard error on one pseudo-terminal: its status and every
    byte it wrote there."""
    leader, follower = pty.openpty()
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.ONLCR  # the bytes as written, without a CR put before each LF
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    process = subprocess.Popen([HOST, *map(str, args)], stdin=subprocess.DEVNULL, stdout=follower, stderr=follower)
    os.close(follower)
    output = bytearray()
    deadline = time.monotonic() + 120  # only against a hang
    try:
        while time.monotonic() < deadline:
            if not select.select([leader], [], [], 1)[0]:
                continue
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the terminal is gone once the program has ended
                break
            if not chunk:
                break
            output += chunk
    finally:
        os.close(leader)
        if process.poll() is None and time.monotonic() >= deadline:
            process.kill()
    return process.wait(timeout=60), bytes(output)


def final_progress(test, rows, steps):
    """The summary follows the progress row, which was left at the last step."""
    finished = next((i for i, row in enumerate(rows) if row.startswith("Run finished")), None)
    test.assertIsNotNone(finished, "\n".join(rows))
    last = PROGRESS.match(rows[finished - 1])
    test.assertIsNotNone(last, rows[finished - 1])
    test.assertEqual((int(last.group(1)), int(last.group(2))), (steps, steps))


class OnATerminal(DemoCaseTest):
    # A coarse machine: its steps are quick, and a run of many of them is over in a few seconds.
    DEMO_OPTIONS = ("--vertices", 2000)

    def test_the_progress_line_is_never_blank_and_the_plugins_lines_go_to_its_log(self):
        # With the plug-in's diagnostics on as well: every line it writes goes to the log, not only its reports.
        for options in [(), ("--debug",)]:
            with self.subTest(options=options):
                case = self.copy_of_demo(f"progress {options}")
                status, output = on_terminal(*options, "run", case, "--steps", STEPS)
                self.assertEqual(status, 0, output.decode(errors="replace"))
                row = Row()
                started = False
                for i, byte in enumerate(output):
                    event = row.feed(byte)
                    started = started or row.shows_progress()
                    if started and event == "ended":
                        break  # the progress line ended before the summary
                    if started:
                        self.assertTrue(row.shows_progress(),
                                        f"byte {i} ({output[max(0, i - 40) : i + 1]!r}) leaves the row as "
                                        f"{row.text!r}")
                self.assertTrue(started, output.decode(errors="replace"))
                for byte in output[i + 1 :]:
                    row.feed(byte)
                final_progress(self, row.rows, STEPS)
                # One row for the whole run: nothing of the plug-in's was let onto the console.
                self.assertEqual(sum(1 for r in row.rows if r.startswith(PROGRESS_START)), 1)
                self.assertEqual(report_lines("\n".join(row.rows)), [])
                self.assertNotIn(DIAGNOSTIC, output.decode(errors="replace"))
                log = plugin_log(os.path.join(case, "output"))
                self.assertEqual(len(report_lines(log)), BOUNDARIES * (STEPS + 1))
                self.assertEqual(log.count(DIAGNOSTIC), MOVING * (STEPS + 1) if options else 0)
                self.assertIn(f"Plug-in log: {case}/output/plugin.log", row.rows)

    def test_the_plugins_lines_when_asked_each_on_a_row_of_its_own_with_the_progress_redrawn_after_it(self):
        steps = 20
        case = self.copy_of_demo("plugin console")
        set_setting(case, "plugin_console", True)
        status, output = on_terminal("run", case, "--steps", steps)
        self.assertEqual(status, 0, output.decode(errors="replace"))
        row = Row()
        started = awaiting = False
        for i, byte in enumerate(output):
            event = row.feed(byte)
            started = started or row.shows_progress()
            if event == "cleared" and awaiting:
                # The first thing written after a line of the plug-in's is the progress again.
                self.assertTrue(row.shows_progress(), f"byte {i} leaves the row as {row.text!r}")
                awaiting = False
            if event == "ended" and started and row.rows[-1].startswith(REPORT_PREFIX):
                awaiting = True
        self.assertFalse(awaiting, "the progress is not redrawn after the last line of the plug-in's")
        # Each line whole on its row, with nothing left of the progress it was written over.
        on_console = [r for r in row.rows if r.startswith(REPORT_PREFIX)]
        self.assertEqual(on_console, report_lines(plugin_log(os.path.join(case, "output"))))
        self.assertEqual(len(on_console), BOUNDARIES * (steps + 1))
        for line in on_console:
            self.assertRegex(line, r"^Area integral of p = \S+, \S+, \S+$")
        final_progress(self, row.rows, steps)


class OffATerminal(DemoCaseTest):
    def test_no_line_is_rewritten_and_the_plugins_lines_are_plain_when_asked(self):
        steps = 3
        for console in [False, True]:
            with self.subTest(plugin_console=console):
                case = self.copy_of_demo(f"pipe {console}")
                set_setting(case, "plugin_console", console)
                result = run("run", case, "--steps", steps)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn("\r", result.stdout)
                self.assertNotIn("\033", result.stdout)
                logged = report_lines(plugin_log(os.path.join(case, "output")))
                self.assertEqual(len(logged), BOUNDARIES * (steps + 1))
                self.assertEqual(report_lines(result.stdout), logged if console else [])
                self.assertIn(f"\nPlug-in log: {case}/output/plugin.log\n", result.stdout)


if __name__ == "__main__":
    hosttest.main()

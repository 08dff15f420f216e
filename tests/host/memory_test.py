"""fsi-host's memory does not grow with the number of steps: the peak resident size of a long run of the demo
case is that of a short one. Frames only at the first and the last step, so that the disk is not the test."""

import json
import os
import subprocess
import unittest

import hosttest
from hosttest import HOST

SHORT, LONG = 1000, 60000
# Keeping every step's vane samples took about 300 bytes a step.
MOST_GROWTH_KB = 2 * 1024


def peak_resident_kb(*args):
    """The peak resident size of fsi-host with args, from the kernel's accounting of that one child."""
    process = subprocess.Popen([HOST, *map(str, args)], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    stderr = process.stderr.read().decode()
    process.stderr.close()
    assert os.waitstatus_to_exitcode(status) == 0, stderr
    return usage.ru_maxrss


class FlatMemory(hosttest.DemoCaseTest):
    # A coarse machine, so that the long run is quick: what grows with the steps does not grow with the mesh.
    DEMO_OPTIONS = ("--vertices", 2000)

    def test_a_long_run_peaks_where_a_short_one_does(self):
        case = self.copy_of_demo("long run")
        path = os.path.join(case, "settings.json")
        with open(path) as f:
            settings = json.load(f)
        settings["frame_every"] = LONG + 1
        with open(path, "w") as f:
            json.dump(settings, f)
        short = peak_resident_kb("run", case, "--steps", SHORT)
        long = peak_resident_kb("run", case, "--steps", LONG)
        self.assertLess(long - short, MOST_GROWTH_KB, f"{short} kB after {SHORT} steps, {long} kB after {LONG}")


if __name__ == "__main__":
    hosttest.main()

#!/usr/bin/env python3
"""A generated compressor of low volume ratio (rotor 1.2, ratio about 2.1) on a coarse mesh, run by
rhoPimpleFoam for one revolution in the light gas, its mesh moved by the plug-in through the adapter.
While the chamber that starts near its largest volume is compressed, its pressure against its volume per
mass follows the adiabatic exponent 1.4 of a sealed chamber within 1 %: the mesh motion conserves volume
and the gas's mass. All chambers together keep their gas (what leaks from one goes to the next), and the
reference chamber's own loss through the tip gaps stays near the measured 4.6 %.

    chamber_law_test.py FSI_HOST RUN_CASE CHAMBER_LAW ADAPTER PLUGIN
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

MACHINE = ["--gas", "light", "--seal-gap", "0.45", "--columns", "10", "--rows", "5"]
GAMMA = 1.4
EXPONENT = 0.01  # relative, on the fitted n
ALL_CHAMBERS = 0.002  # the largest change of all chambers' mass together, relative
REFERENCE_LOSS = 0.06  # the reference chamber's own loss over the turn
REFERENCE = re.compile(r"^reference chamber (\d+): (.*)$", re.M)
TOTAL = re.compile(r"^all chambers: mass change (\S+), largest (\S+)$", re.M)


def run(args, env=None):
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done.stdout


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    fsi_host, run_case, chamber_law, adapter, plugin = (os.path.abspath(a) for a in sys.argv[1:])
    if not shutil.which("rhoPimpleFoam") or not os.path.isfile(adapter):
        print("no OpenFOAM programs or no adapter: skipped")
        return 77
    env = dict(os.environ, WM_PROJECT_DIR="/usr/share/openfoam", FSI_FOAM_ADAPTER=adapter, FSI_PLUGIN=plugin)
    with tempfile.TemporaryDirectory() as work:
        case = os.path.join(work, "light")
        run([fsi_host, "openfoam", case, *MACHINE])
        print(run([run_case, case, "--solver", "rhoPimpleFoam"], env=env).strip())
        text = run([sys.executable, chamber_law, case])
        print(text.strip())
    ref = REFERENCE.search(text)
    total = TOTAL.search(text)
    if not ref or not total:
        sys.exit("chamber-law printed no reference chamber or no total")
    fields = ref.group(2).split()
    got = dict(zip(fields[0::2], fields[1::2]))
    failures = []
    if got["n"] == "-" or abs(float(got["n"]) / GAMMA - 1.0) > EXPONENT:
        failures.append(f"chamber {ref.group(1)}: fitted n {got['n']} is not {GAMMA} within {EXPONENT:.0%}")
    if float(total.group(2)) > ALL_CHAMBERS:
        failures.append(f"all chambers' mass changed by up to {total.group(2)}")
    if not 0.0 <= float(got["lost"]) < REFERENCE_LOSS:
        failures.append(f"chamber {ref.group(1)} lost {got['lost']} of its gas")
    if abs(float(got["turn"]) - 360.0) > 0.5:
        failures.append(f"the run covered {got['turn']} degrees, not a turn")
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

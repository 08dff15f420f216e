#!/usr/bin/env python3
"""A generated compressor of low volume ratio (rotor 1.2, ratio about 2.1), run by rhoPimpleFoam for one
revolution, its mesh moved by the plug-in through the adapter, against the adiabatic law of a sealed
chamber (n 1.4), on the chamber that starts near its largest volume:

- in the light gas, on a coarse mesh: while the chamber is compressed, its pressure against its volume per
  mass follows the exponent 1.4 within 1 %, which only holds if the mesh motion conserves volume and the
  gas's mass; all chambers together keep their gas (what leaks from one goes to the next), and the
  chamber's own loss through the tip gaps stays near the measured 4.6 %;
- in air (`air` on the command line; the default mesh, 5760 steps): its mean pressure follows
  p0 (V0/V)^1.4 within 10 % over the revolution (9.1 % measured) while p V^1.0 departs by more than 25 %
  (42 %), and it loses under 2 % of its gas (1.05 %).

    chamber_law_test.py FSI_HOST RUN_CASE CHAMBER_LAW ADAPTER PLUGIN [light|air]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Per gas: the machine and mesh, and the bounds.
CASES = {
    "light": dict(machine=["--sealed", "--gas", "light", "--seal-gap", "0.45", "--columns", "10", "--rows", "5"],
                  loss=0.06),
    # The coarse mesh stops at 217 degrees in air; the default one runs the revolution.
    "air": dict(machine=["--sealed", "--gas", "air", "--seal-gap", "0.45"], loss=0.02, law=0.10, isothermal=0.25),
}
GAMMA = 1.4
EXPONENT = 0.01  # relative, on the fitted n
ALL_CHAMBERS = 0.002  # the largest change of all chambers' mass together, relative
REFERENCE = re.compile(r"^reference chamber (\d+): (.*)$", re.M)
TOTAL = re.compile(r"^all chambers: mass change (\S+), largest (\S+)$", re.M)


def run(args, env=None):
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done.stdout


def main():
    if len(sys.argv) not in (6, 7) or (len(sys.argv) == 7 and sys.argv[6] not in CASES):
        sys.exit(__doc__)
    fsi_host, run_case, chamber_law, adapter, plugin = (os.path.abspath(a) for a in sys.argv[1:6])
    gas = sys.argv[6] if len(sys.argv) == 7 else "light"
    bounds = CASES[gas]
    if not shutil.which("rhoPimpleFoam") or not os.path.isfile(adapter):
        print("no OpenFOAM programs or no adapter: skipped")
        return 77
    env = dict(os.environ, WM_PROJECT_DIR="/usr/share/openfoam", FSI_FOAM_ADAPTER=adapter, FSI_PLUGIN=plugin)
    with tempfile.TemporaryDirectory() as work:
        case = os.path.join(work, gas)
        run([fsi_host, "openfoam", case, *bounds["machine"]])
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
    if gas == "light" and (got["n"] == "-" or abs(float(got["n"]) / GAMMA - 1.0) > EXPONENT):
        failures.append(f"chamber {ref.group(1)}: fitted n {got['n']} is not {GAMMA} within {EXPONENT:.0%}")
    if "law" in bounds and not float(got["law"]) < bounds["law"]:
        failures.append(f"chamber {ref.group(1)}: {got['law']} off p0 (V0/V)^{GAMMA}, not within {bounds['law']}")
    if "isothermal" in bounds and not float(got["isothermal"]) > bounds["isothermal"]:
        failures.append(f"chamber {ref.group(1)}: p V^1.0 only {got['isothermal']} off, not beyond "
                        f"{bounds['isothermal']}")
    if float(total.group(2)) > ALL_CHAMBERS:
        failures.append(f"all chambers' mass changed by up to {total.group(2)}")
    if not 0.0 <= float(got["lost"]) < bounds["loss"]:
        failures.append(f"chamber {ref.group(1)} lost {got['lost']} of its gas")
    if abs(float(got["turn"]) - 360.0) > 0.5:
        failures.append(f"the run covered {got['turn']} degrees, not a turn")
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The 50 mm compressor at 1500 rpm in air, with its suction and discharge ports, run by rhoPimpleFoam for two
revolutions (the last one summarized by fsi-host openfoam-summary) against what holds for any compressor:

- zero-rise: with the discharge at the suction pressure the chambers only carry the gas across, so the mass
  delivered over a revolution is the suction density times the displacement the moving mesh sweeps:
  volumetric efficiency 1 within 2 %; what comes in at suction goes out at discharge within 0.1 %.
- ratio-2: at a pressure ratio of 2 the walls' work on the gas is the shaft's and the vanes' slide's:
  shaft + slide power equals the chambers' indicated power (the sum of -p dV) within 3 %.
- resolutions: at zero rise the default mesh and one of half as many columns and rows again deliver within
  3 % of each other.
- processors: at zero rise four processors deliver what one does, within 1e-6 relative.

At zero rise and at the ratio 2 the vanes' force balance from OpenFOAM's forces keeps the energy: the shaft
that drives the rotor and the vanes supplies the walls' work on the gas and the friction's, within 0.1 %.

    compressor_test.py FSI_HOST RUN_CASE ADAPTER PLUGIN zero-rise|ratio-2|resolutions|processors
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

MACHINE = ["--unit", "mm", "--rpm", "1500", "--stator-radius", "25", "--eccentricity", "2", "--thickness", "2",
           "--tip-radius", "2", "--length", "30", "--seal-gap", "0.2", "--suction", "1e5"]
# Half as many cells again each way; both meshes at the same steps, so that only the mesh differs.
FINER = ["--columns", "30", "--rows", "15"]
SAME_STEPS = ["--steps", "1800"]


def run(args, env=None):
    done = subprocess.run(args, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout[-3000:]}\n{done.stderr[-3000:]}")
    return done.stdout


def summary(tools, work, name, discharge, extra=(), procs=1):
    fsi_host, run_case, env = tools
    case = os.path.join(work, name)
    run([fsi_host, "openfoam", case, *MACHINE, "--discharge", discharge, *extra])
    print(run([run_case, case, "--solver", "rhoPimpleFoam", "--revolutions", "2", "--procs", str(procs)],
              env=env).strip())
    with open(os.path.join(case, "fsi-summary.json")) as f:
        s = json.load(f)
    if not os.path.isfile(os.path.join(case, "fsi-pv.svg")):
        sys.exit(f"{case}: no fsi-pv.svg")
    return s, case


def energy_balance(s, failures):
    """The vanes' balance from OpenFOAM's forces: the shaft that drives the rotor and the vanes' slot
    reactions supplies what the walls give the gas and what friction takes, within 0.1 %."""
    v = s["vanes"]
    given = s["shaft_power_W"] + s["slide_power_W"] + v["friction_power_W"]
    print(f"driven shaft {v['driven_shaft_power_W']:.6f} W against shaft + slide + friction {given:.6f} W; "
          f"peak tip force {v['peak_tip_force_N']:.4f} N, lift-off {v['tip_lift_off']}")
    if not abs(v["driven_shaft_power_W"] / given - 1.0) < 1e-3:
        failures.append(f"driven shaft {v['driven_shaft_power_W']} W is not {given} W within 0.1 %")


def port_balance(case):
    """The mass in at suction against the mass out at discharge over the last revolution, from the
    adapter's table."""
    table = os.path.join(case, "postProcessing", "fsiVaneMotion", "0", "motion.dat")
    rows = [[float(x) for x in line.split()] for line in open(table) if not line.startswith("#")]
    with open(os.path.join(case, "fsi-compressor.json")) as f:
        period = json.load(f)["revolution_s"]
    dt = rows[1][0] - rows[0][0]
    last = [r for r in rows if r[0] > rows[-1][0] - period + dt / 2]
    return -sum(r[-2] for r in last) * dt, sum(r[-1] for r in last) * dt


def main():
    if len(sys.argv) != 6 or sys.argv[5] not in ("zero-rise", "ratio-2", "resolutions", "processors"):
        sys.exit(__doc__)
    fsi_host, run_case, adapter, plugin = (os.path.abspath(a) for a in sys.argv[1:5])
    check = sys.argv[5]
    if not shutil.which("rhoPimpleFoam") or not os.path.isfile(adapter):
        print("no OpenFOAM programs or no adapter: skipped")
        return 77
    env = dict(os.environ, WM_PROJECT_DIR="/usr/share/openfoam", FSI_FOAM_ADAPTER=adapter, FSI_PLUGIN=plugin,
               FSI_HOST=fsi_host)
    tools = (fsi_host, run_case, env)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        if check == "zero-rise":
            s, case = summary(tools, work, "zero", "1e5")
            ve = s["volumetric_efficiency"]
            print(f"volumetric efficiency {ve:.5f}")
            if not abs(ve - 1.0) < 0.02:
                failures.append(f"volumetric efficiency {ve} is not 1 within 2 %")
            drawn, delivered = port_balance(case)
            print(f"drawn {drawn:.6e} kg, delivered {delivered:.6e} kg over the last revolution")
            if not abs(delivered / drawn - 1.0) < 1e-3:
                failures.append(f"delivered {delivered} kg of {drawn} kg drawn in")
            if s["revolutions"] != 2:
                failures.append(f"{s['revolutions']} revolutions summarized, not 2")
            energy_balance(s, failures)
        elif check == "ratio-2":
            s, _ = summary(tools, work, "ratio2", "2e5")
            walls = s["shaft_power_W"] + s["slide_power_W"]
            indicated = s["indicated_power_W"]
            print(f"shaft {s['shaft_power_W']:.4f} W + slide {s['slide_power_W']:.4f} W = {walls:.4f} W against "
                  f"indicated {indicated:.4f} W")
            if not indicated > 0 or not abs(walls / indicated - 1.0) < 0.03:
                failures.append(f"shaft + slide {walls} W is not the indicated {indicated} W within 3 %")
            energy_balance(s, failures)
        elif check == "resolutions":
            coarse, _ = summary(tools, work, "coarse", "1e5", SAME_STEPS)
            fine, _ = summary(tools, work, "fine", "1e5", FINER + SAME_STEPS)
            a, b = coarse["delivered_mass_kg_per_rev"], fine["delivered_mass_kg_per_rev"]
            print(f"delivered {a:.6e} kg (default mesh), {b:.6e} kg (30 columns, 15 rows)")
            if not abs(b / a - 1.0) < 0.03:
                failures.append(f"the two meshes deliver {a} and {b} kg, not within 3 %")
        else:
            one, _ = summary(tools, work, "one", "1e5")
            four, _ = summary(tools, work, "four", "1e5", procs=4)
            a, b = one["delivered_mass_kg_per_rev"], four["delivered_mass_kg_per_rev"]
            print(f"delivered {a:.10e} kg (1 processor), {b:.10e} kg (4)")
            if not abs(b / a - 1.0) < 1e-6:
                failures.append(f"1 and 4 processors deliver {a} and {b} kg, not within 1e-6")
    for f in failures:
        print("FAILED", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""fsi-host's main job at the scale of a real mesh: a generated machine of about 1e6 surface vertices run
without frames, with compressed frames every 10 steps, with the ASCII frames of before, and on 4 ranks, each
figure from what the run itself prints and /usr/bin/time; then the whole run without frames on 1, 2 and 4
ranks, its wall time and each rank's peak memory against one rank's shared out plus what every rank holds
whatever the mesh (a rank's peak on a machine of 1e3 vertices). Prints the figures beside their targets.

    bench/host/run_figures.py FSI_HOST [--vertices N] [--steps N] [--work DIR] [--mpiexec PATH]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys


def run(command, env=None):
    """The command under /usr/bin/time: its standard output, wall seconds and max RSS in bytes."""
    timed = ["/usr/bin/time", "-f", "TIME %e %M", *command]
    result = subprocess.run(timed, capture_output=True, text=True, env=env)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stdout[-2000:]}\n{result.stderr[-2000:]}")
    wall, rss = re.findall(r"TIME ([\d.]+) (\d+)", result.stderr)[-1]
    return result.stdout, float(wall), int(rss) * 1024


def figures(out):
    """From the run's own lines."""
    f = {}
    m = re.search(r"Run finished: (\d+) steps on (\d+) process.*?, ([\d.]+) s in all", out)
    f["steps"], f["ranks"], f["stepping"] = int(m[1]), int(m[2]), float(m[3])
    m = re.search(r"Time: plug-in ([\d.]+) s \(moving the vanes ([\d.]+) s, taking the field ([\d.]+) s\), "
                  r"field evaluation ([\d.]+) s, frames ([\d.]+) s, the rest ([\d.]+) s", out)
    f["plugin"], f["field"], f["frames"], f["rest"] = float(m[1]), float(m[4]), float(m[5]), float(m[6])
    m = re.search(r"Memory: peak resident (\d+) MB, of which the plug-in's heap (\d+) MB", out)
    f["peak"], f["plugin_heap"] = float(m[1]) * 1e6, float(m[2]) * 1e6
    m = re.search(r"Memory: .*\(per rank: ([\d, ]+) MB\)", out)
    f["peaks"] = [float(p) * 1e6 for p in m[1].split(",")] if m else [f["peak"]]
    m = re.search(r"Frames: ([\d.]+) MB of arrays in ([\d.]+) MB of files .*?, (\d+) MB/s", out)
    if m:
        f["payload"], f["files"], f["rate"] = float(m[1]) * 1e6, float(m[2]) * 1e6, float(m[3])
    return f


def folder_bytes(path):
    return sum(os.path.getsize(os.path.join(root, n)) for root, _, names in os.walk(path) for n in names)


def settings(case, **values):
    path = os.path.join(case, "settings.json")
    with open(path) as f:
        s = json.load(f)
    s.update(values)
    with open(path, "w") as f:
        json.dump(s, f, indent=2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("--vertices", type=int, default=1_000_000)
    parser.add_argument("--steps", type=int, default=40)
    parser.add_argument("--work", default="build/bench-host")
    parser.add_argument("--mpiexec", default=shutil.which("mpiexec") or "")
    a = parser.parse_args()
    os.makedirs(a.work, exist_ok=True)
    case = os.path.join(a.work, f"machine-{a.vertices}")
    # A case kept from before generate wrote mesh.ply is generated again, so that the figures are of the
    # mesh a user gets.
    if not os.path.exists(os.path.join(case, "mesh.ply")):
        subprocess.run([a.host, "generate", case, "--vertices", str(a.vertices), "--steps", str(a.steps),
                        "--overwrite"], check=True, capture_output=True)
    settings(case, steps=a.steps)
    check, check_wall, _ = run([a.host, "check", case])
    m = re.search(r"(\d+) vertices, (\d+) facets", check)
    vertices, facets = int(m[1]), int(m[2])
    # The mesh's own arrays as fsi-host holds them: coordinates and ID per vertex, three corners per facet.
    mesh_bytes = vertices * (3 * 8 + 8) + facets * 3 * 8

    rows = []
    settings(case, frame_every=0, frames="moving", frame_format="binary")
    out, wall, rss = run([a.host, "run", case])
    bare = figures(out)
    settings(case, frame_every=10)
    out, wall_frames, rss_frames = run([a.host, "run", case])
    framed = figures(out)
    binary_frame = folder_bytes(os.path.join(case, "output", "frames", "000010"))
    settings(case, frame_format="ascii")
    out, _, _ = run([a.host, "run", case, "--steps", "10"])
    ascii_frame = folder_bytes(os.path.join(case, "output", "frames", "000010"))
    settings(case, frame_format="binary")
    parallel = None

    def launcher(ranks):
        return [a.mpiexec, "-np", str(ranks)] + (["--allow-run-as-root", "--oversubscribe"] if os.geteuid() == 0 else [])

    if a.mpiexec:
        out, wall4, rss4 = run([*launcher(4), a.host, "run", case])
        parallel = figures(out)

    # The whole run without frames on 1, 2 and 4 ranks (one rank started plainly, as a user would), and what a
    # rank holds whatever the mesh: its peak on the smallest machine, on as many ranks.
    settings(case, frame_every=0)
    small = os.path.join(a.work, "machine-1000")
    if not os.path.exists(os.path.join(small, "mesh.ply")):
        subprocess.run([a.host, "generate", small, "--vertices", "1000", "--overwrite"], check=True,
                       capture_output=True)
    settings(small, steps=1, frame_every=0)
    scaling = []
    for ranks in [1, 2, 4] if a.mpiexec else [1]:
        start = launcher(ranks) if ranks > 1 else []
        # The faster of two runs: the machine is shared, and a run is only ever slowed by the others.
        (out, wall_n, _), (_, again, _) = (run([*start, a.host, "run", case]) for _ in range(2))
        wall_n = min(wall_n, again)
        base, _, _ = run([*start, a.host, "run", small])
        scaling.append((ranks, wall_n, figures(out)["peaks"], max(figures(base)["peaks"])))

    steps = bare["steps"] + 1
    per_step = bare["stepping"] / steps
    budget = 2 * (bare["plugin"] + bare["field"]) / steps
    print(f"case: {vertices} surface vertices, {facets} facets, {steps} steps (step 0 and {bare['steps']} more); "
          f"check {check_wall:.1f} s")
    print(f"{'figure':58} {'value':>14} {'target':>16}  met")

    def row(name, value, target, met):
        print(f"{name:58} {value:>14} {target:>16}  {'yes' if met else 'NO'}")

    row("ASCII / compressed size of a frame (step 10)", f"{ascii_frame / binary_frame:.1f} x", ">= 10 x",
        ascii_frame >= 10 * binary_frame)
    print(f"  frame 10: ASCII {ascii_frame / 1e6:.1f} MB, compressed {binary_frame / 1e6:.1f} MB")
    row("wall time per step without frames, against 2 x (plug-in + field)", f"{per_step * 1e3:.1f} ms",
        f"<= {budget * 1e3:.1f} ms", per_step <= budget)
    strict = (2 * bare["plugin"] + bare["field"]) / steps
    row("  the same against 2 x plug-in + field", f"{per_step * 1e3:.1f} ms", f"<= {strict * 1e3:.1f} ms",
        per_step <= strict)
    print(f"  per step: plug-in {bare['plugin'] / steps * 1e3:.1f} ms, field evaluation "
          f"{bare['field'] / steps * 1e3:.1f} ms, the rest {bare['rest'] / steps * 1e3:.1f} ms")
    row("frame writing, uncompressed arrays per second", f"{framed['rate']:.0f} MB/s", ">= 200 MB/s",
        framed["rate"] >= 200)
    print(f"  {framed['payload'] / 1e6:.0f} MB of arrays in {framed['frames']:.2f} s, "
          f"{framed['files'] / 1e6:.0f} MB of files; run with frames {framed['stepping']:.1f} s of stepping")
    if parallel:
        speedup = framed["stepping"] / parallel["stepping"]
        row("4 ranks against 1, stepping with frames every 10", f"{speedup:.2f} x", ">= 2.5 x", speedup >= 2.5)
        print(f"  stepping 1 rank {framed['stepping']:.1f} s, 4 ranks {parallel['stepping']:.1f} s; whole run "
              f"{wall_frames:.1f} s and {wall4:.1f} s")
    else:
        print("4 ranks: no mpiexec; not measured")
    # The plug-in's own copy of the mesh is its business; fsi-host's is the rest of the process.
    host = max(rss, rss_frames) - bare["plugin_heap"]
    row("fsi-host's memory (max RSS less the plug-in's heap) / mesh arrays", f"{host / mesh_bytes:.2f} x",
        "<= 3 x", host <= 3 * mesh_bytes)
    row("the whole process's max RSS / mesh arrays", f"{rss / mesh_bytes:.2f} x", "<= 3 x", rss <= 3 * mesh_bytes)
    print(f"  max RSS {rss / 1e6:.0f} MB without frames, {rss_frames / 1e6:.0f} MB with; the plug-in's heap "
          f"{bare['plugin_heap'] / 1e6:.0f} MB; mesh arrays {mesh_bytes / 1e6:.0f} MB")

    print(f"whole run without frames ({steps} steps), wall time from /usr/bin/time (the faster of two runs); each "
          f"rank's own peak against "
          f"one rank's / N + a rank's peak on a machine of 1e3 vertices")
    print(f"{'ranks':>5} {'wall':>8} {'speed-up':>9} {'target':>8}  met {'peak per rank (largest)':>24} "
          f"{'one rank / N + base':>20}  met")
    one_wall, one_peak = scaling[0][1], scaling[0][2][0]
    for ranks, wall_n, peaks, base in scaling:
        speedup = one_wall / wall_n
        target = ">= 2.5 x" if ranks == 4 else ""
        bound = one_peak / ranks + base
        print(f"{ranks:>5} {wall_n:>7.2f}s {speedup:>8.2f}x {target:>8}  {('yes' if speedup >= 2.5 else 'NO') if target else '   '} "
              f"{max(peaks) / 1e6:>20.0f} MB {bound / 1e6:>14.0f} MB ({one_peak / 1e6:.0f}/{ranks} + {base / 1e6:.0f})  "
              f"{'yes' if max(peaks) <= bound else 'NO'}")
        print(f"        per rank: {', '.join(f'{p / 1e6:.0f}' for p in peaks)} MB")


if __name__ == "__main__":
    main()

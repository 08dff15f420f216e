"""The vanes' force balance against a balance written here from the equations alone.

A vane is a rigid body sliding along its radial axis e_r in a rotor turning at constant w; e_t = z x e_r is
ahead in the turn. Its centroid c = s_c e_r + y_c e_t accelerates at (s'' - w^2 s_c) e_r + (2 w s' - w^2 y_c)
e_t (the rotating frame's centripetal and Coriolis parts; the turn's own is 0 at constant w), and its moment
of momentum about the rotor axis changes at m (c x a)_z. The forces on it: the field's load on its closed
surface (loads.csv) with the root face's level replaced by the back pressure, (p_back - p_field) t L e_r;
the stator's reaction -N n at the tip's contact point (n from the tip to the stator, at the contact pressure
angle psi from the axis, on the side of the contact offset) with friction mu_tip |N| along the contact
tangent against the tip's sliding; the slot's trailing reaction T e_t at the mouth (rotor radius) on the
trailing face, its leading reaction -L e_t at the vane's root end on the leading face, each with friction
mu_slot |Q| along the axis against the slide. Written here in the fixed x, y frame, moments about the rotor
axis, solved by Cramer's rule.

Without friction and with one pressure everywhere the along-axis balance alone gives
N cos psi = m (w^2 s_c - s''), and across the axis the slot carries the Coriolis force and the across part
of the tip's reaction: T - L - N n_t = 2 m w s' (y_c is 0 on a symmetric vane).
"""

import json
import math
import os
import re

import hosttest
from hosttest import PLUGIN_UNITS, Scratch, read_csv, run

REFERENCE_RADIUS = 1.60258433


def solids_with_facets(case):
    """The mesh's solids: name -> list of facets, each three corners."""
    return dict(hosttest.read_mesh(case))


def body(facets, metres):
    """Volume (m3) and centroid (m) of a closed surface facing out: the tetrahedra from the origin."""
    volume, moment = 0.0, [0.0, 0.0, 0.0]
    for a, b, c in facets:
        a, b, c = ([metres * x for x in p] for p in (a, b, c))
        v = (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0])) / 6
        volume += v
        for i in range(3):
            moment[i] += v * (a[i] + b[i] + c[i]) / 4
    return volume, [m / volume for m in moment]


def det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
            m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def cramer(a, b):
    d = det3(a)
    out = []
    for j in range(3):
        m = [row[:] for row in a]
        for i in range(3):
            m[i][j] = b[i]
        out.append(det3(m) / d)
    return out


class Run:
    """A generated machine run, with everything the balance needs read from its files."""

    def __init__(self, folder, *options):
        self.case = os.path.join(folder, "case")
        result = run("demo", self.case, "--steps", 120, *options)
        assert result.returncode == 0, result.stdout + result.stderr
        self.stdout = result.stdout
        with open(os.path.join(self.case, "settings.json")) as f:
            self.settings = json.load(f)
        with open(os.path.join(self.case, "output", "summary.json")) as f:
            self.summary = json.load(f)
        self.rows = read_csv(os.path.join(self.case, "output", "vanes.csv"))
        self.loads = {}
        for row in read_csv(os.path.join(self.case, "output", "loads.csv")):
            self.loads[(int(row["step"]), row["boundary"])] = row
        self.scale = self.summary["length_scale_m"]
        metres = self.scale / self.settings["scale"]  # per the case's unit
        self.bodies = {}
        for name, facets in solids_with_facets(self.case).items():
            if name.startswith("vane"):
                volume, centroid = body(facets, metres)
                self.bodies[int(name[4:])] = (self.settings["vanes"]["density"] * volume, centroid)
        self.omega = self.settings["rpm"] * 2 * math.pi / 60

    def balance(self, row, k, tip_mu=None, slot_mu=None):
        """(N, leading, trailing, friction power, slot across sum) of vane k at a vanes.csv row."""
        g, v, field = self.settings["machine"], self.settings["vanes"], self.settings["field"]
        tip_mu = v["tip_friction"] if tip_mu is None else tip_mu
        slot_mu = v["slot_friction"] if slot_mu is None else slot_mu
        S, w = self.scale, self.omega
        mass, c0 = self.bodies[k]
        phi = math.radians(60 * k + float(row["rotor_angle"]))
        er, et = (math.cos(phi), math.sin(phi)), (-math.sin(phi), math.cos(phi))
        phi0 = math.radians(60 * k)
        offset = float(row[f"vane{k}_offset"])
        s_c = c0[0] * math.cos(phi0) + c0[1] * math.sin(phi0) + offset
        y_c = -c0[0] * math.sin(phi0) + c0[1] * math.cos(phi0)
        ds, dds = float(row[f"vane{k}_velocity"]), float(row[f"vane{k}_acceleration"])
        a_r, a_t = dds - w * w * s_c, 2 * w * ds - w * w * y_c
        rho = g["tip_radius"] * S
        across = float(row[f"vane{k}_contact_offset"])
        psi = math.radians(float(row[f"vane{k}_contact_pressure_angle"]))
        side = math.copysign(1.0, across) if across != 0 else 0.0
        along = REFERENCE_RADIUS * S + offset - rho + math.sqrt(rho * rho - across * across)
        n = (math.cos(psi), side * math.sin(psi))  # in (e_r, e_t)
        tau = (-n[1], n[0])
        tip_v = (ds - w * across, w * along)
        sigma_t = math.copysign(1.0, tip_v[0] * tau[0] + tip_v[1] * tau[1])
        sigma_s = 0.0 if abs(ds) <= 1e-9 * w * math.hypot(s_c, y_c) else math.copysign(1.0, ds)
        back = {"discharge": field["discharge"], "suction": field["suction"]}.get(v["back_pressure"],
                                                                                  v["back_pressure"])
        # The root face lies under the rotor, at the suction level of the chamber field.
        extra = (back - field["suction"]) * g["vane_thickness"] * g["axial_length"] * S * S
        load = self.loads[(int(row["step"]), f"vane{k}")]
        fx = float(load["force_x"]) + extra * er[0]
        fy = float(load["force_y"]) + extra * er[1]
        torque = float(load["torque"])
        h = g["vane_thickness"] * S / 2
        mouth, root = g["rotor_radius"] * S, (g["vane_root"] * S + offset)

        def xy(r, t):
            return (r * er[0] + t * et[0], r * er[1] + t * et[1])

        def solve(gn, gt, gl):
            # Columns: per unit of N, T, L its force (x, y) and its moment about the axis.
            tip_at = xy(along, across)
            tip_f = xy(-n[0] - tip_mu * gn * sigma_t * tau[0], -n[1] - tip_mu * gn * sigma_t * tau[1])
            t_at, t_f = xy(mouth, -gt * h), xy(-slot_mu * gt * sigma_s, 1.0)
            l_at, l_f = xy(root, gl * h), xy(-slot_mu * gl * sigma_s, -1.0)
            cols = [(tip_f, tip_at), (t_f, t_at), (l_f, l_at)]
            a = [[f[0] for f, _ in cols], [f[1] for f, _ in cols], [p[0] * f[1] - p[1] * f[0] for f, p in cols]]
            acc = xy(a_r, a_t)
            cx, cy = xy(s_c, y_c)
            b = [mass * acc[0] - fx, mass * acc[1] - fy, mass * (cx * acc[1] - cy * acc[0]) - torque]
            return cramer(a, b)

        signs = (1.0, 1.0, 1.0)
        for _ in range(20):
            u = solve(*signs)
            new = tuple(-1.0 if x < 0 else 1.0 for x in u)
            if new == signs:
                break
            signs = new
        tip, trailing, leading = u
        friction = tip_mu * abs(tip) * abs(tip_v[0] * tau[0] + tip_v[1] * tau[1]) + \
            slot_mu * (abs(trailing) + abs(leading)) * abs(ds) * (sigma_s != 0)
        return tip, leading, trailing, friction, (trailing - leading - tip * n[1], mass, s_c, dds, psi, ds)


COLUMNS = ("tip_force", "slot_force_leading", "slot_force_trailing", "friction_power")


class UniformPressure(hosttest.unittest.TestCase):
    """One pressure everywhere and no friction: the closed forms of the module's docstring."""

    def test_tip_and_slot_forces(self):
        with Scratch() as folder:
            r = Run(folder, "--suction", 2e5, "--discharge", 2e5, "--tip-friction", 0, "--slot-friction", 0)
            for row in r.rows:
                for k in range(6):
                    _, _, _, _, (slot, mass, s_c, dds, psi, ds) = r.balance(row, k)
                    tip = float(row[f"vane{k}_tip_force"])
                    expected = mass * (r.omega ** 2 * s_c - dds) / math.cos(psi)
                    self.assertAlmostEqual(tip, expected, delta=1e-6 * abs(expected))
                    coriolis = 2 * mass * r.omega * ds
                    measured = float(row[f"vane{k}_slot_force_trailing"]) - float(
                        row[f"vane{k}_slot_force_leading"]) - tip * math.sin(psi) * math.copysign(
                            1.0, float(row[f"vane{k}_contact_offset"]))
                    self.assertAlmostEqual(measured, coriolis, delta=1e-6 * 2 * mass * r.omega * 0.4)
                    self.assertEqual(float(row[f"vane{k}_friction_power"]), 0.0)


class DemoWithFriction(hosttest.unittest.TestCase):
    """The demo pump (mm, 1500 rpm, the default friction and back pressure): every step, every vane."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.pump = Run(cls.scratch.path)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def test_agrees_with_the_balance_from_the_equations(self):
        r = self.pump
        for k in range(6):
            mine = [r.balance(row, k)[:4] for row in r.rows]
            for j, column in enumerate(COLUMNS):
                # Relative to the column's largest value over the run: the forces pass through 0.
                peak = max(abs(m[j]) for m in mine)
                for row, m in zip(r.rows, mine):
                    self.assertAlmostEqual(float(row[f"vane{k}_{column}"]), m[j], delta=1e-9 * peak,
                                           msg=f"vane {k} {column} step {row['step']}")

    def test_energy(self):
        # The shaft's power is the field's (the pressure's torque on rotor and vanes), what the slides take
        # against the vanes' loads, and friction; the vanes' kinetic energy returns over the revolution.
        s = self.pump.summary
        self.assertAlmostEqual(s["indicated_power_W"], s["shaft_power_W"], delta=1e-9 * s["shaft_power_W"])
        total = s["indicated_power_W"] + s["slide_power_W"] + s["friction_power_W"]
        self.assertAlmostEqual(s["driven_shaft_power_W"], total, delta=1e-3 * total)
        self.assertGreater(s["friction_power_W"], 0.0)
        self.assertLess(s["mechanical_efficiency"], 1.0)
        frictionless = s["indicated_power_W"] + s["slide_power_W"]
        self.assertAlmostEqual(s["mechanical_efficiency"], frictionless / total, delta=1e-3)


def lift_off_steps(r, k):
    return [int(row["step"]) for row in r.rows if r.balance(row, k)[0] < 0]


class LiftOff(hosttest.unittest.TestCase):
    """The plug-in's machine in metres: slowly against a high discharge with suction under the vanes their
    tips are pressed off the stator; at 3000 rpm with discharge under them they stay on."""

    def test_slow_with_suction_under_the_vanes_lifts_off(self):
        with Scratch() as folder:
            i = PLUGIN_UNITS.index("--rpm")
            slow = PLUGIN_UNITS[:i + 1] + (10,) + PLUGIN_UNITS[i + 2:]
            r = Run(folder, *slow, "--back-pressure", "suction", "--discharge", 1e6)
            step = 360 / 120
            for k in range(6):
                steps = lift_off_steps(r, k)
                self.assertTrue(steps, f"vane {k}")
                ranges = r.summary["tip_lift_off"][k]
                angles = [float(r.rows[s]["rotor_angle"]) for s in steps]
                self.assertGreaterEqual(len(ranges), 1)
                self.assertAlmostEqual(min(a for a, _ in ranges), min(angles), delta=step)
                self.assertAlmostEqual(max(b for _, b in ranges), max(angles), delta=step)
                covered = sum(b - a for a, b in ranges)
                self.assertAlmostEqual(covered, step * (len(steps) - len(ranges)), delta=step)
            self.assertIn("The vane tips would leave the stator", r.stdout)
            self.assertRegex(r.stdout, r"vane 0 from [0-9.]+ to [0-9.]+ deg")

    def test_at_speed_with_discharge_under_the_vanes_stays_on(self):
        with Scratch() as folder:
            r = Run(folder, *PLUGIN_UNITS)
            self.assertEqual(r.summary["tip_lift_off"], [[] for _ in range(6)])
            self.assertGreater(min(float(row[f"vane{k}_tip_force"]) for row in r.rows for k in range(6)), 0)
            self.assertIn("The vane tips stay on the stator", r.stdout)


if __name__ == "__main__":
    hosttest.main()

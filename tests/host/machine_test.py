"""The engineering answers of a run against the closed forms of the eccentric circular stator.

For a stator circle of radius Rs whose centre lies e from the rotor axis along +x, with
S(phi) = sqrt(Rs^2 - e^2 sin^2 phi), the stator's radius at polar angle phi is r = e cos phi + S, and

    r'  = -e sin phi (1 + e cos phi / S)
    r'' = -e cos phi - e^2 cos 2phi / S - e^4 sin^2 phi cos^2 phi / S^3

(differentiate S' = -e^2 sin phi cos phi / S once more). A radial vane's axis point sits at r - c on its
axis, c the clearance, so it slides with velocity omega r' and acceleration omega^2 r''. The stator's normal
leans from the radius by the pressure angle psi, tan psi = |r'| / r, which for the circle is
sin psi = e |sin phi| / Rs (the triangle of the axis, the circle's centre and the contact point).

A chamber between the axes of its trailing vane (phi_t) and leading vane (phi_l = phi_t + pi/3) holds
L (1/2 integral r^2 dphi - pi/6 Rr^2) less half of each bounding vane's part outside the rotor circle. That
part is t (apex - Rr) less two constants of the tip arc and the rotor arc as long as the whole arc stays
outside the rotor, so its rate is t r'. Hence

    dV/dalpha = (L/2)(r^2(phi_l) - r^2(phi_t)) - (L t/2)(r'(phi_l) + r'(phi_t)).

A chamber is largest centred on phi = 0 and smallest centred on pi; z of them per turn give the displacement
(vanes of thickness t at +-pi/z from the centre)

    V_D = 2 z L [e sin(pi/z) S(pi/z) + Rs^2 asin(e sin(pi/z) / Rs)] - 2 z t L e cos(pi/z).

Energy: the field is the suction level everywhere but the discharging chambers, so, in gauge pressure, only
the discharging chambers' walls carry load. The power the walls give the fluid, the integral of p v.n over
them (n out of the solid), splits into the turn, -omega T, and the vanes' slide, -sum s' F_r, with F_r the
pressure's radial force on a vane: on its tip only, since its sides are parallel to its axis and its buried
part stands in suction. Over a turn the fluid takes dp V_D. A vane's tip carries t L/2 of each neighbouring
chamber's level; the chamber ahead of vane phi discharges for phi in (-pi/z, pi - pi/z), the one behind for
phi in (pi/z, pi + pi/z), while the vane slides by r(pi - pi/z) - r(pi/z) = -2 e cos(pi/z) in each span, so
the slide takes back z (t L/2) 2 (2 e cos(pi/z)) dp = 2 z t L e cos(pi/z) dp and

    -2 pi mean(T) = dp (V_D + 2 z t L e cos(pi/z)) = dp V_D0,

the zero-thickness displacement: the pressure's torque alone does the tips' work too, which in a machine
the stator's reaction on the tips returns. That holds for vanes that reach the stator; the clearance's
share follows.

Torque, step by step: a uniform p on a face from a vane's apex (radius a, on its axis) down to where its side
enters the rotor circle (radius Rr) turns the vane by p L (a^2 - Rr^2) / 2 about the axis, whatever the tip's
shape and the vane's thickness between (x cross n ds is -d(r^2/2) along the face). The rotor's own face in a
chamber runs from one slot's corner to the next, both on its circle, and turns with nothing. So with g_k the
level above suction of chamber k (ahead of vane k) and a_k = r(phi_k) - c,

    T = sum_k (g_{k-1} - g_k) L (a_k^2 - Rr^2) / 2.

The apexes run on r - c, not on the stator: averaged over a turn, the r^2 part of a_k^2 gives V_D0 and the
-2 c r part takes off z L c (2 e sin(pi/z) + 2 e sin(pi/z)), so that

    -2 pi mean(T) = dp (V_D0 - 4 z L c e sin(pi/z)).
"""

import csv
import json
import math
import os
import re
import unittest

import hosttest
from hosttest import Scratch, run

OMEGA = 100 * math.pi
CLEARANCE = 0.002
REFERENCE_RADIUS = 1.60258433
Z = 6
PITCH = math.pi / 3
STEPS = 360
SUCTION, DISCHARGE = 1e5, 3e5


class Circle:
    def __init__(self, rs, e):
        self.rs, self.e = rs, e

    def s(self, phi):
        return math.sqrt(self.rs**2 - (self.e * math.sin(phi)) ** 2)

    def r(self, phi):
        return self.e * math.cos(phi) + self.s(phi)

    def r1(self, phi):
        return -self.e * math.sin(phi) * (1 + self.e * math.cos(phi) / self.s(phi))

    def r2(self, phi):
        e, s = self.e, self.s(phi)
        return -e * math.cos(phi) - e**2 * math.cos(2 * phi) / s - e**4 * (math.sin(phi) * math.cos(phi)) ** 2 / s**3


def ideal_flows(circle, length, thickness, samples=6000):
    """The ideal delivery flow from the closed forms over one pitch: -dV/dt summed over the chambers whose
    middle lies between the largest radius (0) and the smallest (pi)."""
    flows = []
    for i in range(samples):
        alpha = PITCH * i / samples
        q = 0.0
        for k in range(Z):
            trail, lead = k * PITCH + alpha, (k + 1) * PITCH + alpha
            if math.fmod(0.5 * (trail + lead), 2 * math.pi) < math.pi:
                q -= (length / 2) * (circle.r(lead) ** 2 - circle.r(trail) ** 2) - (length * thickness / 2) * (
                    circle.r1(lead) + circle.r1(trail))
        flows.append(OMEGA * q)
    return flows


# Two machines: the demo's, and one of another eccentricity, thickness, tip and seal.
MACHINES = {
    "demo": dict(rs=1.85, e=0.2, thickness=0.04, tip=0.1, seal=0.01, length=0.5),
    "narrow": dict(rs=1.9, e=0.15, thickness=0.06, tip=0.08, seal=0.012, length=0.3),
}


def read_csv(case, name):
    return hosttest.read_csv(os.path.join(case, "output", name))


class MachineRun:
    """One generated machine, run over one revolution in 1-degree steps, with its outputs read back."""

    def __init__(self, scratch, name, m):
        self.m = m
        self.circle = Circle(m["rs"], m["e"])
        self.case = os.path.join(scratch, name)
        generated = run("generate", self.case, "--stator-radius", m["rs"], "--eccentricity", m["e"],
                        "--thickness", m["thickness"], "--tip-radius", m["tip"], "--seal-gap", m["seal"],
                        "--length", m["length"], "--vertices", 12000, "--steps", STEPS, "--clearance", CLEARANCE,
                        "--suction", SUCTION, "--discharge", DISCHARGE)
        assert generated.returncode == 0, generated.stdout + generated.stderr
        # Frames are not what this test reads: one at the start and one at the end.
        settings = os.path.join(self.case, "settings.json")
        with open(settings) as f:
            values = json.load(f)
        values["frame_every"] = STEPS
        with open(settings, "w") as f:
            json.dump(values, f)
        self.result = run("run", self.case)
        assert self.result.returncode == 0, self.result.stdout + self.result.stderr
        self.vanes = read_csv(self.case, "vanes.csv")
        self.chambers = read_csv(self.case, "chambers.csv")
        self.torque = read_csv(self.case, "torque.csv")
        self.rotor_radius = min(self.circle.r(2 * math.pi * i / 720) for i in range(720)) - m["seal"]

    def summary(self, label):
        """The number after `label` in the run's summary."""
        match = re.search(re.escape(label) + r"\s*:?\s*(-?[0-9.eE+-]+)", self.result.stdout)
        assert match, f"no {label!r} in:\n{self.result.stdout[-3000:]}"
        return float(match.group(1))

    def exposed_area(self, apex):
        """A vane's cross-section outside the rotor circle: the strip |w| <= t/2 below the tip arc and
        above the rotor arc, both arcs entirely within the strip's ends."""
        h, rho, rr = self.m["thickness"] / 2, self.m["tip"], self.rotor_radius
        chord = lambda radius: h * math.sqrt(radius**2 - h**2) + radius**2 * math.asin(h / radius)
        cap = 2 * h * rho - chord(rho)  # what the arc takes off the rectangle up to the apex
        return 2 * h * apex - cap - chord(rr)


class ClosedForms(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = Scratch()
        cls.runs = {name: MachineRun(cls.scratch.path, name, m) for name, m in MACHINES.items()}

    @classmethod
    def tearDownClass(cls):
        cls.scratch.__exit__()

    def each(self):
        return self.runs.items()

    def test_vane_kinematics(self):
        # The table holds the circle at 0.5-degree nodes (h = 8.7e-3 rad). Linear interpolation is off by
        # at most h^2/8 |r''| = 2e-6 in the slide; node derivatives by central differences, interpolated
        # linearly, are off by about h^2 (1/6 + 1/8) |r'''| in r' and h^2 (1/12 + 1/8) |r''''| in r'': with
        # |r'''|, |r''''| below 0.3 that is under 1e-5 in r' and r'' alike, so under 2e-3 in the velocity
        # and 1.5 in the acceleration (omega^2 = 98696).
        for name, r in self.each():
            with self.subTest(machine=name):
                for row in r.vanes:
                    alpha = math.radians(float(row["rotor_angle"]))
                    for k in range(Z):
                        phi = k * PITCH + alpha
                        c = r.circle
                        self.assertAlmostEqual(float(row[f"vane{k}_offset"]), c.r(phi) - CLEARANCE - REFERENCE_RADIUS,
                                               delta=5e-6)
                        self.assertAlmostEqual(float(row[f"vane{k}_velocity"]), OMEGA * c.r1(phi), delta=2e-3)
                        self.assertAlmostEqual(float(row[f"vane{k}_acceleration"]), OMEGA**2 * c.r2(phi), delta=1.5)
                        psi = math.degrees(math.asin(c.e * abs(math.sin(phi)) / c.rs))
                        self.assertAlmostEqual(float(row[f"vane{k}_pressure_angle"]), psi, delta=1e-4)
                        speed = OMEGA * math.hypot(c.r(phi), c.r1(phi))
                        self.assertAlmostEqual(float(row[f"vane{k}_sliding_speed"]), speed, delta=2e-3)
                        self.assertGreater(float(row[f"vane{k}_clearance"]), 0.0)

    def test_the_demo_machines_peaks(self):
        # The sample stator's figures (Rs 1.85, e 0.2): velocity peak 63.198 near 83.9 degrees, acceleration
        # -21873.18 at 0 and +17605.24 at 180 degrees (vane 0 sits at the rotor angle).
        r = self.runs["demo"]
        velocity = [abs(float(row["vane0_velocity"])) for row in r.vanes]
        self.assertAlmostEqual(max(velocity), 63.198, delta=0.01)
        at = {round(float(row["rotor_angle"])): row for row in r.vanes}  # degrees
        self.assertAlmostEqual(float(at[0]["vane0_acceleration"]), -21873.18, delta=1.5)
        self.assertAlmostEqual(float(at[180]["vane0_acceleration"]), 17605.24, delta=1.5)

    def test_chamber_volumes_and_rates(self):
        # The table is linear in r between its nodes, at most h^2/8 |r''| = 2e-6 inside the circle: 1e-6 of
        # any volume, and 1e-5 of a rate (whose r' comes from the nodes, see above).
        for name, r in self.each():
            with self.subTest(machine=name):
                m, c = r.m, r.circle
                for row in r.chambers:
                    alpha = math.radians(float(row["rotor_angle"]))
                    apexes = [c.r(k * PITCH + alpha) - CLEARANCE for k in range(Z)]
                    vanes = sum(r.exposed_area(a) for a in apexes) * m["length"]
                    annulus = math.pi * (c.rs**2 - r.rotor_radius**2) * m["length"]
                    total = sum(float(row[f"chamber{k}_volume"]) for k in range(Z))
                    self.assertAlmostEqual(total, annulus - vanes, delta=1e-5 * annulus)
                    for k in range(Z):
                        trail, lead = k * PITCH + alpha, (k + 1) * PITCH + alpha
                        rate = (m["length"] / 2) * (c.r(lead) ** 2 - c.r(trail) ** 2) - (
                            m["length"] * m["thickness"] / 2) * (c.r1(lead) + c.r1(trail))
                        self.assertAlmostEqual(float(row[f"chamber{k}_rate"]), OMEGA * rate, delta=2e-3)

    def displacement(self, r):
        m, c = r.m, r.circle
        s = math.sin(math.pi / Z)
        zero = 2 * Z * m["length"] * (c.e * s * c.s(math.pi / Z) + c.rs**2 * math.asin(c.e * s / c.rs))
        return zero, zero - 2 * Z * m["thickness"] * m["length"] * c.e * math.cos(math.pi / Z)

    def test_displacement_and_ripple(self):
        for name, r in self.each():
            with self.subTest(machine=name):
                zero, thick = self.displacement(r)
                # In cm3 (the machine is in metres).
                self.assertAlmostEqual(r.summary("Displacement per revolution") * 1e-6, thick, delta=5e-5 * thick)
                flows = ideal_flows(r.circle, r.m["length"], r.m["thickness"])
                mean = sum(flows) / len(flows)
                self.assertAlmostEqual(mean * 2 * math.pi / OMEGA, thick, delta=5e-5 * thick)
                ripple = 100 * (max(flows) - min(flows)) / mean
                self.assertAlmostEqual(r.summary("ripple"), ripple, delta=0.02)

    def test_the_reference_flow_has_the_known_ripple(self):
        # The sample stator's 14.17 % ripple for six vanes at e 0.2 is that of vanes without thickness: the
        # reference flow above meets it.
        flows = ideal_flows(Circle(1.85, 0.2), 0.5, 0.0)
        mean = sum(flows) / len(flows)
        self.assertAlmostEqual(100 * (max(flows) - min(flows)) / mean, 14.17, delta=0.005)

    def test_torque_meets_the_energy_balance(self):
        # The torque is the field's integral over each facet. Left: the table's interpolation, 2e-6 in an
        # apex (1e-5 of the torque), and the trapezoid over the steps of a torque without jumps (a port
        # opens and closes where the chamber's two vanes stand out alike).
        for name, r in self.each():
            with self.subTest(machine=name):
                zero, thick = self.displacement(r)
                tracked = zero - 4 * Z * r.m["length"] * CLEARANCE * r.circle.e * math.sin(math.pi / Z)
                rows = r.torque[:-1]  # the last step closes the revolution: it repeats the first
                mean = sum(float(row["rotor_torque"]) for row in rows) / len(rows)
                self.assertLess(mean, 0.0)  # the field resists the turn: a pump takes work from its shaft
                self.assertAlmostEqual(-2 * math.pi * mean, (DISCHARGE - SUCTION) * tracked,
                                       delta=5e-4 * (DISCHARGE - SUCTION) * tracked)
                self.assertAlmostEqual(r.summary("Mean rotor torque over the run"), mean, delta=1e-6 * abs(mean) + 1e-9)

    def test_each_steps_torque_is_the_pressure_difference_across_the_vanes(self):
        # The closed form above with the ports the run reports; the table's interpolation leaves 2e-6 in an
        # apex, 1e-5 of the torque.
        for name, r in self.each():
            with self.subTest(machine=name):
                dp, length = DISCHARGE - SUCTION, r.m["length"]
                for row, chambers in zip(r.torque, r.chambers):
                    alpha = math.radians(float(row["rotor_angle"]))  # the table gives degrees
                    gauge = [dp * int(chambers[f"chamber{k}_port"]) for k in range(Z)]
                    torque = 0.0
                    for k in range(Z):
                        apex = r.circle.r(k * PITCH + alpha) - CLEARANCE
                        torque += (gauge[k - 1] - gauge[k]) * length * (apex**2 - r.rotor_radius**2) / 2
                    self.assertAlmostEqual(float(row["rotor_torque"]), torque, delta=1e-4 * abs(torque),
                                           msg=f"step {row['step']}")


if __name__ == "__main__":
    unittest.main(verbosity=2)

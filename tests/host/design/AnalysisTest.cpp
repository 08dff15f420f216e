// The machine's answers against the closed forms of the eccentric circular stator (radius Rs, eccentricity
// e, six radial vanes): with S(phi) = sqrt(Rs^2 - e^2 sin^2 phi),
//   r   = e cos phi + S
//   r'  = -e sin phi (1 + e cos phi / S)
//   r'' = -e cos phi - e^2 cos 2phi / S - e^4 sin^2 phi cos^2 phi / S^3
// and, on a table of that r at spacing h, how far the table's answers may lie from them. Expanding
// S = Rs - e^2 sin^2 phi / (2 Rs) + O(e^4 / Rs^3), the n-th derivative of r is bounded by
// e + 2^(n-2) e^2 / Rs + O(e^4 / Rs^3), below M = 2e for n <= 4 on these machines (e < Rs / 5). Then
//   r at any angle (linear between rows):           |dr|   <= h^2 M / 8
//   r' (central difference at the rows, h^2 M / 6, and linear between them, h^2 M / 8):
//                                                   |dr'|  <= 7/24 h^2 M
//   r'' (central difference h^2 M / 12, linear between rows h^2 M / 8):
//                                                   |dr''| <= 5/24 h^2 M
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "host/design/Analysis.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOmega = machine::kRotorSpeed;
constexpr int kZ = machine::kVaneCount;

struct Stator {
  const char* name;
  double rs, e;
  double thickness;
  int rows;  // over the turn; the table closes with the first row a turn on

  double s(double phi) const { return std::sqrt(rs * rs - e * e * std::sin(phi) * std::sin(phi)); }
  double r(double phi) const { return e * std::cos(phi) + s(phi); }
  double r1(double phi) const { return -e * std::sin(phi) * (1 + e * std::cos(phi) / s(phi)); }
  double r2(double phi) const {
    const double sn = std::sin(phi), cs = std::cos(phi), S = s(phi);
    return -e * cs - e * e * std::cos(2 * phi) / S - std::pow(e, 4) * sn * sn * cs * cs / (S * S * S);
  }
  double h() const { return 2 * kPi / rows; }
  double bound() const { return 2 * e * h() * h(); }  // M h^2
  double largest() const { return rs + e; }

  Profile table() const {
    Profile p;
    p.found = true;
    for (int i = 0; i <= rows; ++i) {
      const double theta = 2 * kPi * i / rows;
      p.theta.push_back(theta);
      p.r.push_back(r(theta));
      p.line.push_back(static_cast<std::size_t>(i) + 2);
    }
    return p;
  }
  // A rotor 0.01 below the smallest radius and vane tips of radius 0.1: every tip arc stays whole outside
  // the rotor over the turn.
  MachineGeometry geometry() const {
    MachineGeometry g;
    g.rotorRadius = rs - e - 0.01;
    g.vaneThickness = thickness;
    g.tipRadius = 0.1;
    g.axialLength = 0.5;
    return g;
  }
};

void PrintTo(const Stator& s, std::ostream* out) {
  *out << s.name;
}

const auto kStators = ::testing::Values(Stator{"Rs185e20t04", 1.85, 0.2, 0.04, 720},
                                        Stator{"Rs190e15t06", 1.9, 0.15, 0.06, 720},
                                        Stator{"Rs185e20t04Fine", 1.85, 0.2, 0.04, 3600});
const auto kName = [](const ::testing::TestParamInfo<Stator>& info) { return std::string(info.param.name); };

class VaneMotion : public ::testing::TestWithParam<Stator> {};

// Off the rows, where both the differences and the interpolation between rows are at work.
TEST_P(VaneMotion, FollowsTheClosedForms) {
  const Stator& st = GetParam();
  const ProfileCurve curve(st.table());
  const double m = st.bound();
  for (int vane = 0; vane < kZ; ++vane)
    for (double degrees = 0.3; degrees < 360; degrees += 7.37) {
      const double alpha = degrees * kPi / 180;
      const double phi = vane * machine::kVanePitch + alpha;
      const VaneKinematics k = vaneKinematics(curve, vane, alpha);
      const double r = st.r(phi), d = st.r1(phi);
      SCOPED_TRACE("vane " + std::to_string(vane) + " at rotor angle " + std::to_string(degrees));
      EXPECT_NEAR(k.offset, r - machine::kClearance - machine::kReferenceRadius, m / 8);
      EXPECT_NEAR(k.velocity, kOmega * d, kOmega * 7 * m / 24);
      EXPECT_NEAR(k.acceleration, kOmega * kOmega * st.r2(phi), kOmega * kOmega * 5 * m / 24);
      // sin psi = e |sin phi| / Rs: the stator normal runs through the circle's centre. psi moves by
      // |dr'| / r + |r'| |dr| / r^2 <= (7/24 + 1/8) M h^2 / (Rs - e).
      EXPECT_NEAR(k.pressureAngle, std::asin(st.e * std::abs(std::sin(phi)) / st.rs) * 180 / kPi,
                  (7.0 / 24 + 1.0 / 8) * m / (st.rs - st.e) * 180 / kPi);
      EXPECT_NEAR(k.slidingSpeed, kOmega * std::hypot(r, d), kOmega * (7.0 / 24 + 1.0 / 8) * m);
    }
}

INSTANTIATE_TEST_SUITE_P(Stators, VaneMotion, kStators, kName);

// The sample stator's figures: the fastest slide and the accelerations at the largest and the smallest
// radius, each within the table's bound above.
TEST(VaneMotion, SampleStatorPeaks) {
  const Stator st{"sample", 1.85, 0.2, 0.04, 720};
  const ProfileCurve curve(st.table());
  const double m = st.bound();
  double fastest = 0, where = 0;
  for (int i = 0; i < 180000; ++i) {
    const double phi = i * kPi / 180000;
    const double v = std::abs(vaneKinematics(curve, 0, phi).velocity);
    if (v > fastest) fastest = v, where = phi;
  }
  EXPECT_NEAR(fastest, 63.198, 5e-4 + kOmega * 7 * m / 24);
  // The peak is flat: a velocity error dv moves it by about sqrt(2 dv / |v''|), below 0.2 degrees here.
  EXPECT_NEAR(machine::degrees(where), 83.9, 0.2);
  EXPECT_NEAR(vaneKinematics(curve, 0, 0.0).acceleration, -21873.18, 0.005 + kOmega * kOmega * 5 * m / 24);
  EXPECT_NEAR(vaneKinematics(curve, 3, 0.0).acceleration, 17605.24, 0.005 + kOmega * kOmega * 5 * m / 24);
}

// The exposed part of a vane against the region integrated numerically: x from the rotor circle up to the
// tip arc, across the vane's width.
struct Apex {
  const char* name;
  double apex;  // radius of the tip's apex
  double thickness;
};

void PrintTo(const Apex& a, std::ostream* out) {
  *out << a.name;
}

class ExposedPart : public ::testing::TestWithParam<Apex> {};

double exposedByQuadrature(const MachineGeometry& g, double apex) {
  const int n = 200000;
  const double half = g.vaneThickness / 2, centre = apex - g.tipRadius;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double y = -half + (i + 0.5) * (2 * half / n);
    const double top = centre + std::sqrt(g.tipRadius * g.tipRadius - y * y);
    const double bottom = std::sqrt(g.rotorRadius * g.rotorRadius - y * y);
    sum += std::max(0.0, top - bottom);
  }
  return sum * 2 * half / n;
}

TEST_P(ExposedPart, IsTheRegionBetweenRotorAndTip) {
  const auto [name, apex, thickness] = GetParam();
  MachineGeometry g;
  g.rotorRadius = 1.6;
  g.tipRadius = 0.1;
  g.vaneThickness = thickness;
  const ExposedArea a = vaneExposedArea(g, apex);
  // The midpoint sum's error: (width / n)^2 / 24 times the integrand's curvature, and a kink's share where
  // the tip arc meets the rotor.
  EXPECT_NEAR(a.area, exposedByQuadrature(g, apex), 1e-12);
  const double d = 1e-7;
  EXPECT_NEAR(a.slope, (vaneExposedArea(g, apex + d).area - vaneExposedArea(g, apex - d).area) / (2 * d),
              1e-7);
}

INSTANTIATE_TEST_SUITE_P(Apexes, ExposedPart,
                         ::testing::Values(Apex{"WholeTipOutside", 1.65, 0.04}, Apex{"ThickVane", 1.7, 0.12},
                                           // the tip's corners (0.00202 below the apex) inside the rotor
                                           Apex{"CornersInside", 1.6015, 0.04},
                                           Apex{"ApexInside", 1.599, 0.04}, Apex{"NoThickness", 1.65, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

class Chambers : public ::testing::TestWithParam<Stator> {};

// The six chambers fill the annulus between stator (area pi Rs^2) and rotor, less the vanes' exposed
// parts. The table's r^2 integral lies within 2 r_max |dr| over the turn: (1/2) integral of
// |r_lin^2 - r^2| <= r_max M h^2 pi / 6 (the linear error is (theta - a)(b - theta) r'' / 2 on a row
// interval [a, b], whose integral is h^3 / 6 per interval).
TEST_P(Chambers, FillTheAnnulusLessTheVanes) {
  const Stator& st = GetParam();
  const MachineGeometry g = st.geometry();
  const MachineAnalysis analysis(st.table(), g);
  for (double degrees = 0.0; degrees < 60; degrees += 6.1) {
    const double alpha = degrees * kPi / 180;
    const MachineState s = analysis.at(alpha);
    double sum = 0, vanes = 0;
    for (int k = 0; k < kZ; ++k) {
      sum += s.chambers[k].volume;
      EXPECT_DOUBLE_EQ(s.chambers[k].volume, analysis.chamberVolume(k, alpha));
      vanes += vaneExposedArea(g, st.r(k * machine::kVanePitch + alpha) - machine::kClearance).area;
    }
    const double annulus = kPi * (st.rs * st.rs - g.rotorRadius * g.rotorRadius);
    // The vanes' areas move by t |dr| each.
    EXPECT_NEAR(sum, g.axialLength * (annulus - vanes),
                g.axialLength * (st.largest() * st.bound() * kPi / 6 + kZ * g.vaneThickness * st.bound() / 8))
        << "at rotor angle " << degrees;
  }
}

// dV/dalpha = (L/2)(r^2(leading) - r^2(trailing)) - (L/2) t (r'(leading) + r'(trailing)): the sector sweeps
// at the bounding axes, and each vane, a whole tip outside the rotor, shows t more area per length it slides
// out. And the rate is the volume's own change: against a central difference of it, off only by the
// thickness term, whose r' is the rows' where the volume's is the table's segment slope (within h M).
TEST_P(Chambers, ChangeAtTheClosedFormRate) {
  const Stator& st = GetParam();
  const MachineGeometry g = st.geometry();
  const MachineAnalysis analysis(st.table(), g);
  const double L = g.axialLength, t = g.vaneThickness, m = st.bound();
  for (double degrees = 0.17; degrees < 360; degrees += 11.3) {
    const double alpha = degrees * kPi / 180;
    const MachineState s = analysis.at(alpha);
    for (int k = 0; k < kZ; ++k) {
      const double trail = k * machine::kVanePitch + alpha, lead = trail + machine::kVanePitch;
      const double closed = L / 2 * (st.r(lead) * st.r(lead) - st.r(trail) * st.r(trail)) -
                            L / 2 * t * (st.r1(lead) + st.r1(trail));
      SCOPED_TRACE("chamber " + std::to_string(k) + " at rotor angle " + std::to_string(degrees));
      EXPECT_NEAR(s.chambers[k].rate / kOmega, closed,
                  L / 2 * (4 * st.largest() * m / 8 + 2 * t * 7 * m / 24));
      const double d = 1e-5;
      const double change =
          (analysis.chamberVolume(k, alpha + d) - analysis.chamberVolume(k, alpha - d)) / (2 * d);
      EXPECT_NEAR(s.chambers[k].rate / kOmega, change, L * t * st.e * st.h() * 2 + 1e-6);
    }
  }
}

// V_D = 2 z L [e sin(pi/z) S(pi/z) + Rs^2 asin(e sin(pi/z) / Rs)] - 2 z t L e cos(pi/z): the chamber centred
// on the largest radius less the one centred on the smallest, each sector's integral of r^2 differing only
// in its 2 e cos phi S term; the vanes' share t (r(pi/z) + r(-pi/z)) / 2 per length differs by
// 2 e cos(pi/z) between the two. Each extreme volume is within L (pi r_max M h^2 / 24 + t M h^2 / 8).
double displacement(const Stator& st, double thickness) {
  const double a = kPi / kZ, L = 0.5;
  return 2 * kZ * L * (st.e * std::sin(a) * st.s(a) + st.rs * st.rs * std::asin(st.e * std::sin(a) / st.rs)) -
         2 * kZ * thickness * L * st.e * std::cos(a);
}

TEST_P(Chambers, SweepTheDisplacementOnceARevolution) {
  const Stator& st = GetParam();
  const MachineGeometry g = st.geometry();
  const Revolution rev = sampleRevolution(MachineAnalysis(st.table(), g));
  const double m = st.bound();
  const double tolerance = 2 * kZ * g.axialLength * (kPi * st.largest() * m / 24 + g.vaneThickness * m / 8);
  EXPECT_NEAR(rev.displacement, displacement(st, g.vaneThickness), tolerance);
  // The ports open at the extremes: over a revolution each chamber delivers what it sweeps.
  EXPECT_NEAR(rev.meanFlow, kOmega * rev.displacement / (2 * kPi), kOmega * tolerance / (2 * kPi));
  EXPECT_EQ(rev.samples.front().angle, 0.0);
  EXPECT_EQ(rev.samples.back().angle, machine::kFullTurn);
}

// With vanes of no thickness the three discharging chambers deliver (L/2) omega (r^2(trailing vane) -
// r^2(leading vane)) of their span, 4 e Rs at the most (vanes at 0 and 180 degrees) and
// 4 e cos(pi/z) S(pi/z) at the least (a port opening, vanes at +-30 and 180 -+ 30 degrees). Each flow is
// within (L/2) omega 4 r_max |dr|, the mean by the displacement's bound.
TEST_P(Chambers, DeliverWithTheIdealRipple) {
  const Stator& st = GetParam();
  MachineGeometry g = st.geometry();
  g.vaneThickness = 0;
  const Revolution rev = sampleRevolution(MachineAnalysis(st.table(), g));
  const double a = kPi / kZ, L = g.axialLength;
  const double mean = kOmega * displacement(st, 0) / (2 * kPi);
  const double most = L / 2 * kOmega * 4 * st.e * st.rs,
               least = L / 2 * kOmega * 4 * st.e * std::cos(a) * st.s(a);
  const double flow = L / 2 * kOmega * 4 * st.largest() * st.bound() / 8;
  EXPECT_NEAR(rev.mostFlow, most, flow);
  EXPECT_NEAR(rev.leastFlow, least, flow);
  EXPECT_NEAR(rev.ripple(), (most - least) / mean, 3 * flow / mean);
}

// On the eccentric circle the chambers' volumes turn where their middles pass the largest and the smallest
// radius, whatever the vanes' thickness (the stator is symmetric about both): a port's arc from 0 to 180
// degrees switches them where they switch themselves, and the flow is the same sample for sample.
TEST_P(Chambers, FollowTheirVolumesAsPortsAtTheExtremesWould) {
  const Stator& st = GetParam();
  const Profile table = st.table();
  const Revolution follow = sampleRevolution(MachineAnalysis(table, st.geometry()));
  const Revolution arc = sampleRevolution(MachineAnalysis(table, st.geometry(), PortArc{0.0, 180.0}));
  const double flow = kOmega * displacement(st, st.thickness) / (2 * kPi);
  EXPECT_NEAR(follow.meanFlow, arc.meanFlow, 1e-9 * flow);
  EXPECT_NEAR(follow.mostFlow, arc.mostFlow, 1e-9 * flow);
  EXPECT_NEAR(follow.leastFlow, arc.leastFlow, 1e-9 * flow);
  EXPECT_EQ(follow.displacement, arc.displacement);  // the chambers' own, whatever the ports
}

INSTANTIATE_TEST_SUITE_P(Stators, Chambers, kStators, kName);

// The sample stator's figures: 2.218918 per revolution with L 0.5 and vanes of no thickness, 14.17 % ripple.
TEST(Chambers, SampleStatorFigures) {
  const Stator st{"sample", 1.85, 0.2, 0.0, 720};
  EXPECT_NEAR(displacement(st, 0), 2.218918, 5e-7);
  const Revolution rev = sampleRevolution(MachineAnalysis(st.table(), st.geometry()));
  EXPECT_NEAR(rev.displacement, 2.218918, 1e-4);
  EXPECT_NEAR(rev.ripple() * 100, 14.17, 0.005);
}

// Stators of a few harmonics, r = c + sum of a cos(n theta) + b sin(n theta), tabled at half-degree rows as
// generated cases are, with their derivatives in closed form. The chambers' rate in closed form, for vanes
// whose whole tip stays outside the rotor (each shows t more area per length it slides out):
//   dV/dalpha = (L/2)(r^2(lead) - r^2(trail)) - (L/2) t (r'(lead) + r'(trail)).
struct Harmonic {
  int n;
  double cosine, sine;
};

struct Lobed {
  double c;
  std::vector<Harmonic> harmonics;
  double thickness = 0.04;
  static constexpr int kRows = 720;
  static constexpr double kLength = 0.5;

  double r(double theta) const {
    double v = c;
    for (const Harmonic& h : harmonics)
      v += h.cosine * std::cos(h.n * theta) + h.sine * std::sin(h.n * theta);
    return v;
  }
  double r1(double theta) const {
    double v = 0;
    for (const Harmonic& h : harmonics)
      v += h.n * (h.sine * std::cos(h.n * theta) - h.cosine * std::sin(h.n * theta));
    return v;
  }
  // Bounds the k-th derivative of r, and with k 4 all of them up to the fourth (the M of the bounds at the
  // top).
  double bound(int k) const {
    double v = 0;
    for (const Harmonic& h : harmonics) v += std::hypot(h.cosine, h.sine) * std::pow(h.n, k);
    return v;
  }
  double m() const { return bound(4); }
  double h() const { return 2 * kPi / kRows; }
  double smallest() const {
    double v = INFINITY;
    for (int i = 0; i < 36000; ++i) v = std::min(v, r(2 * kPi * i / 36000));
    return v;
  }
  double largest() const {
    double v = 0;
    for (int i = 0; i < 36000; ++i) v = std::max(v, r(2 * kPi * i / 36000));
    return v;
  }
  Profile table() const {
    Profile p;
    p.found = true;
    p.ascending = true;
    for (int i = 0; i <= kRows; ++i) {
      const double theta = 2 * kPi * i / kRows;
      p.theta.push_back(theta);
      p.r.push_back(r(theta));
      p.line.push_back(static_cast<std::size_t>(i) + 2);
    }
    return p;
  }
  // As generated machines have it: a rotor 0.01 below the smallest radius, tips of radius 0.1, whole
  // outside the rotor over the turn (their corners 0.002 below the apex for t 0.04, the apex 0.008 above).
  MachineGeometry geometry() const {
    MachineGeometry g;
    g.rotorRadius = smallest() - 0.01;
    g.vaneThickness = thickness;
    g.tipRadius = 0.1;
    g.axialLength = kLength;
    return g;
  }
  // d volume / d alpha of the chamber whose trailing vane's axis lies at polar angle a.
  double sweep(double a) const {
    const double b = a + machine::kVanePitch;
    return kLength / 2 * (r(b) * r(b) - r(a) * r(a)) - kLength / 2 * thickness * (r1(b) + r1(a));
  }
  // Each chamber volume's error on the table, as above: L (pi r_max M h^2 / 24 + t M h^2 / 8); each rate's
  // L/2 (4 r_max M h^2 / 8 + 2 t 7/24 M h^2).
  double volumeError() const {
    const double mh = m() * h() * h();
    return kLength * (kPi * largest() * mh / 24 + thickness * mh / 8);
  }
  double sweepError() const {
    const double mh = m() * h() * h();
    return kLength / 2 * (4 * largest() * mh / 8 + 2 * thickness * 7 * mh / 24);
  }
};

// The balanced stator r = a + b cos 2 theta: each chamber fills and empties twice a turn. Its volume turns
// where its middle passes 0 or 90 degrees (the stator symmetric about both: equal radii and opposite slopes
// at its two vanes). With the chamber's r^2 integral over its 60 degrees, a^2 pi/3 + 2ab cos 2m sin(pi/3)
// + (b^2/2)(pi/3 + cos 4m sin(2 pi/3) / 2) for the middle at m, the sector between middles 0 and 90 degrees
// differs by (1/2) 4ab sin(pi/3); the vanes' halves by t (r(30) - r(60)) = t b. The displacement is twice a
// turn's stroke per chamber:
//   V_D = 2 z L (2 a b sin(pi/3) - t b),
// 1.794653 for a 1.75, b 0.1, L 0.5 and the default vanes' t 0.04. Each chamber's largest less its smallest
// volume would count one of its two strokes. Four extreme volumes a chamber, each within the table's error.
TEST(Chambers, OfABalancedStatorDeliverTwiceATurn) {
  for (double t : {0.0, 0.04}) {
    SCOPED_TRACE("thickness " + std::to_string(t));
    const double a = 1.75, b = 0.1;
    Lobed st{a, {{2, b, 0.0}}, t};
    const double L = Lobed::kLength;
    const double expected = 2 * kZ * L * (2 * a * b * std::sin(kPi / 3) - t * b);
    const Revolution rev = sampleRevolution(MachineAnalysis(st.table(), st.geometry()));
    const double tolerance = 4 * kZ * st.volumeError();
    EXPECT_NEAR(rev.displacement, expected, tolerance);
    // The ports follow the chambers: each delivers all it sweeps.
    EXPECT_NEAR(rev.meanFlow * 2 * kPi / kOmega, expected, tolerance);
  }
}

// An asymmetric stator, r = 1.85 + 0.2 cos theta + 0.03 sin 2 theta: largest at 15.05 degrees and smallest
// at 164.95, while a chamber's volume turns with its middle at 13.5 and 166.5. Its flow against the closed
// form's, -dV/dt summed over the discharging chambers: over one pitch (the chambers take turns, a pitch
// apart), on a grid far finer than the analysis's steps. Where the ports follow the chambers, the
// displacement is the closed form's mean flow times the period, the chambers' volume decreases over a turn.
struct AsymmetricCase {
  const char* name;
  double thickness;
  std::optional<PortArc> port;
  double ripplePercent;  // the closed form's, to 0.005
};

void PrintTo(const AsymmetricCase& c, std::ostream* out) {
  *out << c.name;
}

class AsymmetricStator : public ::testing::TestWithParam<AsymmetricCase> {};

TEST_P(AsymmetricStator, DeliversTheClosedFormsFlow) {
  const AsymmetricCase& p = GetParam();
  const Lobed st{1.85, {{1, 0.2, 0.0}, {2, 0.0, 0.03}}, p.thickness};
  const int n = 200000;
  double sum = 0, most = -INFINITY, least = INFINITY;
  for (int i = 0; i < n; ++i) {
    const double alpha = machine::kVanePitch * i / n;
    double q = 0;
    for (int k = 0; k < kZ; ++k) {
      const double trail = k * machine::kVanePitch + alpha, rate = kOmega * st.sweep(trail);
      const bool open = p.port ? p.port->contains(trail + machine::kVanePitch / 2) : rate < 0;
      if (open) q -= rate;
    }
    sum += q, most = std::max(most, q), least = std::min(least, q);
  }
  const double mean = sum / n;
  EXPECT_NEAR(100 * (most - least) / mean, p.ripplePercent, 0.005);

  const Revolution rev = sampleRevolution(MachineAnalysis(st.table(), st.geometry(), p.port));
  // Each flow within the rates' errors, and the grid's: the flow moves by at most
  // omega z L (2 r_max |r'| + t |r''|) per radian, and the grid's extremes, or its values next to a jump,
  // lie within a grid step of the flow's.
  const double turnRate =
      kOmega * kZ * Lobed::kLength * (2 * st.largest() * st.bound(1) + p.thickness * st.bound(2));
  const double flow = kOmega * kZ * st.sweepError() + turnRate * machine::kVanePitch / n;
  EXPECT_NEAR(rev.mostFlow, most, flow);
  EXPECT_NEAR(rev.leastFlow, least, flow);
  EXPECT_NEAR(rev.meanFlow, mean, flow);
  EXPECT_NEAR(rev.ripple(), (most - least) / mean, 3 * flow / mean);
  if (!p.port) {
    EXPECT_NEAR(rev.displacement, mean * 2 * kPi / kOmega,
                2 * kZ * st.volumeError() + flow * 2 * kPi / kOmega);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, AsymmetricStator,
    ::testing::Values(AsymmetricCase{"FollowTheChambers", 0.04, std::nullopt, 5.127},
                      AsymmetricCase{"FollowTheChambersThinVanes", 0.0, std::nullopt, 5.145},
                      // Ports at the stator's largest and smallest radius: a chamber shrinking between
                      // 13.5 and 15 degrees is left on suction, one growing from 165 to 166.5 on discharge.
                      AsymmetricCase{"ArcAtTheRadiusExtremes", 0.04, PortArc{15.0, 165.0}, 6.135}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

#include "host/design/Analysis.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

constexpr double kOmega = machine::kRotorSpeed;

// The integral of sqrt(a^2 - y^2) from 0 to w (0 <= w <= a).
double circleStrip(double a, double w) {
  return 0.5 * (w * std::sqrt(std::max(0.0, a * a - w * w)) + a * a * std::asin(std::min(1.0, w / a)));
}

// The largest (sign +1) or smallest (sign -1) of f over [lo, hi], by golden sections from a bracket that a
// sample at its middle found; never worse than `sampled`, the value there.
template <typename F>
double refinedExtreme(F f, double lo, double hi, double sign, double sampled) {
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = lo, b = hi;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = sign * f(c), fd = sign * f(d);
  // 60 sections shrink the bracket by 1e-12 or more: far below any table's spacing.
  for (int i = 0; i < 60; ++i) {
    if (fc > fd) {
      b = d, d = c, fd = fc;
      c = b - g * (b - a), fc = sign * f(c);
    } else {
      a = c, c = d, fc = fd;
      d = a + g * (b - a), fd = sign * f(d);
    }
  }
  return sign * std::max({sign * sampled, fc, fd});
}

}  // namespace

ProfileCurve::ProfileCurve(const Profile& profile) : profile_(profile) {
  const std::vector<double>& t = profile_.theta;
  const std::vector<double>& r = profile_.r;
  const std::size_t n = t.size();
  slopes_.assign(n, 0.0);
  bends_.assign(n, 0.0);
  squares_.assign(n, 0.0);
  if (n < 2) return;
  period_ = t.back() - t.front();
  if (!(period_ > 0)) return;
  // The last row is the first one a period on: each end's neighbour across the seam is the row next to the
  // other end.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t left = i > 0 ? i - 1 : n - 2, right = i + 1 < n ? i + 1 : 1;
    const double tl = t[left] - (i > 0 ? 0.0 : period_), tr = t[right] + (i + 1 < n ? 0.0 : period_);
    const double h1 = t[i] - tl, h2 = tr - t[i];
    if (!(h1 > 0 && h2 > 0)) continue;
    const double fl = r[left], fi = r[i], fr = r[right];
    slopes_[i] = -h2 / (h1 * (h1 + h2)) * fl + (h2 - h1) / (h1 * h2) * fi + h1 / (h2 * (h1 + h2)) * fr;
    bends_[i] = 2.0 * (fl / (h1 * (h1 + h2)) - fi / (h1 * h2) + fr / (h2 * (h1 + h2)));
  }
  for (std::size_t i = 1; i < n; ++i) {
    const double a = r[i - 1], b = r[i];
    squares_[i] = squares_[i - 1] + (t[i] - t[i - 1]) / 3.0 * (a * a + a * b + b * b);
  }
}

ProfileCurve::Place ProfileCurve::locate(double theta) const {
  const std::vector<double>& t = profile_.theta;
  const double turns = std::floor((theta - t.front()) / period_);
  const double x = std::clamp(theta - turns * period_, t.front(), t.back());
  // The first row not below x, as the plug-in's scan finds it.
  const auto row = static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), x) - t.begin());
  return {std::min(row, t.size() - 1), x, turns};
}

double ProfileCurve::between(const std::vector<double>& v, const Place& p) const {
  const std::vector<double>& t = profile_.theta;
  const std::size_t i = p.row;
  if (i == 0) return (p.theta - t[0]) / (t[1] - t[0]) * (v[1] - v[0]) + v[0];
  return (p.theta - t[i]) / (t[i - 1] - t[i]) * (v[i - 1] - v[i]) + v[i];
}

double ProfileCurve::slope(double theta) const {
  if (!(period_ > 0) || !std::isfinite(theta)) return 0.0;
  return between(slopes_, locate(theta));
}

double ProfileCurve::bend(double theta) const {
  if (!(period_ > 0) || !std::isfinite(theta)) return 0.0;
  return between(bends_, locate(theta));
}

double ProfileCurve::squareIntegral(double from, double to) const {
  const std::vector<double>& r = profile_.r;
  if (r.empty()) return 0.0;
  if (!(period_ > 0)) return (to - from) * r[0] * r[0];
  // From the first row to x, whole periods and the piece of a segment included.
  const auto upTo = [&](double x) {
    const Place p = locate(x);
    double sum = p.turns * squares_.back();
    if (p.row == 0) return sum;
    const std::size_t s = p.row - 1;
    const double a = r[s], b = between(r, p);
    return sum + squares_[s] + (p.theta - profile_.theta[s]) / 3.0 * (a * a + a * b + b * b);
  };
  return upTo(to) - upTo(from);
}

VaneKinematics vaneKinematics(const ProfileCurve& curve, int vane, double alpha) {
  const double phi = vane * machine::kVanePitch + alpha;
  const double r = curve.radius(phi), d = curve.slope(phi), dd = curve.bend(phi);
  VaneKinematics k;
  k.offset = r - machine::kClearance - machine::kReferenceRadius;
  k.velocity = kOmega * d;
  k.acceleration = kOmega * kOmega * dd;
  k.pressureAngle = machine::degrees(std::atan2(std::abs(d), r));
  k.slidingSpeed = kOmega * std::hypot(r, d);
  return k;
}

ExposedArea vaneExposedArea(const MachineGeometry& m, double apex) {
  const double half = m.vaneThickness / 2, rho = m.tipRadius, rr = m.rotorRadius;
  if (!(half > 0) || !(apex > rr)) return {};
  const double centre = apex - rho;  // of the tip arc, on the axis
  // Above the rotor circle by this much at distance y from the axis; it falls off away from the axis, the
  // tip arc being the smaller circle.
  const auto above = [&](double y) {
    return centre + std::sqrt(std::max(0.0, rho * rho - y * y)) - std::sqrt(std::max(0.0, rr * rr - y * y));
  };
  double w = half;
  if (above(half) < 0) {
    // The tip arc dips into the rotor: out only up to where the two circles cross.
    const double x = (rr * rr - rho * rho + centre * centre) / (2 * centre);
    w = std::min(half, std::sqrt(std::max(0.0, rr * rr - x * x)));
  }
  // Over the width the vane shows: the strip under the tip arc less the strip under the rotor circle.
  return {2 * (centre * w + circleStrip(rho, w) - circleStrip(rr, w)), 2 * w};
}

MachineAnalysis::MachineAnalysis(const Profile& profile, const MachineGeometry& machine,
                                 const std::optional<PortArc>& dischargePort)
    : curve_(profile), machine_(machine), port_(dischargePort) {
  double largest = 0.0;
  for (double r : profile.r) largest = std::max(largest, std::abs(r));
  // A rate's rounding is that of (L/2) omega r^2, ten thousand times below this; a moving chamber's rate is
  // below it only within an angle of that relative size of its extremes, where it hardly delivers.
  stillRate_ = 1e-12 * kOmega * machine.axialLength * largest * largest;
}

double MachineAnalysis::chamberVolume(int chamber, double alpha) const {
  const double trailing = chamber * machine::kVanePitch + alpha;
  const double leading = (chamber + 1) * machine::kVanePitch + alpha;
  const double rr = machine_.rotorRadius;
  const double a = vaneExposedArea(machine_, curve_.radius(trailing) - machine::kClearance).area;
  const double b = vaneExposedArea(machine_, curve_.radius(leading) - machine::kClearance).area;
  return machine_.axialLength * (0.5 * curve_.squareIntegral(trailing, leading) -
                                 0.5 * machine::kVanePitch * rr * rr - 0.5 * a - 0.5 * b);
}

std::array<MachineAnalysis::Bound, machine::kVaneCount> MachineAnalysis::bounds(double alpha) const {
  std::array<Bound, machine::kVaneCount> b;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const double axis = k * machine::kVanePitch + alpha;
    b[k].radius = curve_.radius(axis);
    b[k].slope = curve_.slope(axis);
    b[k].exposed = vaneExposedArea(machine_, b[k].radius - machine::kClearance);
  }
  return b;
}

double MachineAnalysis::rate(const Bound& t, const Bound& l) const {
  // The sector's sweep at the two bounding axes, less the vanes' exposed parts growing as they slide out.
  const double length = machine_.axialLength;
  return kOmega * (0.5 * length * (l.radius * l.radius - t.radius * t.radius) -
                   0.5 * length * (t.exposed.slope * t.slope + l.exposed.slope * l.slope));
}

bool MachineAnalysis::open(int chamber, double alpha, double rate) const {
  if (port_) return port_->contains(alpha + (chamber + 0.5) * machine::kVanePitch);
  return rate < -stillRate_;
}

std::array<bool, machine::kVaneCount> MachineAnalysis::discharging(double alpha) const {
  constexpr int n = machine::kVaneCount;
  std::array<bool, n> result{};
  if (!std::isfinite(alpha)) return result;
  const std::array<Bound, n> b = bounds(alpha);
  for (int k = 0; k < n; ++k) result[k] = open(k, alpha, rate(b[k], b[(k + 1) % n]));
  return result;
}

MachineState MachineAnalysis::at(double alpha, double portsAlpha) const {
  constexpr int n = machine::kVaneCount;
  const double length = machine_.axialLength, rr = machine_.rotorRadius;
  const std::array<Bound, n> b = bounds(alpha);
  // The ports of another angle only at a port's switch, where the flow's limit from one side is taken.
  std::array<bool, n> ports{};
  if (portsAlpha != alpha) ports = discharging(portsAlpha);
  MachineState s;
  s.angle = alpha;
  for (int k = 0; k < n; ++k) {
    const int lead = (k + 1) % n;
    // The axes as chamberVolume takes them, to the last bit.
    const double trailing = k * machine::kVanePitch + alpha, leading = (k + 1) * machine::kVanePitch + alpha;
    ChamberState& c = s.chambers[k];
    c.volume =
        length * (0.5 * curve_.squareIntegral(trailing, leading) - 0.5 * machine::kVanePitch * rr * rr -
                  0.5 * b[k].exposed.area - 0.5 * b[lead].exposed.area);
    c.rate = rate(b[k], b[lead]);
    c.discharging = portsAlpha != alpha ? ports[k] : std::isfinite(alpha) && open(k, alpha, c.rate);
    if (c.discharging) s.deliveryFlow -= c.rate;
  }
  return s;
}

namespace {

// The samples where a periodic sequence turns: from rising to falling (+1, a top) or from falling to rising
// (-1, a bottom). A run of equal samples turns at its last one. Tops and bottoms alternate.
std::vector<std::pair<std::size_t, double>> turns(const std::vector<double>& v) {
  const std::size_t n = v.size();
  const auto direction = [&](std::size_t j) {
    const double d = v[(j + 1) % n] - v[j];
    return d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0;
  };
  std::size_t start = 0;
  while (start < n && direction(start) == 0.0) ++start;
  std::vector<std::pair<std::size_t, double>> result;
  if (start == n) return result;  // it stands still
  double last = direction(start);
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t j = (start + i) % n;
    const double d = direction(j);
    if (d == 0.0 || d == last) continue;
    result.push_back({j, last});
    last = d;
  }
  return result;
}

}  // namespace

Revolution sampleRevolution(const MachineAnalysis& analysis, double step) {
  constexpr double turn = machine::kFullTurn;
  constexpr int n = machine::kVaneCount;
  const long count = std::max(1L, std::lround(turn / step));
  const double spacing = turn / static_cast<double>(count);
  const auto evenAngle = [&](long j) { return turn * static_cast<double>(j) / static_cast<double>(count); };
  std::vector<MachineState> even;
  for (long j = 0; j <= count; ++j) even.push_back(analysis.at(evenAngle(j)));

  // Where a chamber's port opens or closes: the angle, and an angle just before it to take the ports at, so
  // that the flow's limit from that side is taken.
  struct Switch {
    double angle, before;
  };
  std::vector<Switch> switches;
  if (const std::optional<PortArc>& port = analysis.dischargePort()) {
    constexpr double kJustBefore = 1e-9;
    for (int k = 0; k < n; ++k)
      for (double at : {port->opens(), port->closes()}) {
        const double middle = (k + 0.5) * machine::kVanePitch;
        const double s = std::fmod(std::fmod(at - middle, turn) + turn, turn);
        for (double a : {s, s + turn})
          if (a <= turn) switches.push_back({a, a - kJustBefore});
      }
  } else {
    // A chamber switches as its rate passes 0, between two even steps whose ports differ: bisected down to
    // the two neighbouring doubles, or as near as the rate's rounding lets the switch be told.
    for (int k = 0; k < n; ++k)
      for (long j = 0; j < count; ++j) {
        const bool before = even[j].chambers[k].discharging;
        if (even[j + 1].chambers[k].discharging == before) continue;
        double lo = evenAngle(j), hi = evenAngle(j + 1);
        for (int i = 0; i < 64; ++i) {
          const double mid = 0.5 * (lo + hi);
          if (mid <= lo || mid >= hi) break;
          (analysis.discharging(mid)[k] == before ? lo : hi) = mid;
        }
        switches.push_back({hi, lo});
      }
  }

  struct Pick {
    double angle, ports;
    MachineState state;
  };
  std::vector<Pick> picks;
  for (const MachineState& s : even) picks.push_back({s.angle, s.angle, s});
  for (const Switch& s : switches) {
    picks.push_back({s.angle, s.before, analysis.at(s.angle, s.before)});
    picks.push_back({s.angle, s.angle, analysis.at(s.angle)});
  }
  std::stable_sort(picks.begin(), picks.end(), [](const Pick& a, const Pick& b) {
    return std::tie(a.angle, a.ports) < std::tie(b.angle, b.ports);
  });

  Revolution rev;
  for (const Pick& p : picks) rev.samples.push_back(p.state);
  rev.leastFlow = rev.mostFlow = rev.samples.front().deliveryFlow;
  double integral = 0.0;
  for (std::size_t i = 0; i < rev.samples.size(); ++i) {
    const MachineState& s = rev.samples[i];
    rev.leastFlow = std::min(rev.leastFlow, s.deliveryFlow);
    rev.mostFlow = std::max(rev.mostFlow, s.deliveryFlow);
    if (i > 0) {
      const MachineState& b = rev.samples[i - 1];
      integral += (s.angle - b.angle) * 0.5 * (s.deliveryFlow + b.deliveryFlow);
    }
  }
  rev.meanFlow = integral / turn;

  // Each chamber's decreases over the turn: from each top down to the bottom after it, the tops and the
  // bottoms alternating, so the tops' volumes less the bottoms', each refined between the steps either side.
  for (int k = 0; k < n; ++k) {
    std::vector<double> volumes;
    for (long j = 0; j < count; ++j) volumes.push_back(even[j].chambers[k].volume);
    const auto volume = [&](double a) { return analysis.chamberVolume(k, a); };
    for (const auto& [j, sign] : turns(volumes)) {
      const double a = even[j].angle;
      rev.displacement += sign * refinedExtreme(volume, a - spacing, a + spacing, sign, volumes[j]);
    }
  }
  return rev;
}

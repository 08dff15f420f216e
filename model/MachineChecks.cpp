/*
 * Judges a stator profile and the vanes' vertices against the machine's fixed dimensions, and
 * appends what it finds to a CheckReport without stopping the caller. Problems that can recur by
 * row or by vane are gathered in a Tally, whose into() adds nothing when no instance was counted.
 * The vanes take two passes: addVaneVertex is called for the vertices first to build the extents,
 * and checkVaneTips and checkVaneAxes then read them. Many tests have the form !(a <= b), so that
 * a NaN fails them instead of slipping through.
 */
#include "model/MachineChecks.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using machine::degrees;

// The unit a length is drawn in when it is about `ratio` times the machine's: the power of ten that brings it
// back, with the usual pair of units it stands for.
std::string unitHint(double ratio) {
  // Rounding the logarithm gives the nearest power of ten: a ratio of 980 has logarithm 2.99, so
  // the factor is 1000 and the advice is to divide by 1000. The ratio must be positive and finite,
  // which the callers ensure by asking otherUnit() first.
  const double factor = std::pow(10.0, std::round(std::log10(ratio)));
  std::string hint;
  if (factor == 1000.0)
    hint = " (millimetres instead of metres?)";
  else if (factor == 100.0)
    hint = " (centimetres instead of metres?)";
  else if (factor == 0.001)
    hint = " (metres instead of millimetres?)";
  return (factor >= 1.0 ? "divide its lengths by " + checkNumber(factor)
                        : "multiply its lengths by " + checkNumber(1.0 / factor)) +
         hint;
}

// Where the case has a map onto the plug-in's machine, the lengths compared are the case's over its scale:
// the scale that would fit them. Without one, the machine's lengths are the mesh's.
std::string scaleHint(const Similarity& map, double ratio) {
  // The compared lengths are the case's over the scale, so multiplying the scale by the ratio
  // divides them by it and brings them to the machine's size. With a scale of 0.5 and a ratio of
  // 40, the message suggests 20.
  if (map.identity()) return " (the machine's lengths are in the mesh's unit): ";
  return " (in plug-in length units: the case's lengths over its \"scale\" " + checkNumber(map.scale) +
         "; a \"scale\" of " + checkNumber(map.scale * ratio, 6) + " would fit them): ";
}

// " (vertex ...)" where the caller names it.
std::string named(const VertexName& name, std::size_t v, const char* before = " (", const char* after = ")") {
  // An empty std::function tests false, so a caller with no names for its vertices can pass one
  // and the messages leave the vertex out.
  const std::string n = name ? name(v) : std::string();
  return n.empty() ? std::string() : before + n + after;
}

}  // namespace

// Warnings are left out of the count, so a report that holds nothing else still passes canRun().
std::size_t CheckReport::errors() const {
  return std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return p.error; });
}

// The digits are significant ones, not decimals, and trailing zeros are dropped: 1234.5678 at 6
// digits prints as 1234.57.
std::string checkNumber(double v, int digits) {
  std::ostringstream s;
  s.precision(digits);
  s << v;
  return s.str();
}

// A ratio of zero, as from a reach of zero, is not taken for a unit error; this also keeps log10
// in unitHint() within its domain. The limits themselves, 30 and 1/30, still pass.
bool otherUnit(double ratio) {
  return std::isfinite(ratio) && ratio > 0 && (ratio > kUnitRatio || ratio < 1.0 / kUnitRatio);
}

void checkMeshUnit(double reach, const Similarity& map, const std::string& subject, CheckReport& report) {
  const double ratio = reach / machine::kReferenceRadius;
  if (otherUnit(ratio))
    report.problems.push_back(
        {true,
         subject + " is drawn in another unit: its vertices reach radius " + checkNumber(reach) + ", " +
             checkNumber(ratio, 3) + " times the machine's reference radius " +
             checkNumber(machine::kReferenceRadius) + scaleHint(map, ratio) + unitHint(ratio),
         1,
         {}});
}

// A missing or too short table ends the check at once, since the later steps need a first and a
// last row. After that each test runs whatever the earlier ones found, so one table can yield
// several problems.
void checkProfileRows(const Profile& p, const Similarity& map, double staticReach, const std::string& file,
                      CheckReport& report) {
  if (!p.found) {
    report.problems.push_back(
        {true, file + " is missing (the plug-in would see an empty contour at radius 0)", 1, {}});
    return;
  }
  if (p.theta.size() < 2) {
    // The count is the number of rows but at least 1, so an empty table is not reported with a
    // count of zero.
    report.problems.push_back({true,
                               file + " has fewer than two rows after its header line",
                               p.theta.size() == 0 ? 1 : p.theta.size(),
                               {}});
    return;
  }
  auto row = [&](std::size_t i) {
    return "line " + std::to_string(p.line[i]) + ": theta " + checkNumber(p.theta[i]) + ", r " +
           checkNumber(p.r[i]);
  };

  // Equal neighbours count as out of order too: angles 0, 1, 1, 2 give one instance, at the third
  // row.
  Tally order(true, file + " is not ascending (rows whose angle does not exceed the one before)");
  for (std::size_t i = 1; i < p.theta.size(); ++i)
    if (!(p.theta[i] > p.theta[i - 1]))
      order.add(row(i) + " after theta " + checkNumber(p.theta[i - 1]) + " on line " +
                std::to_string(p.line[i - 1]));
  order.into(report);

  const double span = p.theta.back() - p.theta.front();
  // Tested before the full turn, because a span of 360 fails that test as well and would get the
  // less helpful message. A span of 359.2 is taken for degrees, while 358 is reported as not being
  // one turn.
  if (std::abs(span - 360.0) <= kDegreesTolerance)
    report.problems.push_back({true,
                               file + "'s angles are in degrees: its last angle minus its first is " +
                                   checkNumber(span) + ", not 2 pi = " + checkNumber(machine::kFullTurn) +
                                   " (the plug-in reads radians)",
                               1,
                               {row(0), row(p.theta.size() - 1)}});
  else if (!(std::abs(span - machine::kFullTurn) <= kTurnTolerance))
    report.problems.push_back({true,
                               file + " does not span one full turn: its last angle minus its first is " +
                                   checkNumber(span) + " rad, not 2 pi = " + checkNumber(machine::kFullTurn),
                               1,
                               {row(0), row(p.theta.size() - 1)}});

  const double closest = machine::kReferenceRadius + machine::kClearance;
  Tally close(true, file +
                        " comes closer to the axis than the vanes' reference radius plus their "
                        "clearance, " +
                        checkNumber(closest) + " (the vanes would be pulled in)");
  const double overflow = kProfileOverflow * machine::kReferenceRadius;
  Tally bad(true, file + " has radii that are not finite or overflow (beyond " + checkNumber(overflow) +
                      ", a number too large for a double reads as the largest one)");
  // Only the rows that hold a length take part in the comparisons below.
  std::vector<char> sane(p.r.size(), 0);
  // Starting from zero means that a table without a usable positive radius gives a ratio of 0
  // below, which otherUnit() does not report.
  double largest = 0.0;
  for (std::size_t i = 0; i < p.r.size(); ++i) {
    // The absolute value catches overflow of either sign. A moderately negative radius stays among
    // the usable rows and is reported as too close to the axis.
    if (!std::isfinite(p.r[i]) || !std::isfinite(p.theta[i]) || std::abs(p.r[i]) > overflow) {
      bad.add(row(i));
      continue;
    }
    sane[i] = 1;
    largest = std::max(largest, p.r[i]);
    if (p.r[i] < closest) close.add(row(i));
  }
  close.into(report);
  bad.into(report);

  const double ratio = largest / machine::kReferenceRadius;
  if (otherUnit(ratio))
    report.problems.push_back({true,
                               file + " is in another unit: its radii reach " + checkNumber(largest) + ", " +
                                   checkNumber(ratio, 3) + " times the machine's reference radius " +
                                   checkNumber(machine::kReferenceRadius) +
                                   (map.identity() ? ": " : scaleHint(map, ratio)) + unitHint(ratio),
                               1,
                               {}});

  Tally jump(true, file + " jumps: neighbouring rows whose radii differ by more than a factor " +
                       checkNumber(kProfileJump));
  for (std::size_t i = 1; i < p.r.size(); ++i) {
    // A pair with an unusable row is skipped, so a radius already reported as overflowing is not
    // reported again as a jump.
    if (!sane[i] || !sane[i - 1]) continue;
    const double low = std::min(p.r[i], p.r[i - 1]), high = std::max(p.r[i], p.r[i - 1]);
    // Multiplying instead of dividing keeps a zero radius harmless: any positive neighbour of it
    // counts as a jump. With the factor 1.5, radii 2 and 3 pass, and 2 and 3.2 do not.
    if (!(high <= kProfileJump * low)) jump.add(row(i) + " after r " + checkNumber(p.r[i - 1]));
  }
  jump.into(report);

  // The static surfaces are where the stator is drawn: a contour far beyond all of them is not its profile.
  if (staticReach > 0.0) {
    Tally beyond(true, file + " lies far outside the static surfaces: radii beyond " +
                           checkNumber(kProfileReach) + " times their largest radius, " +
                           checkNumber(staticReach));
    for (std::size_t i = 0; i < p.r.size(); ++i)
      if (sane[i] && p.r[i] > kProfileReach * staticReach) beyond.add(row(i));
    beyond.into(report);
  }
}

CheckReport checkProfileTable(const Profile& profile, const std::string& file) {
  CheckReport report;
  // The zero reach switches off the comparison with the static surfaces; the other tests run in
  // full.
  checkProfileRows(profile, Similarity{}, 0.0, file, report);
  return report;
}

void addVaneVertex(VaneExtents& extents, const glm::dvec3& p, std::size_t v) {
  const int k = machine::pluginVane(p.x, p.y, p.z);
  // A point on the axis has no direction, yet atan2 would return 0 for it and falsely widen the
  // vane's angular spread.
  if (k < 0 || (p.x == 0.0 && p.y == 0.0)) return;
  const double axisAngle = k * machine::kVanePitch;
  const double along = p.x * std::cos(axisAngle) + p.y * std::sin(axisAngle);
  // The remainder brings the difference into the half turn either side of the vane's axis, across
  // the seam of atan2. For an axis at 180 degrees, a vertex at -179 differs by -359, which becomes
  // 1.
  const double angle = std::remainder(std::atan2(p.y, p.x) - axisAngle, machine::kFullTurn);
  VaneExtent& e = extents[k];
  // The first vertex sets all three extremes whatever its values. Without the flag, a vane lying
  // wholly between 2 and 5 degrees would keep its default minimum of 0. The flag must therefore be
  // set only after these three tests.
  if (!e.any || along > e.outer) e.outer = along, e.outerVertex = v;
  if (!e.any || angle < e.minAngle) e.minAngle = angle, e.minVertex = v;
  if (!e.any || angle > e.maxAngle) e.maxAngle = angle, e.maxVertex = v;
  e.any = true;
}

void checkVaneTips(const VaneExtents& extents, const std::array<double, machine::kVaneCount>& tip,
                   const std::string& where, const std::string& detail, const VertexName& name,
                   CheckReport& report) {
  Tally tips(true, "vanes whose outermost vertices are not at " + where + detail +
                       " along the vane's axis (k*60 degrees), within " + checkNumber(kTipTolerance) +
                       " (the plug-in pushes that point to the stator less " +
                       checkNumber(machine::kClearance) + ")");
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const VaneExtent& e = extents[k];
    // A vane that received no vertices is passed over here, as its default extent of zero says
    // nothing about a tip.
    if (!e.any) continue;
    // In the message a positive difference means the vane reaches too far out, a negative one that
    // it falls short.
    if (!(std::abs(e.outer - tip[k]) <= kTipTolerance))
      tips.add("vane " + std::to_string(k) + ": outermost at " + checkNumber(e.outer) + " along its axis, " +
               checkNumber(e.outer - tip[k]) + " from " + where + named(name, e.outerVertex));
  }
  tips.into(report);
}

void checkVaneAxes(const VaneExtents& extents, const VertexName& name, CheckReport& report) {
  Tally centred(true,
                "vanes not centred on their axis (k*60 degrees): the middle of their vertices' polar "
                "angles lies off it");
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const VaneExtent& e = extents[k];
    if (!e.any) continue;
    // Only the two extreme angles count, not how the vertices are spread between them: -3 to 3
    // degrees is centred, while -2 to 4 is 1 degree off.
    const double middle = 0.5 * (e.minAngle + e.maxAngle);
    // The angle in radians times the reference radius is the sideways distance at the tip, which
    // lets the tips' length tolerance serve here too.
    if (!(std::abs(middle) * machine::kReferenceRadius <= kTipTolerance)) {
      // The separators replace the usual brackets because both names go inside the bracket the
      // message has already opened; where there are no names, it still closes properly.
      const std::string a = named(name, e.minVertex, "; ", ""), b = named(name, e.maxVertex, ", ", "");
      centred.add("vane " + std::to_string(k) + ": " + checkNumber(degrees(middle)) +
                  " degrees off its axis " + checkNumber(degrees(k * machine::kVanePitch)) +
                  " (polar angles " + checkNumber(degrees(e.minAngle)) + " to " +
                  checkNumber(degrees(e.maxAngle)) + " degrees from it" + a + b + ")");
    }
  }
  centred.into(report);
}

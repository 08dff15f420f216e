#include "host/design/Design.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/Installation.h"
#include "host/check/Check.h"
#include "model/Case.h"
#include "model/CaseFolder.h"
#include "model/PlyMesh.h"
#include "model/Sectors.h"
#include "model/Settings.h"
#include "model/StlMesh.h"

namespace {

// The running play between a vane's side and its slot's wall, as a share of the vane's thickness: enough
// that the two surfaces never share a vertex, small beside every other length of the machine.
constexpr double kPlayShare = 0.025;
// How far inside the rotor circle the roots stay at the largest push, and how far below the root the slot
// bottom lies at the smallest push.
constexpr double kRootMargin = 0.02;
// Least angular distance of a vane vertex, or a slot corner, from its sector's edge, in radians.
constexpr double kSectorMargin = 1e-3;
// The tip is checked against the stator at this many rotor angles over a turn, at this many points along
// its arc and down each side.
constexpr int kTipCheckAngles = 1440;
constexpr int kTipCheckArcPoints = 64;
constexpr int kTipCheckSidePoints = 8;

// Least counts of segments, whatever the spacing: a vane has several cells across and along, its tip arc
// an even number of segments so that a vertex sits on the vane's axis at the apex.
constexpr int kLeastLayers = 2;
constexpr int kLeastStatorColumns = 72;
constexpr int kLeastRotorArc = 4;
constexpr int kLeastSlotWall = 2;
constexpr int kLeastSlotBottom = 2;
constexpr int kLeastAcross = 4;
constexpr int kLeastSide = 4;
constexpr int kLeastTipArc = 8;

std::string number(double v) {
  std::ostringstream s;
  s.precision(6);
  s << v;
  return s.str();
}

[[noreturn]] void refuse(const std::string& what) {
  throw std::runtime_error("the machine cannot be built: " + what);
}

double smallestRadius(const Profile& p) {
  return *std::min_element(p.r.begin(), p.r.end());
}
double largestRadius(const Profile& p) {
  return *std::max_element(p.r.begin(), p.r.end());
}

// The slide of every vane along its axis at the two extremes of a turn: the plug-in pushes the apex to the
// stator less the clearance.
double smallestPush(const Profile& p) {
  return smallestRadius(p) - machine::kClearance - machine::kReferenceRadius;
}
double largestPush(const Profile& p) {
  return largestRadius(p) - machine::kClearance - machine::kReferenceRadius;
}

// The smallest gap to the stator of vane 0's tip and upper sides over a turn, with the rotor angle of it.
std::pair<double, double> smallestTipGap(const MachineGeometry& g, const Profile& p) {
  const double half = 0.5 * g.vaneThickness, arc = tipHalfAngle(g), corner = tipCornerAlong(g);
  std::vector<glm::dvec2> section;
  for (int i = 0; i <= kTipCheckArcPoints; ++i) {
    const double s = arc * (2.0 * i / kTipCheckArcPoints - 1.0);
    section.push_back(
        {machine::kReferenceRadius - g.tipRadius * (1.0 - std::cos(s)), g.tipRadius * std::sin(s)});
  }
  for (int i = 1; i <= kTipCheckSidePoints; ++i) {
    const double along = corner - (corner - g.vaneRoot) * i / kTipCheckSidePoints;
    section.push_back({along, half});
    section.push_back({along, -half});
  }
  double smallest = INFINITY, where = 0.0;
  for (int a = 0; a < kTipCheckAngles; ++a) {
    const double alpha = machine::kFullTurn * a / kTipCheckAngles;
    const double push = p.radius(alpha) - machine::kClearance - machine::kReferenceRadius;
    for (const glm::dvec2& q : section) {
      const glm::dvec2 x = machine::turned({q.x + push, q.y}, alpha);
      const double gap = p.radius(std::atan2(x.y, x.x)) - std::hypot(x.x, x.y);
      if (gap < smallest) smallest = gap, where = alpha;
    }
  }
  return {smallest, where};
}

// The segment counts of every surface at one spacing.
struct Resolution {
  int layers = 0;
  int statorColumns = 0;
  int rotorArc = 0;    // along the rotor circle between two slots
  int slotWall = 0;    // down each wall of a slot
  int slotBottom = 0;  // across a slot's bottom
  int across = 0;      // across a vane's root and end caps
  int side = 0;        // along a vane's side, from the root to the tip arc
  int tipArc = 0;      // along the tip arc, even

  int vaneRows() const { return side + tipArc / 2; }  // of an end cap, the apex not counted
  int vanePerimeter() const { return across + 2 * side + tipArc; }
};

int segments(double length, double spacing, int least) {
  const double n = std::round(length / spacing);
  return n > least ? static_cast<int>(std::min(n, 1e9)) : least;
}

double statorLength(const Profile& p) {
  constexpr int kSamples = 2048;
  double length = 0.0;
  glm::dvec2 previous{p.radius(0.0), 0.0};
  for (int i = 1; i <= kSamples; ++i) {
    const double theta = machine::kFullTurn * i / kSamples, r = p.radius(theta);
    const glm::dvec2 x{r * std::cos(theta), r * std::sin(theta)};
    length += glm::length(x - previous);
    previous = x;
  }
  return length;
}

// The slots' opening on the rotor circle: half its angle, and where along the slot's axis it lies.
double slotOpeningAngle(const MachineGeometry& g) {
  return std::asin(g.slotHalfWidth / g.rotorRadius);
}
double slotOpeningAlong(const MachineGeometry& g) {
  return std::sqrt(g.rotorRadius * g.rotorRadius - g.slotHalfWidth * g.slotHalfWidth);
}

Resolution resolutionAt(double h, const MachineGeometry& g, double statorPerimeter) {
  Resolution r;
  r.layers = segments(g.axialLength, h, kLeastLayers);
  r.statorColumns = segments(statorPerimeter, h, kLeastStatorColumns);
  r.rotorArc = segments(g.rotorRadius * (machine::kVanePitch - 2.0 * slotOpeningAngle(g)), h, kLeastRotorArc);
  r.slotWall = segments(slotOpeningAlong(g) - g.slotBottom, h, kLeastSlotWall);
  r.slotBottom = segments(2.0 * g.slotHalfWidth, h, kLeastSlotBottom);
  r.across = segments(g.vaneThickness, h, kLeastAcross);
  r.side = segments(tipCornerAlong(g) - g.vaneRoot, h, kLeastSide);
  r.tipArc = 2 * segments(g.tipRadius * tipHalfAngle(g), h, kLeastTipArc / 2);
  return r;
}

double vertexCount(const Resolution& r) {
  const double rings = r.layers + 1.0;
  const double stator = r.statorColumns * rings;
  const double rotor = machine::kVaneCount * (r.rotorArc + 2.0 * r.slotWall + r.slotBottom) * rings;
  const double vane = r.vanePerimeter() * rings + 2.0 * (r.vaneRows() - 1.0) * (r.across - 1.0);
  return stator + rotor + machine::kVaneCount * vane;
}

// The spacing whose vertex count comes closest to the target, by bisection of the spacing's logarithm.
Resolution resolutionFor(const MachineGeometry& g, const Profile& p, long target) {
  const double perimeter = statorLength(p);
  double fine = 1e-6, coarse = 10.0;
  Resolution best = resolutionAt(coarse, g, perimeter);
  for (int i = 0; i < 80; ++i) {
    const double h = std::sqrt(fine * coarse);
    const Resolution r = resolutionAt(h, g, perimeter);
    const double n = vertexCount(r);
    if (std::abs(n - target) < std::abs(vertexCount(best) - target)) best = r;
    (n > target ? fine : coarse) = h;
  }
  return best;
}

double layerZ(const MachineGeometry& g, const Resolution& r, int j) {
  return j == r.layers ? g.axialLength : g.axialLength * j / r.layers;
}

// A closed loop extruded along z: each quad of two triangles whose normals lie to the right of the loop's
// direction (outward for a counter-clockwise loop).
MachineSurface extruded(std::string name, const std::vector<glm::dvec2>& loop, const MachineGeometry& g,
                        const Resolution& r) {
  MachineSurface s{std::move(name), {}, {}};
  const std::size_t n = loop.size(), rings = r.layers + 1;
  for (int j = 0; j <= r.layers; ++j)
    for (const glm::dvec2& q : loop) s.points.push_back({q.x, q.y, layerZ(g, r, j)});
  const auto at = [&](std::size_t i, std::size_t j) { return j * n + i % n; };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j + 1 < rings; ++j) {
      s.facets.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      s.facets.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return s;
}

MachineSurface statorSurface(const Profile& p, const MachineGeometry& g, const Resolution& r) {
  // Walked clockwise, so that the facets face inward, towards the rotor.
  std::vector<glm::dvec2> loop;
  for (int c = 0; c < r.statorColumns; ++c) {
    const double theta = machine::kFullTurn * (r.statorColumns - c) / r.statorColumns;
    const double radius = p.radius(theta);
    loop.push_back({radius * std::cos(theta), radius * std::sin(theta)});
  }
  return extruded("stator", loop, g, r);
}

MachineSurface rotorSurface(const MachineGeometry& g, const Resolution& r) {
  // Counter-clockwise: down each slot's trailing wall, across its bottom, up its leading wall, then along
  // the circle to the next slot.
  const double w = g.slotHalfWidth, open = slotOpeningAlong(g), gamma = slotOpeningAngle(g);
  std::vector<glm::dvec2> loop;
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const double beta = k * machine::kVanePitch;
    for (int i = 0; i < r.slotWall; ++i)
      loop.push_back(machine::turned({open + (g.slotBottom - open) * i / r.slotWall, -w}, beta));
    for (int i = 0; i < r.slotBottom; ++i)
      loop.push_back(machine::turned({g.slotBottom, w * (2.0 * i / r.slotBottom - 1.0)}, beta));
    for (int i = 0; i < r.slotWall; ++i)
      loop.push_back(machine::turned({g.slotBottom + (open - g.slotBottom) * i / r.slotWall, w}, beta));
    for (int i = 0; i < r.rotorArc; ++i) {
      const double theta = beta + gamma + (machine::kVanePitch - 2.0 * gamma) * i / r.rotorArc;
      loop.push_back({g.rotorRadius * std::cos(theta), g.rotorRadius * std::sin(theta)});
    }
  }
  return extruded("rotor", loop, g, r);
}

// Vane k: its walls (root, sides, tip arc) extruded, and two end caps gridded in rows across the vane.
MachineSurface vaneSurface(int k, const MachineGeometry& g, const Resolution& r) {
  const double beta = k * machine::kVanePitch, half = 0.5 * g.vaneThickness;
  const double arc = tipHalfAngle(g), corner = tipCornerAlong(g);
  const int rows = r.vaneRows(), across = r.across;
  // Row i of a cap, along the axis, and its half width: the sides' stations, then pairs of tip-arc points.
  std::vector<double> rowAlong(rows), rowHalf(rows);
  for (int i = 0; i < rows; ++i) {
    if (i <= r.side) {
      rowAlong[i] = i == r.side ? corner : g.vaneRoot + (corner - g.vaneRoot) * i / r.side;
      rowHalf[i] = half;
    } else {
      const double s = arc * (1.0 - 2.0 * (i - r.side) / r.tipArc);
      rowAlong[i] = machine::kReferenceRadius - g.tipRadius * (1.0 - std::cos(s));
      rowHalf[i] = g.tipRadius * std::sin(s);
    }
  }
  // The apex sits exactly at the reference radius on the axis, where the plug-in's reference point is.
  const glm::dvec2 apex = machine::turned({machine::kReferenceRadius, 0.0}, beta);
  const auto section = [&](int row, int column) {
    return machine::turned({rowAlong[row], rowHalf[row] * (2.0 * column / across - 1.0)}, beta);
  };

  // The cross-section counter-clockwise: the root's first corner, up one side and the arc to the apex, down
  // the other, back along the root. perimeter[row][column] is the grid point's place in it, or -1 inside.
  constexpr int kInside = -1;
  std::vector<std::vector<int>> perimeter(rows, std::vector<int>(across + 1, kInside));
  std::vector<glm::dvec2> loop;
  const auto add = [&](int row, int column) {
    perimeter[row][column] = static_cast<int>(loop.size());
    loop.push_back(section(row, column));
  };
  for (int i = 0; i < rows; ++i) add(i, 0);
  const std::size_t apexAt = loop.size();
  loop.push_back(apex);
  for (int i = rows - 1; i >= 0; --i) add(i, across);
  for (int c = across - 1; c >= 1; --c) add(0, c);

  MachineSurface s = extruded("vane" + std::to_string(k), loop, g, r);
  const std::size_t n = loop.size();
  for (int cap = 0; cap < 2; ++cap) {
    const int layer = cap == 0 ? 0 : r.layers;
    const double z = layerZ(g, r, layer);
    std::vector<std::vector<std::size_t>> index(rows, std::vector<std::size_t>(across + 1));
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c <= across; ++c) {
        if (perimeter[i][c] != kInside) {
          index[i][c] = layer * n + perimeter[i][c];
          continue;
        }
        const glm::dvec2 q = section(i, c);
        index[i][c] = s.points.size();
        s.points.push_back({q.x, q.y, z});
      }
    const std::size_t top = layer * n + apexAt;
    // Counter-clockwise seen from +z on the cap at z = L, reversed on the one at z = 0: facing out.
    const auto facet = [&](std::size_t a, std::size_t b, std::size_t c) {
      if (cap == 1)
        s.facets.push_back({a, b, c});
      else
        s.facets.push_back({a, c, b});
    };
    for (int i = 0; i + 1 < rows; ++i)
      for (int c = 0; c < across; ++c) {
        facet(index[i][c], index[i + 1][c], index[i + 1][c + 1]);
        facet(index[i][c], index[i + 1][c + 1], index[i][c + 1]);
      }
    for (int c = 0; c < across; ++c) facet(index[rows - 1][c], top, index[rows - 1][c + 1]);
  }
  return s;
}

void refuseExistingCase(const std::filesystem::path& dir) {
  // What a generate stopped while putting its files in place leaves is no one's case: the next replaces it.
  if (std::filesystem::exists(std::filesystem::symlink_status(dir / kIncompleteCase))) return;
  std::string found;
  for (const char* name : {machine::kProfileFile, kPlyMeshFile, kMeshFile, kSettingsFile})
    if (std::filesystem::exists(std::filesystem::symlink_status(dir / name)))
      found += (found.empty() ? "" : ", ") + std::string(name);
  if (!found.empty())
    throw std::runtime_error(
        dir.string() + ": already holds a case (" + found +
        "); not replaced. Give --overwrite to replace it, or run it with \"fsi-host run " + dir.string() +
        "\"");
}

// A table the case's check would refuse is refused as the check words it, before the layout can give
// advice on the rotor or the vanes that only follows from the table's mistake (angles in degrees, lengths
// in millimetres).
void refuseUncheckedProfile(const Profile& p, const std::filesystem::path& file) {
  const CheckReport report = checkProfileTable(p, file.filename().string());
  if (report.canRun()) return;
  std::ostringstream s;
  s << file.string() << ": cannot be the stator profile; nothing written:\n";
  printProblems(s, report);
  std::string text = s.str();
  text.pop_back();
  throw std::runtime_error(text);
}

}  // namespace

MachineGeometry layOut(const MachineDesign& d, const Profile& p) {
  // Lengths quoted in the user's unit: metres bare, as they always were, any other unit named.
  const Similarity& q = d.quoted;
  const std::string unit = q.unit == LengthUnit::Metre ? "" : std::string(" ") + unitName(q.unit);
  const auto length = [&](double v) { return number(q.lengthToUser(v)) + unit; };
  const double t = d.vaneThickness;
  if (!(t > 0)) refuse("the vane thickness " + length(t) + " is not above 0; give --thickness above 0");
  if (!(d.axialLength > 0))
    refuse("the axial length " + length(d.axialLength) + " is not above 0; give --length above 0");
  if (!(d.sealGap > 0))
    refuse("the seal gap " + length(d.sealGap) + " is not above 0; give --seal-gap above 0");
  if (!(d.tipRadius >= 0.5 * t))
    refuse("the tip radius " + length(d.tipRadius) + " is less than half the vane thickness " + length(t) +
           ": the tip arc cannot span the vane; give --tip-radius of at least " + length(0.5 * t));
  if (d.vertices < kFewestVertices || d.vertices > kMostVertices)
    refuse("--vertices " + std::to_string(d.vertices) + " is outside " + std::to_string(kFewestVertices) +
           ".." + std::to_string(kMostVertices));
  if (p.theta.size() < 2) refuse("the stator profile has fewer than two rows");
  const double least = smallestRadius(p), most = largestRadius(p);
  const double closest = machine::kReferenceRadius + machine::kClearance;
  if (!(least >= closest) || !std::isfinite(most))
    refuse("the stator comes to radius " + length(least) +
           ", inside the vanes' reference radius plus their " + "clearance, " + length(closest) +
           "; give a profile (or a circle) that stays outside it");

  MachineGeometry g;
  g.vaneThickness = t;
  g.tipRadius = d.tipRadius;
  g.axialLength = d.axialLength;
  g.rotorRadius = least - d.sealGap;
  g.slotHalfWidth = 0.5 * t + kPlayShare * t;
  // The root's corners at the largest push stay the margin inside the rotor circle.
  const double inside = g.rotorRadius - kRootMargin;
  if (!(inside > 0.5 * t))
    refuse("the rotor (radius " + length(g.rotorRadius) +
           ") is too small to hold the vanes; give a smaller " + "--seal-gap");
  g.vaneRoot = std::sqrt(inside * inside - 0.25 * t * t) - largestPush(p);
  g.slotBottom = g.vaneRoot + smallestPush(p) - kRootMargin;
  const double sectorEdge = machine::kHalfSector - kSectorMargin;
  if (!(g.vaneRoot > 0) || std::atan2(0.5 * t, g.vaneRoot) > sectorEdge)
    refuse("the vanes slide " + length(most - least) + " over a turn, which leaves their roots at " +
           length(g.vaneRoot) + " from the axis, where a vane " + length(t) +
           " thick leaves its 60-degree sector; give a thinner --thickness or a profile whose radii differ "
           "less");
  if (!(g.slotBottom > 0) || std::atan2(g.slotHalfWidth, g.slotBottom) > sectorEdge)
    refuse("the slots, " + length(2 * g.slotHalfWidth) + " wide, would reach to " + length(g.slotBottom) +
           " from the axis, where neighbouring slots meet; give a thinner --thickness or a profile whose " +
           "radii differ less");
  // A fluid mesh's rotor wall is chamfered at each slot's mouth, so that tip corners sinking into the slot
  // at the seal still have fluid cells beside them; a chamfer deeper than the mesh cuts would be a pocket.
  if (d.fluidMesh && !(slotChamferDepth(g, least) <= deepestSlotChamfer(g))) {
    const double cornerAlong = tipCornerAlong(g) + smallestPush(p);
    const double mouthAlong = std::sqrt(g.rotorRadius * g.rotorRadius - 0.25 * t * t);
    refuse("at the smallest push the tip's corners come to radius " +
           length(std::hypot(cornerAlong, 0.5 * t)) + ", " + length(mouthAlong - cornerAlong) +
           " down the slot from the rotor's surface (radius " + length(g.rotorRadius) +
           "), deeper than the fluid mesh's chamfered slot mouths take (a chamfer of at most " +
           length(deepestSlotChamfer(g)) +
           ", half the vane's thickness, whose foot stays half the seal gap below the corners); give a "
           "larger --seal-gap, a larger --tip-radius (a flatter tip) or a thinner --thickness");
  }
  const auto [gap, angle] = smallestTipGap(g, p);
  if (!(gap > 0))
    refuse("the vane tip would reach the stator (gap " + length(gap) + " at rotor angle " +
           number(q.angleToUser(machine::degrees(angle))) +
           " degrees): its corners stand too far out; give a smaller --tip-radius (a rounder tip) or a "
           "thinner --thickness");
  return g;
}

std::vector<MachineSurface> buildMachineMesh(const MachineGeometry& g, const Profile& p, long vertices) {
  const Resolution r = resolutionFor(g, p, vertices);
  std::vector<MachineSurface> surfaces;
  for (int k = 0; k < machine::kVaneCount; ++k) surfaces.push_back(vaneSurface(k, g, r));
  surfaces.push_back(rotorSurface(g, r));
  surfaces.push_back(statorSurface(p, g, r));
  return surfaces;
}

Profile designProfile(const MachineDesign& d) {
  if (d.circle) {
    const MachineDesign::Circle& c = *d.circle;
    if (!(c.radius > 0) || !(c.eccentricity >= 0) || !(c.eccentricity < c.radius) || c.rows < 3)
      refuse("the stator circle (radius " + number(c.radius) + ", eccentricity " + number(c.eccentricity) +
             ") needs a radius above 0 and an eccentricity from 0 to below the radius");
    Profile p;
    p.found = true;
    for (int i = 0; i <= c.rows; ++i) {
      const double theta = i == c.rows ? machine::kFullTurn : machine::kFullTurn * i / c.rows;
      const double s = std::sin(theta);
      p.theta.push_back(theta);
      p.r.push_back(c.eccentricity * std::cos(theta) +
                    std::sqrt(c.radius * c.radius - c.eccentricity * c.eccentricity * s * s));
      p.line.push_back(i + 2);
    }
    p.ascending = true;
    return p;
  }
  const std::filesystem::path file = d.profileFile.empty() ? sampleProfilePath() : d.profileFile;
  Profile p = readProfile(file);
  if (!p.found) throw std::runtime_error(file.string() + ": cannot be read as a stator profile");
  // A design in a unit of its own (or with its clearance) states how its table maps onto the plug-in's
  // machine: its table is checked there, where the plug-in will read it. One in plain metres is checked as
  // the table stands, as check reads a case without the map: so lengths in millimetres are caught.
  if (d.unit == LengthUnit::Metre && !d.clearance) {
    refuseUncheckedProfile(p, file);
  } else {
    Similarity map;
    map.unit = d.unit;
    map.direction = d.direction;
    const double rotor = smallestRadius(p) - std::max(d.sealGap, 0.0);
    map.scale = d.clearance ? *d.clearance / machine::kClearance : rotor / kDesignRotorRadius;
    // The design's own refusals come after the table's: a scale that is no number checks it as it stands.
    if (!(map.scale > 0) || !std::isfinite(map.scale)) map.scale = 1.0;
    refuseUncheckedProfile(profileToPlugin(p, map), file);
  }
  return p;
}

Similarity designSimilarity(const MachineDesign& d, const Profile& p) {
  Similarity map;
  map.unit = d.unit;
  map.direction = d.direction;
  map.rpm = d.rpm;
  if (!(d.rpm > 0) || !std::isfinite(d.rpm))
    refuse("the speed " + number(d.rpm) + " rpm is not above 0; give --rpm above 0");
  if (d.clearance) {
    if (!(*d.clearance > 0) || !std::isfinite(*d.clearance))
      refuse("the clearance " + number(*d.clearance) + " is not above 0; give --clearance above 0");
    map.scale = *d.clearance / machine::kClearance;
    return map;
  }
  // A table of fewer rows is layOut's to refuse.
  if (p.r.size() < 2) return map;
  // The design's rotor, as layOut will make it, drawn at the plug-in's: a default design keeps scale 1.
  const double rotor = smallestRadius(p) - d.sealGap;
  if (!(d.sealGap > 0))
    refuse("the seal gap " + number(d.sealGap) + " is not above 0; give --seal-gap above 0");
  if (!(rotor > 0) || !std::isfinite(rotor))
    refuse("the seal gap " + number(d.sealGap) +
           " leaves no rotor inside the stator; give a smaller --seal-gap (or --clearance to set the scale)");
  map.scale = rotor / kDesignRotorRadius;
  return map;
}

MachineDesign inPluginFrame(const MachineDesign& d, const Similarity& map) {
  MachineDesign p = d;
  for (double* v : {&p.sealGap, &p.vaneThickness, &p.tipRadius, &p.axialLength}) *v = map.lengthToPlugin(*v);
  p.quoted = map;
  return p;
}

std::unique_ptr<CaseLock> writeMachineCase(const std::filesystem::path& dir, const MachineDesign& design,
                                           long steps, bool overwrite, const CaseField& field) {
  // Laid out before anything is written, so that a design that cannot be built leaves no case behind: in
  // the plug-in's frame, from the design in the user's.
  const Profile designed = designProfile(design);
  const Similarity map = designSimilarity(design, designed);
  const MachineGeometry g = layOut(inPluginFrame(design, map), profileToPlugin(designed, map));
  if (!overwrite) refuseExistingCase(dir);
  std::filesystem::create_directories(dir);
  auto lock = std::make_unique<CaseLock>(dir, "not written");
  // Written beside the folder's files and put in their place only once all three are whole: a generate
  // that fails part-way (a full disk, a kill) leaves the earlier case as it was, or, killed while the three
  // are put in place, a folder marked incomplete that the next generate replaces.
  // A mesh.stl of an earlier case goes with it: a case holds one mesh.
  CaseReplacement writing(dir, {machine::kProfileFile, kPlyMeshFile, kSettingsFile}, {kMeshFile});
  try {
    const auto profilePath = writing.staged(machine::kProfileFile);
    if (design.circle)
      writeProfile(profilePath, designed, dir / machine::kProfileFile);
    else
      std::filesystem::copy_file(design.profileFile.empty() ? sampleProfilePath() : design.profileFile,
                                 profilePath, std::filesystem::copy_options::overwrite_existing);
    // The surfaces follow the table as the plug-in will see it, mapped from the case's.
    const Profile profile = profileToPlugin(readProfile(profilePath), map);

    // Welded as the STL of these solids reads, so that the case's vertices and their IDs are what they were
    // when generate wrote ASCII STL.
    SolidWelder weld;
    for (MachineSurface& s : buildMachineMesh(g, profile, design.vertices)) {
      // Back in the user's frame; mirrored, each facet's corners swapped to keep it facing as built.
      if (!map.identity())
        for (glm::dvec3& q : s.points) q = map.toUser(q);
      if (map.mirrored())
        for (auto& f : s.facets) std::swap(f[1], f[2]);
      weld.add(s.name, s.points, s.facets);
    }
    std::ofstream mesh(writing.staged(kPlyMeshFile), std::ios::binary);
    writePly(mesh, weld.take());
    mesh.close();
    if (!mesh) throw std::runtime_error((dir / kPlyMeshFile).string() + ": cannot be written");

    Settings s;
    // One revolution in all, whatever the number of steps, in seconds at the design's speed.
    s.timeStep = machine::kFullTurn / machine::kRotorSpeed * map.secondsPerPluginTime() /
                 static_cast<double>(steps > 0 ? steps : kMachineSteps);
    s.similarity = map;
    s.steps = steps;
    s.moving = {"vane*"};
    s.rotating = {"rotor"};
    s.machine = g;
    s.field.suction = field.suction;
    s.field.discharge = field.discharge;
    s.vanes = field.vanes;
    if (field.chambers) {
      s.field.kind = FieldSettings::Kind::Chambers;
    } else {
      s.field.reference = 101325.0;
      s.field.gradient = {2000.0, -1000.0, 0.0};
    }
    std::ofstream settings(writing.staged(kSettingsFile));
    settings << settingsText(s);
    settings.close();
    if (!settings) throw std::runtime_error((dir / kSettingsFile).string() + ": cannot be written");
  } catch (const std::exception& e) {
    throw writing.failed(e);
  }
  writing.place();
  return lock;
}

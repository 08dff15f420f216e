#include "openfoam/motion/FluidMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

double polar(glm::dvec2 v) {
  return std::atan2(v.y, v.x);
}

// The stator's point at rotor-frame polar angle phi, in the rotor frame.
glm::dvec2 statorAt(double phi, double alpha, const Profile& profile) {
  const double r = profile.radius(phi + alpha);
  return {r * std::cos(phi), r * std::sin(phi)};
}

// Vane k's tip corner on side `side` (+1: towards the next vane, -1: towards the one before), rotor frame.
glm::dvec2 cornerAt(int k, int side, double push, const MachineGeometry& g) {
  const glm::dvec2 a = machine::vaneAxis(k), n{-a.y, a.x};
  return a * (tipCornerAlong(g) + push) + n * (side * 0.5 * g.vaneThickness);
}

// How far the stator stands above vane k's corner on `side`, measured along the corner's radius.
double cornerGap(int k, int side, double push, double alpha, const MachineGeometry& g, const Profile& p) {
  const glm::dvec2 c = cornerAt(k, side, push, g);
  return p.radius(polar(c) + alpha) - glm::length(c);
}

glm::dvec2 xy(const glm::dvec3& v) {
  return {v.x, v.y};
}

std::array<double, machine::kVaneCount> timeZeroPush(const Profile& p) {
  std::array<double, machine::kVaneCount> push{};
  for (int k = 0; k < machine::kVaneCount; ++k)
    push[k] = p.radius(k * machine::kVanePitch) - machine::kClearance - machine::kReferenceRadius;
  return push;
}

[[noreturn]] void refuse(const std::string& what) {
  throw std::runtime_error("the fluid mesh cannot be built: " + what);
}

double smallestStator(const Profile& p) {
  return *std::min_element(p.r.begin(), p.r.end());
}

// The largest share of a column between two vanes that its tip gap layer takes.
constexpr double kGapShare = 0.5;

}  // namespace

glm::dvec3 movedPoint(const PointMotion& m, double alpha, const std::array<double, machine::kVaneCount>& push,
                      const MachineGeometry& g, const Profile& profile) {
  using Kind = PointMotion::Kind;
  glm::dvec2 q{0.0};
  switch (m.kind) {
    case Kind::Rotor:
      q = xy(m.reference);
      break;
    case Kind::Vane:
      q = xy(m.reference) + push[m.vane] * machine::vaneAxis(m.vane);
      break;
    case Kind::Stator: {
      const double phi =
          m.vane < 0 ? m.angle : polar(xy(m.reference) + push[m.vane] * machine::vaneAxis(m.vane));
      q = statorAt(phi, alpha, profile);
      break;
    }
    case Kind::Column: {
      const PointMotion::Column& c = m.column;
      const double f = c.fraction;
      if (c.levelVane >= 0) {
        const glm::dvec2 level = xy(c.level) + push[c.levelVane] * machine::vaneAxis(c.levelVane);
        if (c.upper)
          q = level + f * (statorAt(polar(level), alpha, profile) - level);
        else
          q = xy(c.bottom) + f * (level - xy(c.bottom));
        break;
      }
      // Between two vanes the gap layer keeps the blend of the two corners' gaps under the stator, so that
      // it follows the contour however the stator curves between them.
      const glm::dvec2 bottom = xy(c.bottom), dir = bottom / glm::length(bottom);
      const double gap = (1.0 - c.weight) * cornerGap(c.leftVane, +1, push[c.leftVane], alpha, g, profile) +
                         c.weight * cornerGap(c.rightVane, -1, push[c.rightVane], alpha, g, profile);
      const double top = profile.radius(polar(bottom) + alpha);
      // Never more than a share of the column, though: where the seal gap is narrower than the tip gaps
      // (a round tip on a thick vane), the corners' blend would put the level below the rotor.
      const glm::dvec2 level = dir * (top - std::min(gap, kGapShare * (top - glm::length(bottom))));
      q = c.upper ? level + f * (dir * top - level) : bottom + f * (level - bottom);
      break;
    }
  }
  const glm::dvec2 w = machine::turned(q, alpha);
  return {w.x, w.y, m.reference.z};
}

namespace {

// Every resolution and machine this mesh is refused for, the first of them reported.
void refuseUnmeshable(const MachineGeometry& g, const Profile& profile, const FluidResolution& res) {
  if (res.chamberColumns < 2 || res.chamberColumns > 10000)
    refuse("--columns " + std::to_string(res.chamberColumns) + " is outside 2..10000");
  if (res.vaneColumns < 2 || res.vaneColumns % 2 != 0 || res.vaneColumns > 1000)
    refuse("the columns across a vane tip (" + std::to_string(res.vaneColumns) + ") must be even, 2..1000");
  if (res.rows < 1 || res.rows > 10000) refuse("--rows " + std::to_string(res.rows) + " is outside 1..10000");
  if (res.gapRows < 1 || res.gapRows > 1000)
    refuse("--gap-rows " + std::to_string(res.gapRows) + " is outside 1..1000");
  if (!(res.depth > 0)) refuse("the depth must be above 0");
  if (profile.theta.size() < 2) refuse("the stator profile has fewer than two rows");
  if (!(g.rotorRadius > 0.5 * g.vaneThickness)) refuse("the rotor is narrower than a vane");
  const double chamfer = slotChamferDepth(g, smallestStator(profile));
  if (!(chamfer <= deepestSlotChamfer(g)))
    refuse(
        "at the seal the tip's corners sink so far into their slots that the slot mouths' chamfer would be " +
        std::to_string(chamfer) + " deep, more than half the vane's thickness (" +
        std::to_string(deepestSlotChamfer(g)) +
        "); give a larger --seal-gap, a larger --tip-radius (a flatter tip) or a thinner --thickness");
}

// The mesh in the plane z = 0: every point's motion, and the points in lines that stand on the rotor or on
// a vane's tip and reach the stator, counter-clockwise around the axis.
class Plane {
 public:
  Plane(const MachineGeometry& g, const Profile& profile, const FluidResolution& res)
      : g_(g), res_(res), chamfer_(slotChamferDepth(g, smallestStator(profile))) {
    for (int k = 0; k < machine::kVaneCount; ++k) {
      acrossVane(k);
      acrossChamber(k);
    }
  }

  // The rows of points above a line's bottom.
  int levels() const { return res_.rows + res_.gapRows; }

  std::vector<PointMotion> motions;
  // Each line from its bottom (index 0) to the stator (index levels()); -1 where a line above a vane tip
  // has no point (below the tip).
  std::vector<std::vector<long>> lines;

 private:
  long add(PointMotion m) {
    motions.push_back(m);
    return static_cast<long>(motions.size() - 1);
  }

  static PointMotion rotorPoint(glm::dvec2 q) {
    PointMotion m;
    m.kind = PointMotion::Kind::Rotor;
    m.reference = {q.x, q.y, 0.0};
    return m;
  }

  static PointMotion vanePoint(int k, glm::dvec2 q) {
    PointMotion m;
    m.kind = PointMotion::Kind::Vane;
    m.vane = k;
    m.reference = {q.x, q.y, 0.0};
    return m;
  }

  // A line that stands on vane k's material point `levelPoint` (the corner or a tip arc point): its gap
  // layer above it, and, for a side line, the side below it from the rotor point `base`.
  std::vector<long> vaneLine(int k, glm::dvec2 levelPoint, const glm::dvec2* base) {
    std::vector<long> line(levels() + 1, -1);
    PointMotion column;
    column.kind = PointMotion::Kind::Column;
    column.column.levelVane = k;
    column.column.level = {levelPoint.x, levelPoint.y, 0.0};
    if (base) {
      line[0] = add(rotorPoint(*base));
      column.column.bottom = {base->x, base->y, 0.0};
      for (int i = 1; i < res_.rows; ++i) {
        PointMotion m = column;
        m.column.fraction = static_cast<double>(i) / res_.rows;
        line[i] = add(m);
      }
    }
    line[res_.rows] = add(vanePoint(k, levelPoint));
    column.column.bottomVane = k;
    column.column.upper = true;
    for (int i = 1; i < res_.gapRows; ++i) {
      PointMotion m = column;
      m.column.fraction = static_cast<double>(i) / res_.gapRows;
      line[res_.rows + i] = add(m);
    }
    PointMotion top;
    top.kind = PointMotion::Kind::Stator;
    top.vane = k;
    top.reference = {levelPoint.x, levelPoint.y, 0.0};
    line[levels()] = add(top);
    return line;
  }

  // Across vane k: its two sides and the tip arc's points between them, the middle one on the axis. A
  // side stands on the rotor where the vane leaves it, or at the foot of the slot mouth's chamfer: the
  // rotor wall runs straight from there to the chamber's first column.
  void acrossVane(int k) {
    const double half = 0.5 * g_.vaneThickness, R = g_.rotorRadius;
    const double baseAlong = std::sqrt(R * R - half * half) - chamfer_;
    const double arc = tipHalfAngle(g_);
    const glm::dvec2 a = machine::vaneAxis(k), n{-a.y, a.x};
    for (int j = 0; j <= res_.vaneColumns; ++j) {
      if (j == 0 || j == res_.vaneColumns) {
        const int side = j == 0 ? -1 : +1;
        const glm::dvec2 base = a * baseAlong + n * (side * half);
        lines.push_back(vaneLine(k, cornerAt(k, side, 0.0, g_), &base));
        continue;
      }
      const double s = arc * (2.0 * j / res_.vaneColumns - 1.0);
      const glm::dvec2 q = a * (machine::kReferenceRadius - g_.tipRadius * (1.0 - std::cos(s))) +
                           n * (j * 2 == res_.vaneColumns ? 0.0 : g_.tipRadius * std::sin(s));
      lines.push_back(vaneLine(k, q, nullptr));
    }
  }

  // Across the chamber from vane k to the next vane: radial lines evenly spaced by angle on the rotor
  // circle.
  void acrossChamber(int k) {
    const double R = g_.rotorRadius;
    const double baseAngle = std::asin(0.5 * g_.vaneThickness / R);
    const int next = (k + 1) % machine::kVaneCount;
    const double from = k * machine::kVanePitch + baseAngle, to = (k + 1) * machine::kVanePitch - baseAngle;
    for (int j = 1; j < res_.chamberColumns; ++j) {
      const double weight = static_cast<double>(j) / res_.chamberColumns;
      const double theta = from + (to - from) * weight;
      std::vector<long> line(levels() + 1);
      PointMotion column;
      column.kind = PointMotion::Kind::Column;
      column.column.leftVane = k;
      column.column.rightVane = next;
      column.column.weight = weight;
      column.column.bottom = {R * std::cos(theta), R * std::sin(theta), 0.0};
      line[0] = add(rotorPoint({R * std::cos(theta), R * std::sin(theta)}));
      for (int i = 1; i < levels(); ++i) {
        PointMotion m = column;
        m.column.upper = i >= res_.rows;
        m.column.fraction = m.column.upper ? static_cast<double>(i - res_.rows) / res_.gapRows
                                           : static_cast<double>(i) / res_.rows;
        line[i] = add(m);
      }
      PointMotion top;
      top.kind = PointMotion::Kind::Stator;
      top.angle = theta;
      top.reference = {0.0, 0.0, 0.0};
      line[levels()] = add(top);
      lines.push_back(line);
    }
  }

  const MachineGeometry& g_;
  const FluidResolution& res_;
  double chamfer_;  // the slot mouths' chamfer depth, see slotChamferDepth
};

// A 2D cell, counter-clockwise seen from +z.
struct Quad {
  std::array<long, 4> p;
  int zone;  // chamber, or -1 in a tip gap
};

// The cells between neighbouring lines, and which chamber each is in.
std::vector<Quad> cellsOf(const Plane& plane, const FluidResolution& res) {
  std::vector<Quad> quads;
  const std::size_t lineCount = plane.lines.size();
  const int perSector = res.vaneColumns + res.chamberColumns;
  for (std::size_t l = 0; l < lineCount; ++l) {
    const auto& left = plane.lines[l];
    const auto& right = plane.lines[(l + 1) % lineCount];
    const int sector = static_cast<int>(l) / perSector, place = static_cast<int>(l) % perSector;
    for (int i = 0; i < plane.levels(); ++i) {
      if (left[i] < 0 || right[i] < 0) continue;
      quads.push_back(
          {{left[i], left[i + 1], right[i + 1], right[i]}, place < res.vaneColumns ? -1 : sector});
    }
  }
  return quads;
}

// The patches after the vanes' (patch k is vane k's).
enum PatchId { kRotorPatch = machine::kVaneCount, kStatorPatch, kEmptyPatch, kPatchCount };

// A 2D edge with the cells on its two sides.
struct Edge {
  long a, b;        // in the owner's counter-clockwise direction
  long owner = -1;  // cell
  long neighbour = -1;
};

// Each 2D edge once, in the order the cells first meet it.
std::vector<Edge> edgesOf(const std::vector<Quad>& quads) {
  std::map<std::pair<long, long>, std::size_t> edgeAt;
  std::vector<Edge> edges;
  for (std::size_t c = 0; c < quads.size(); ++c)
    for (int e = 0; e < 4; ++e) {
      const long a = quads[c].p[e], b = quads[c].p[(e + 1) % 4];
      const auto key = std::minmax(a, b);
      const auto found = edgeAt.find(key);
      if (found == edgeAt.end()) {
        edgeAt.emplace(key, edges.size());
        edges.push_back({a, b, static_cast<long>(c), -1});
      } else {
        edges[found->second].neighbour = static_cast<long>(c);
      }
    }
  return edges;
}

// Which patch a boundary edge lies on, from its points' motions.
int patchOf(const Edge& e, const std::vector<PointMotion>& motions) {
  const PointMotion &a = motions[e.a], &b = motions[e.b];
  using Kind = PointMotion::Kind;
  if (a.kind == Kind::Stator && b.kind == Kind::Stator) return kStatorPatch;
  if (a.kind == Kind::Rotor && b.kind == Kind::Rotor) return kRotorPatch;
  for (const PointMotion* m : {&a, &b}) {
    if (m->kind == Kind::Vane) return m->vane;
    if (m->kind == Kind::Column && m->column.levelVane >= 0) return m->column.levelVane;
  }
  refuse("a boundary edge lies on no wall");
}

// Every 2D point at z = 0, then every one again at z = depth.
std::vector<PointMotion> extruded(const std::vector<PointMotion>& plane, double depth) {
  const std::size_t n2 = plane.size();
  std::vector<PointMotion> motions(2 * n2);
  for (std::size_t i = 0; i < n2; ++i) {
    motions[i] = plane[i];
    motions[i + n2] = plane[i];
    for (glm::dvec3* v :
         {&motions[i + n2].reference, &motions[i + n2].column.bottom, &motions[i + n2].column.level})
      v->z = depth;
  }
  return motions;
}

// The edges by where they lie: the internal ones, each pointed from its lower cell to its higher, in the
// order the solver requires (by owner, then by neighbour), and the boundary ones by patch.
struct SortedEdges {
  std::vector<std::size_t> internal;
  std::vector<std::vector<std::size_t>> boundary = std::vector<std::vector<std::size_t>>(kPatchCount);
};

SortedEdges sortedEdges(std::vector<Edge>& edges, const std::vector<PointMotion>& plane) {
  SortedEdges sorted;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    Edge& edge = edges[e];
    if (edge.neighbour >= 0) {
      if (edge.neighbour < edge.owner) {
        std::swap(edge.owner, edge.neighbour);
        std::swap(edge.a, edge.b);
      }
      sorted.internal.push_back(e);
    } else {
      sorted.boundary[patchOf(edge, plane)].push_back(e);
    }
  }
  std::sort(sorted.internal.begin(), sorted.internal.end(), [&](std::size_t x, std::size_t y) {
    return std::pair(edges[x].owner, edges[x].neighbour) < std::pair(edges[y].owner, edges[y].neighbour);
  });
  return sorted;
}

void startPatch(PolyMeshData& m, std::string name, std::string type) {
  m.patches.push_back({std::move(name), std::move(type), m.faces.size(), 0});
}

// Each edge as the face it sweeps from z = 0 to z = depth (n2 points further on): the internal ones, then
// the walls patch by patch.
void addEdgeFaces(PolyMeshData& m, const std::vector<Edge>& edges, const SortedEdges& sorted,
                  std::size_t n2) {
  const auto side = [&](const Edge& edge) {
    const auto a = static_cast<std::size_t>(edge.a), b = static_cast<std::size_t>(edge.b);
    return std::vector<std::size_t>{a, b, b + n2, a + n2};
  };
  for (std::size_t e : sorted.internal) {
    m.faces.push_back(side(edges[e]));
    m.owner.push_back(edges[e].owner);
    m.neighbour.push_back(edges[e].neighbour);
  }
  for (int p = 0; p < kEmptyPatch; ++p) {
    startPatch(m,
               p < machine::kVaneCount ? "vane" + std::to_string(p)
               : p == kRotorPatch      ? "rotor"
                                       : "stator",
               "wall");
    for (std::size_t e : sorted.boundary[p]) {
      m.faces.push_back(side(edges[e]));
      m.owner.push_back(edges[e].owner);
    }
    m.patches.back().size = sorted.boundary[p].size();
  }
}

// Each cell's faces in the planes z = 0 and z = depth, the one-cell-thick mesh's empty patch.
void addPlaneFaces(PolyMeshData& m, const std::vector<Quad>& quads, std::size_t n2) {
  startPatch(m, "frontAndBack", "empty");
  for (std::size_t c = 0; c < quads.size(); ++c) {
    const auto& p = quads[c].p;
    const auto at = [&](int i, std::size_t offset) { return static_cast<std::size_t>(p[i]) + offset; };
    m.faces.push_back({at(0, 0), at(3, 0), at(2, 0), at(1, 0)});  // z = 0, facing -z
    m.owner.push_back(c);
    m.faces.push_back({at(0, n2), at(1, n2), at(2, n2), at(3, n2)});  // z = depth, facing +z
    m.owner.push_back(c);
  }
  m.patches.back().size = 2 * quads.size();
}

// Each chamber's cells as a cell zone, the tip gaps' cells in none.
void addChamberZones(PolyMeshData& m, const std::vector<Quad>& quads) {
  for (int k = 0; k < machine::kVaneCount; ++k) {
    std::vector<std::size_t> cells;
    for (std::size_t c = 0; c < quads.size(); ++c)
      if (quads[c].zone == k) cells.push_back(c);
    m.cellZones.emplace_back("chamber" + std::to_string(k), std::move(cells));
  }
}

}  // namespace

FluidMesh::FluidMesh(const MachineGeometry& machine, const Profile& profile, const FluidResolution& res)
    : machine_(machine), profile_(profile), resolution_(res) {
  refuseUnmeshable(machine_, profile_, res);
  const Plane plane(machine_, profile_, res);
  const std::vector<Quad> quads = cellsOf(plane, res);
  std::vector<Edge> edges = edgesOf(quads);
  motions_ = extruded(plane.motions, res.depth);
  const SortedEdges sorted = sortedEdges(edges, plane.motions);
  addEdgeFaces(mesh_, edges, sorted, plane.motions.size());
  addPlaneFaces(mesh_, quads, plane.motions.size());
  addChamberZones(mesh_, quads);
  mesh_.points = positions(0.0, timeZeroPush(profile_));
}

std::vector<glm::dvec3> FluidMesh::positions(double alpha,
                                             const std::array<double, machine::kVaneCount>& push) const {
  std::vector<glm::dvec3> x;
  x.reserve(motions_.size());
  for (const PointMotion& m : motions_) x.push_back(movedPoint(m, alpha, push, machine_, profile_));
  return x;
}

// ---------------------------------------------------------------------------------------------------------
// Files.

namespace {

std::string header(const std::string& cls, const std::string& object, const std::string& note = {}) {
  std::ostringstream s;
  s << "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       " << cls << ";\n";
  if (!note.empty()) s << "    note        \"" << note << "\";\n";
  s << "    location    \"constant/polyMesh\";\n    object      " << object << ";\n}\n\n";
  return s.str();
}

std::string full(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

void finish(std::ofstream& out, const std::filesystem::path& file) {
  out.close();
  if (!out) throw std::runtime_error(file.string() + ": cannot be written");
}

template <typename Body>
void writeFile(const std::filesystem::path& file, const std::string& head, Body body) {
  std::ofstream out(file);
  out << head;
  body(out);
  finish(out, file);
}

void labels(std::ostream& out, const std::vector<std::size_t>& list) {
  out << list.size() << "\n(\n";
  for (std::size_t v : list) out << v << "\n";
  out << ")\n";
}

}  // namespace

void writePolyMesh(const PolyMeshData& mesh, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::size_t cells = 0;
  for (std::size_t o : mesh.owner) cells = std::max(cells, o + 1);
  const std::string note = "nPoints:" + std::to_string(mesh.points.size()) +
                           "  nCells:" + std::to_string(cells) +
                           "  nFaces:" + std::to_string(mesh.faces.size()) +
                           "  nInternalFaces:" + std::to_string(mesh.neighbour.size());
  writeFile(dir / "points", header("vectorField", "points"), [&](std::ostream& out) {
    out << mesh.points.size() << "\n(\n";
    for (const glm::dvec3& p : mesh.points)
      out << "(" << full(p.x) << " " << full(p.y) << " " << full(p.z) << ")\n";
    out << ")\n";
  });
  writeFile(dir / "faces", header("faceList", "faces"), [&](std::ostream& out) {
    out << mesh.faces.size() << "\n(\n";
    for (const auto& f : mesh.faces) {
      out << f.size() << "(";
      for (std::size_t i = 0; i < f.size(); ++i) out << (i ? " " : "") << f[i];
      out << ")\n";
    }
    out << ")\n";
  });
  writeFile(dir / "owner", header("labelList", "owner", note),
            [&](std::ostream& out) { labels(out, mesh.owner); });
  writeFile(dir / "neighbour", header("labelList", "neighbour", note),
            [&](std::ostream& out) { labels(out, mesh.neighbour); });
  writeFile(dir / "boundary", header("polyBoundaryMesh", "boundary"), [&](std::ostream& out) {
    out << mesh.patches.size() << "\n(\n";
    for (const auto& p : mesh.patches)
      out << "    " << p.name << "\n    {\n        type            " << p.type
          << ";\n        inGroups        1(" << p.type << ");\n        nFaces          " << p.size
          << ";\n        startFace       " << p.start << ";\n    }\n";
    out << ")\n";
  });
  writeFile(dir / "cellZones", header("regIOobject", "cellZones"), [&](std::ostream& out) {
    out << mesh.cellZones.size() << "\n(\n";
    for (const auto& [name, list] : mesh.cellZones) {
      out << name << "\n{\n    type cellZone;\ncellLabels      List<label> ";
      labels(out, list);
      out << ";\n}\n";
    }
    out << ")\n";
  });
}

namespace {

const char* kindName(PointMotion::Kind k) {
  switch (k) {
    case PointMotion::Kind::Rotor:
      return "rotor";
    case PointMotion::Kind::Stator:
      return "stator";
    case PointMotion::Kind::Vane:
      return "vane";
    case PointMotion::Kind::Column:
      return "column";
  }
  return "?";
}

constexpr const char* kTableHead =
    "# kind vane angle reference(x y z) bottomVane leftVane rightVane levelVane weight fraction upper "
    "bottom(x y z) level(x y z)";

}  // namespace

void writePointMotions(const std::vector<PointMotion>& motions, const std::filesystem::path& file) {
  std::ofstream out(file);
  out.imbue(std::locale::classic());
  out << kTableHead << "\n" << motions.size() << "\n";
  for (const PointMotion& m : motions) {
    const auto& c = m.column;
    out << kindName(m.kind) << " " << m.vane << " " << full(m.angle) << " " << full(m.reference.x) << " "
        << full(m.reference.y) << " " << full(m.reference.z) << " " << c.bottomVane << " " << c.leftVane
        << " " << c.rightVane << " " << c.levelVane << " " << full(c.weight) << " " << full(c.fraction) << " "
        << (c.upper ? 1 : 0) << " " << full(c.bottom.x) << " " << full(c.bottom.y) << " " << full(c.bottom.z)
        << " " << full(c.level.x) << " " << full(c.level.y) << " " << full(c.level.z) << "\n";
  }
  finish(out, file);
}

std::vector<PointMotion> readPointMotions(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  const auto bad = [&](std::size_t row) {
    throw std::runtime_error(file.string() + ": point motion " + std::to_string(row) + " cannot be read");
  };
  // Numbers read with the C locale whatever the process's global one.
  in.imbue(std::locale::classic());
  std::string line;
  std::getline(in, line);
  std::size_t count = 0;
  if (line != kTableHead || !(in >> count))
    throw std::runtime_error(file.string() + ": not a point motion table");
  std::vector<PointMotion> motions(count);
  for (std::size_t i = 0; i < count; ++i) {
    PointMotion& m = motions[i];
    auto& c = m.column;
    std::string kind;
    int upper = 0;
    in >> kind >> m.vane >> m.angle >> m.reference.x >> m.reference.y >> m.reference.z >> c.bottomVane >>
        c.leftVane >> c.rightVane >> c.levelVane >> c.weight >> c.fraction >> upper >> c.bottom.x >>
        c.bottom.y >> c.bottom.z >> c.level.x >> c.level.y >> c.level.z;
    if (!in) bad(i);
    c.upper = upper != 0;
    if (kind == "rotor")
      m.kind = PointMotion::Kind::Rotor;
    else if (kind == "stator")
      m.kind = PointMotion::Kind::Stator;
    else if (kind == "vane")
      m.kind = PointMotion::Kind::Vane;
    else if (kind == "column")
      m.kind = PointMotion::Kind::Column;
    else
      bad(i);
    const auto vaneOk = [](int v, bool needed) {
      return needed ? v >= 0 && v < machine::kVaneCount : v < machine::kVaneCount && v >= -1;
    };
    if (!vaneOk(m.vane, m.kind == PointMotion::Kind::Vane) || !vaneOk(c.levelVane, false) ||
        !vaneOk(c.bottomVane, false) || !vaneOk(c.leftVane, true) || !vaneOk(c.rightVane, true))
      bad(i);
  }
  return motions;
}

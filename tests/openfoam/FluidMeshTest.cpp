#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <set>

#include "openfoam/Machines.h"
#include "openfoam/motion/FluidMesh.h"
#include "openfoam/motion/MeshQuality.h"
#include "support/TempCase.h"

namespace {

// Steps in one turn, so the rotor angle advances by half a degree each time.
constexpr int kAngles = 720;

// Gives each vane's push along its own axis when the rotor stands at alpha: the profile radius in
// the direction the vane then points, less the clearance and the reference radius.
std::array<double, machine::kVaneCount> pushAt(const Profile& p, double alpha) {
  std::array<double, machine::kVaneCount> push{};
  for (int k = 0; k < machine::kVaneCount; ++k)
    push[k] = p.radius(k * machine::kVanePitch + alpha) - machine::kClearance - machine::kReferenceRadius;
  return push;
}

struct MeshCase {
  TestMachine machine;
  FluidResolution resolution;
};

// Named, not dumped byte by byte, in the test's listing.
void PrintTo(const MeshCase& c, std::ostream* out) {
  *out << c.machine.name;
}

// Gives names such as rotor164_20x10x1. vaneColumns and the machine's second value are left out,
// so two cases that differ only there would get the same name, which GoogleTest rejects.
std::string caseName(const testing::TestParamInfo<MeshCase>& info) {
  const FluidResolution& r = info.param.resolution;
  return info.param.machine.name + "_" + std::to_string(r.chamberColumns) + "x" + std::to_string(r.rows) +
         "x" + std::to_string(r.gapRows);
}

class FluidMeshTest : public testing::TestWithParam<MeshCase> {
 protected:
  void SetUp() override {
    const PluginMachine machine = inPluginFrame(GetParam().machine);
    profile = machine.profile;
    geometry = machine.geometry;
    mesh.emplace(geometry, profile, GetParam().resolution);
  }
  std::vector<glm::dvec3> at(double alpha) const { return mesh->positions(alpha, pushAt(profile, alpha)); }

  Profile profile;
  MachineGeometry geometry;
  std::optional<FluidMesh> mesh;
};

// Every cell stays a convex hexahedron within the solver's mesh-check limits at every rotor angle.
TEST_P(FluidMeshTest, CellsStayValidOverATurn) {
  for (int a = 0; a < kAngles; ++a) {
    // The last step is half a degree short of a full turn; the full turn has its own test below.
    const double alpha = machine::kFullTurn * a / kAngles;
    const MeshQuality q = measure(mesh->mesh(), at(alpha));
    ASSERT_GT(q.smallestVolume, 0.0) << "at step " << a;
    ASSERT_EQ(q.concaveCells, 0) << "at step " << a;
    ASSERT_EQ(q.wrongFaces, 0) << "at step " << a;
    ASSERT_LT(q.worstNonOrthogonality, 70.0) << "at step " << a;
    ASSERT_LT(q.worstSkewness, 4.0) << "at step " << a;
    ASSERT_LT(q.largestOpenness, 1e-12) << "at step " << a;
  }
}

// No cell reaches into a vane, wherever it has slid: each cell's centre lies outside every vane's section
// as the mesh draws it, a rectangle from the root to where the tip arc (radius rho, centred rho below the
// apex on its axis, half angle asin(t / 2 rho)) meets the sides, and the arc's chords between the columns
// across the tip. So each chamber is closed by the vanes either side of it.
TEST_P(FluidMeshTest, NoCellReachesIntoAVane) {
  const PolyMeshData& m = mesh->mesh();
  const PolyMeshData::Patch& planes = m.patches.back();
  const double half = 0.5 * geometry.vaneThickness, rho = geometry.tipRadius;
  const double arc = std::asin(half / rho);
  const int n = GetParam().resolution.vaneColumns;
  std::vector<glm::dvec2> section{{geometry.vaneRoot, half}, {geometry.vaneRoot, -half}};  // (along, across)
  for (int j = 0; j <= n; ++j) {
    const double s = arc * (2.0 * j / n - 1.0);
    section.push_back({machine::kReferenceRadius - rho * (1.0 - std::cos(s)), rho * std::sin(s)});
  }
  const auto inside = [&](glm::dvec2 p) {
    for (std::size_t i = 0; i < section.size(); ++i) {
      const glm::dvec2 e = section[(i + 1) % section.size()] - section[i], d = p - section[i];
      if (!(e.x * d.y - e.y * d.x > 0)) return false;
    }
    return true;
  };
  for (double alpha : {0.0, 0.9, 2.6, 3.14159, 5.1}) {
    const auto x = at(alpha);
    const auto push = pushAt(profile, alpha);
    for (std::size_t f = planes.start; f < planes.start + planes.size; ++f) {
      const auto& face = m.faces[f];
      if (x[face[0]].z != 0.0) continue;
      glm::dvec2 centre{0.0};
      for (std::size_t p : face) centre += glm::dvec2(x[p].x, x[p].y) / static_cast<double>(face.size());
      const glm::dvec2 q = glm::dvec2(glm::rotate(machine::Identity, -alpha, machine::rot_axis) *
                                      glm::dvec4(centre, 0.0, 1.0));
      for (int k = 0; k < machine::kVaneCount; ++k) {
        const glm::dvec2 a{std::cos(k * machine::kVanePitch), std::sin(k * machine::kVanePitch)};
        ASSERT_FALSE(inside({glm::dot(q, a) - push[k], a.x * q.y - a.y * q.x}))
            << "cell " << m.owner[f] << " in vane " << k << " at " << alpha;
      }
    }
  }
}

TEST_P(FluidMeshTest, PointsReturnAfterATurn) {
  const std::vector<glm::dvec3> after = at(machine::kFullTurn);
  // The mesh's own points are its positions at angle 0. The small tolerance allows for the
  // rounding of sine and cosine at a full turn.
  const auto& before = mesh->mesh().points;
  ASSERT_EQ(after.size(), before.size());
  double worst = 0.0;
  for (std::size_t i = 0; i < before.size(); ++i) worst = std::max(worst, glm::length(after[i] - before[i]));
  EXPECT_LT(worst, 1e-9);
}

// The plug-in moves a registered point P of vane k to R(alpha)(P + push_k axis_k); the mesh, registered at
// its time-0 position, follows that less the time-0 push turned with the rotor.
TEST_P(FluidMeshTest, VanePointsFollowThePluginsMotion) {
  const auto& motions = mesh->motions();
  const auto push0 = pushAt(profile, 0.0);
  for (double alpha : {0.0, 0.3, 1.7, 4.0}) {
    const auto x = at(alpha);
    const auto push = pushAt(profile, alpha);
    const glm::dmat4 turn = glm::rotate(machine::Identity, alpha, machine::rot_axis);
    std::size_t vanePoints = 0;
    for (std::size_t i = 0; i < motions.size(); ++i) {
      if (motions[i].kind != PointMotion::Kind::Vane) continue;
      ++vanePoints;
      const int k = motions[i].vane;
      // The direction of vane k before the rotor turns; the turn matrix then carries it round.
      const glm::dvec3 axis(std::cos(k * machine::kVanePitch), std::sin(k * machine::kVanePitch), 0.0);
      const glm::dvec3 P = mesh->mesh().points[i];
      // P already contains the time-0 push, so adding the whole push counts that part twice.
      // Taking off timeZero leaves R(alpha)(P + (push - push0) axis).
      const glm::dvec3 plugin = glm::dvec3(turn * glm::dvec4(P + push[k] * axis, 1.0));
      const glm::dvec3 timeZero = glm::dvec3(turn * glm::dvec4(push0[k] * axis, 0.0));
      ASSERT_LT(glm::length(x[i] - (plugin - timeZero)), 1e-12) << "point " << i << " at " << alpha;
    }
    const FluidResolution& r = GetParam().resolution;
    // Each vane has vaneColumns + 1 points in each of the two planes: two columns on six vanes
    // give 2 * 6 * 3 = 36. The count also keeps the loop from passing without having compared a
    // point.
    EXPECT_EQ(vanePoints, 2u * machine::kVaneCount * (r.vaneColumns + 1));
  }
}

// Internal faces first, owner below neighbour, by owner then neighbour; the walls, then the empty planes.
TEST_P(FluidMeshTest, FacesAreInTheSolversOrder) {
  const PolyMeshData& m = mesh->mesh();
  // neighbour has entries for internal faces only, so its size is also the index of the first
  // boundary face.
  for (std::size_t f = 0; f < m.neighbour.size(); ++f) {
    ASSERT_LT(m.owner[f], m.neighbour[f]);
    if (f > 0) {
      // Pairs compare by owner first and then by neighbour. As the order is strict, two cells
      // cannot share more than one face.
      ASSERT_LT(std::pair(m.owner[f - 1], m.neighbour[f - 1]), std::pair(m.owner[f], m.neighbour[f]));
    }
  }
  std::vector<std::string> names;
  std::size_t next = m.neighbour.size();
  for (const auto& p : m.patches) {
    // Patches must follow each other without gap or overlap, from the first boundary face to the
    // last face.
    EXPECT_EQ(p.start, next) << p.name;
    EXPECT_GT(p.size, 0u) << p.name;
    next += p.size;
    names.push_back(p.name + ":" + p.type);
  }
  EXPECT_EQ(next, m.faces.size());
  EXPECT_EQ(names,
            (std::vector<std::string>{"vane0:wall", "vane1:wall", "vane2:wall", "vane3:wall", "vane4:wall",
                                      "vane5:wall", "rotor:wall", "stator:wall", "frontAndBack:empty"}));
  const FluidResolution& r = GetParam().resolution;
  std::set<std::size_t> zoned;
  for (const auto& [name, cells] : m.cellZones) {
    EXPECT_EQ(cells.size(), static_cast<std::size_t>(r.chamberColumns * (r.rows + r.gapRows))) << name;
    zoned.insert(cells.begin(), cells.end());
  }
  // The mesh is one cell thick, so each cell has one face in front and one at the back, both in
  // the last patch.
  const std::size_t cellCount = m.patches.back().size / 2;
  // The set holds a cell once even if two zones list it, so an overlap would make this sum too
  // small. The cells in no zone are those in the gap at the vanes, vaneColumns * gapRows for each.
  EXPECT_EQ(zoned.size() + machine::kVaneCount * r.vaneColumns * r.gapRows, cellCount);
}

TEST_P(FluidMeshTest, MotionTableRoundTrips) {
  TempCase dir;
  const auto file = dir.root() / "fsiPointMotion";
  writePointMotions(mesh->motions(), file);
  const std::vector<PointMotion> read = readPointMotions(file);
  ASSERT_EQ(read.size(), mesh->motions().size());
  const double alpha = 2.5;
  const auto push = pushAt(profile, alpha);
  const auto x = at(alpha);
  // The comparison is exact, so the file must keep every bit of the numbers that movedPoint uses,
  // and movedPoint must round just as positions does.
  for (std::size_t i = 0; i < read.size(); ++i)
    ASSERT_EQ(movedPoint(read[i], alpha, push, geometry, profile), x[i]) << "point " << i;
}

INSTANTIATE_TEST_SUITE_P(Machines, FluidMeshTest,
                         testing::Values(MeshCase{{"rotor164", 0.01}, {20, 2, 10, 1}},
                                         MeshCase{{"rotor164", 0.01}, {40, 2, 20, 2}},
                                         MeshCase{{"rotor120", 0.45}, {20, 2, 10, 1}},
                                         MeshCase{{"rotor120", 0.45}, {10, 4, 5, 2}},
                                         MeshCase{{"pump50mm", 0.2, pump50mm()}, {20, 2, 10, 1}}),
                         caseName);

// The quality measures on two sheared cells side by side: the shared face leans by atan(shear) from the
// line between the cell centres.
class NonOrthogonalityTest : public testing::TestWithParam<double> {};

// Both cells lean alike, so the line between their centres runs along x, while the shared face has
// the normal (1, -h, 0). The angle between them is atan(h): 45 degrees for h = 1 and 60 for the
// square root of 3.
TEST_P(NonOrthogonalityTest, IsTheShearAngle) {
  const double h = GetParam();
  PolyMeshData m;
  for (double z : {0.0, 1.0})
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) m.points.push_back({i + h * j, static_cast<double>(j), z});
  // Three points make a row and two rows a plane, so p(1, 1, 1) is 6 + 3 + 1 = 10, the same order
  // in which the points were added.
  const auto p = [](int i, int j, int z) { return static_cast<std::size_t>(z * 6 + j * 3 + i); };
  // The corners run so that the normal points from the owner, cell 0, to the neighbour, cell 1.
  m.faces = {{p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)}};
  m.owner = {0};
  m.neighbour = {1};
  // Each cell adds five faces with outward normals and has the shared face as its sixth.
  for (int c = 0; c < 2; ++c) {
    m.faces.push_back({p(c, 0, 0), p(c, 0, 1), p(c, 1, 1), p(c, 1, 0)});  // -x side
    m.faces.push_back({p(c, 0, 0), p(c + 1, 0, 0), p(c + 1, 0, 1), p(c, 0, 1)});
    m.faces.push_back({p(c, 1, 0), p(c, 1, 1), p(c + 1, 1, 1), p(c + 1, 1, 0)});
    m.faces.push_back({p(c, 0, 0), p(c, 1, 0), p(c + 1, 1, 0), p(c + 1, 0, 0)});
    m.faces.push_back({p(c, 0, 1), p(c + 1, 0, 1), p(c + 1, 1, 1), p(c, 1, 1)});
    for (int f = 0; f < 5; ++f) m.owner.push_back(c);
  }
  // Face 0 is the shared one and 1 to 5 belong to cell 0, so 6 is the first face of cell 1. It
  // becomes the outer +x side, without which that cell would not be closed.
  m.faces[6] = {p(2, 0, 0), p(2, 1, 0), p(2, 1, 1), p(2, 0, 1)};  // cell 1's -x side is the shared face
  m.patches = {{"walls", "wall", 1, 10}};
  const MeshQuality q = measure(m, m.points);
  EXPECT_NEAR(q.worstNonOrthogonality, std::atan(h) * 180.0 / M_PI, 1e-9);
  // Shearing keeps base and height, so the volume stays 1 for every h.
  EXPECT_NEAR(q.smallestVolume, 1.0, 1e-12);
  EXPECT_LT(q.largestOpenness, 1e-12);
  EXPECT_EQ(q.wrongFaces, 0);
}

INSTANTIATE_TEST_SUITE_P(Shears, NonOrthogonalityTest, testing::Values(0.0, 1.0, std::sqrt(3.0)));

}  // namespace

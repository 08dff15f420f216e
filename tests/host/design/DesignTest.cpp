// Machines generated from a design: every one that can be built must pass the case check and the plug-in's
// turn without a word, with closed vanes of the design's volume and a rotor whose facets face out; every
// one that cannot must be refused with a message that says what to change.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

#include "host/check/Check.h"
#include "host/check/Predict.h"
#include "host/design/Design.h"
#include "model/Case.h"
#include "support/TempCase.h"

namespace {

using ::testing::HasSubstr;

// A stator that is not a circle: r = 1.83 + 0.16 cos(theta) + 0.01 cos(3 theta), every degree, from 1.66
// at theta = pi to 2.0 at theta = 0.
std::string lobedProfile() {
  std::ostringstream s;
  s.precision(17);
  s << "theta [rad],r [m]\n";
  for (int i = 0; i <= 360; ++i) {
    const double theta = i == 360 ? 2.0 * std::numbers::pi : 2.0 * std::numbers::pi * i / 360;
    s << theta << "," << 1.83 + 0.16 * std::cos(theta) + 0.01 * std::cos(3.0 * theta) << "\n";
  }
  return s.str();
}

struct Built {
  const char* name;
  MachineDesign design;
  bool lobed = false;  // the stator of lobedProfile() instead of the sample
};

// The designs below are drawn in the plug-in's own units: their clearance is its 0.002, scale 1, whatever
// their rotor.
MachineDesign inPluginUnits() {
  MachineDesign d;
  d.clearance = 0.002;
  return d;
}

MachineDesign withCircle(double radius, double eccentricity) {
  MachineDesign d = inPluginUnits();
  d.circle = MachineDesign::Circle{radius, eccentricity, 720};
  return d;
}

MachineDesign thickerOn(MachineDesign d, double thickness) {
  d.vaneThickness = thickness;
  return d;
}

MachineDesign tipped(double tipRadius) {
  MachineDesign d = inPluginUnits();
  d.tipRadius = tipRadius;
  return d;
}

MachineDesign resolved(long vertices) {
  MachineDesign d;
  d.vertices = vertices;
  return d;
}

std::string describe(const CheckReport& report) {
  std::ostringstream s;
  for (const Problem& p : report.problems) {
    s << (p.error ? "error: " : "warning: ") << p.what << ": " << p.count << "\n";
    for (const std::string& e : p.examples) s << "    " << e << "\n";
  }
  return s.str();
}

// Twice the area vector of a facet, by its corner order.
glm::dvec3 doubledArea(const SurfaceMesh& m, const std::array<std::size_t, 3>& t) {
  return glm::cross(m.points[t[1]] - m.points[t[0]], m.points[t[2]] - m.points[t[0]]);
}

// The volume a closed surface encloses, by the divergence theorem with F = x / 3: positive when its facets
// face out.
double enclosedVolume(const SurfaceMesh& m, const Boundary& b) {
  double six = 0.0;
  for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f) {
    const auto& t = m.facets[f];
    six += glm::dot(m.points[t[0]], glm::cross(m.points[t[1]], m.points[t[2]]));
  }
  return six / 6.0;
}

// The volume inside a surface open only at z = 0 and z = L, with F = (x, y, 0) / 2, which has no flux
// through the missing ends; F is linear, so its flux through a flat facet is its value at the centroid
// times the area vector.
double prismVolume(const SurfaceMesh& m, const Boundary& b) {
  double volume = 0.0;
  for (std::size_t f = b.firstFacet; f < b.firstFacet + b.facetCount; ++f) {
    const auto& t = m.facets[f];
    const glm::dvec3 c = (m.points[t[0]] + m.points[t[1]] + m.points[t[2]]) / 3.0;
    const glm::dvec3 n = 0.5 * doubledArea(m, t);
    volume += 0.5 * (c.x * n.x + c.y * n.y);
  }
  return volume;
}

const Boundary& named(const SurfaceMesh& m, const std::string& name) {
  for (const Boundary& b : m.boundaries)
    if (b.name == name) return b;
  throw std::runtime_error("no boundary " + name);
}

// One generated case per design, written once for all the tests that read it, removed at exit.
struct GeneratedCase {
  std::filesystem::path root;
  MachineDesign design;
  Case c;
  ~GeneratedCase() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

const GeneratedCase& generated(const Built& built) {
  static std::map<std::string, std::unique_ptr<GeneratedCase>> cases;
  std::unique_ptr<GeneratedCase>& found = cases[built.name];
  if (found) return *found;
  std::string pattern = (std::filesystem::temp_directory_path() / "fsi-design-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  found = std::make_unique<GeneratedCase>();
  found->root = pattern;
  MachineDesign d = built.design;
  if (built.lobed) {
    d.profileFile = found->root / "lobed.csv";
    std::ofstream(d.profileFile) << lobedProfile();
  }
  found->design = d;
  writeMachineCase(found->root / "case", d, kMachineSteps, false);
  found->c = loadCase(found->root / "case");
  return *found;
}

class Generated : public ::testing::TestWithParam<Built> {
 protected:
  void SetUp() override {
    const GeneratedCase& g = generated(GetParam());
    design_ = g.design;
    c_ = &g.c;
  }
  MachineDesign design_;
  const Case* c_ = nullptr;
};

TEST_P(Generated, PassesTheCheckAndThePluginsTurnWithoutAWord) {
  CheckReport report = checkCase(*c_);
  ASSERT_TRUE(report.canRun()) << describe(report);
  predictTurn(*c_, FSI_PLUGIN_PATH, report);
  EXPECT_TRUE(report.problems.empty()) << describe(report);
}

TEST_P(Generated, VanesAreClosedPrismsOfTheDesignsCrossSection) {
  ASSERT_TRUE(c_->settings.machine);
  const MachineGeometry& g = *c_->settings.machine;
  const double t = design_.vaneThickness, rho = design_.tipRadius, L = design_.axialLength;
  // The cross-section: a rectangle from the root to where the tip arc meets the sides, and the circular
  // segment of the arc of radius rho over the chord t, of half angle s = asin(t / (2 rho)):
  // A = t (corner - root) + rho^2 (s - sin s cos s), with the corner rho (1 - cos s) below the apex at the
  // reference radius.
  const double s = std::asin(0.5 * t / rho);
  const double corner = machine::kReferenceRadius - rho * (1.0 - std::cos(s));
  const double area = t * (corner - g.vaneRoot) + rho * rho * (s - std::sin(s) * std::cos(s));
  // The arc drawn as at least 8 chords of angle d = 2s/n loses n rho^2 (d - sin d)/2 < rho^2 (2s)^3/(12 n^2).
  const double tolerance = L * rho * rho * std::pow(2.0 * s, 3) / (12.0 * 64.0);
  for (int k = 0; k < machine::kVaneCount; ++k) {
    const double volume = enclosedVolume(c_->mesh, named(c_->mesh, "vane" + std::to_string(k)));
    EXPECT_GT(volume, 0.0) << "vane " << k << " faces in";
    EXPECT_NEAR(volume, L * area, tolerance) << "vane " << k;
    EXPECT_LE(volume, L * area) << "vane " << k << ": a polygon inscribed in the arc";
  }
}

TEST_P(Generated, RotorFacesOutAndHoldsTheSlots) {
  const MachineGeometry& g = *c_->settings.machine;
  const Boundary& rotor = named(c_->mesh, "rotor");
  // The rotor's cross-section: its circle less six slots, each a rectangle of width 2w from the bottom to
  // where its walls meet the circle at a = sqrt(Rr^2 - w^2), and the circular segment beyond that chord,
  // of half angle asin(w / Rr).
  const double Rr = g.rotorRadius, w = g.slotHalfWidth, gamma = std::asin(w / Rr);
  const double slot = 2.0 * w * (std::sqrt(Rr * Rr - w * w) - g.slotBottom) +
                      Rr * Rr * (gamma - std::sin(gamma) * std::cos(gamma));
  const double area = std::numbers::pi * Rr * Rr - machine::kVaneCount * slot;
  // The circle drawn as chords of angle at most d (from the longest edge on it) loses less than a fraction
  // d^2 / 6 of the circle's area.
  double longest = 0.0;
  for (std::size_t f = rotor.firstFacet; f < rotor.firstFacet + rotor.facetCount; ++f)
    for (int e = 0; e < 3; ++e) {
      const glm::dvec3 &a = c_->mesh.points[c_->mesh.facets[f][e]],
                       &b = c_->mesh.points[c_->mesh.facets[f][(e + 1) % 3]];
      if (std::abs(std::hypot(a.x, a.y) - Rr) < 1e-12 && std::abs(std::hypot(b.x, b.y) - Rr) < 1e-12)
        longest = std::max(longest, std::hypot(a.x - b.x, a.y - b.y));
    }
  ASSERT_GT(longest, 0.0);
  const double d = longest / Rr;
  const double volume = prismVolume(c_->mesh, rotor);
  EXPECT_GT(volume, 0.0) << "the rotor faces in";
  EXPECT_NEAR(volume, design_.axialLength * area,
              design_.axialLength * std::numbers::pi * Rr * Rr * d * d / 6.0);
}

TEST_P(Generated, VertexCountLandsNearTheTarget) {
  const double n = static_cast<double>(c_->mesh.points.size());
  EXPECT_GT(n, 0.75 * design_.vertices);
  EXPECT_LT(n, 1.25 * design_.vertices);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, Generated,
    ::testing::Values(Built{"default", MachineDesign{}},
                      Built{"eccentricity_015_thickness_006", thickerOn(withCircle(1.85, 0.15), 0.06)},
                      Built{"tip_radius_005", tipped(0.05)}, Built{"lobed_profile", inPluginUnits(), true},
                      Built{"fewest_vertices", resolved(kFewestVertices)},
                      Built{"vertices_3e5", resolved(300000)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
  const char* name;
  MachineDesign design;
  const char* message;
};

MachineDesign with(void (*change)(MachineDesign&)) {
  MachineDesign d = inPluginUnits();
  change(d);
  return d;
}

class RefusedDesign : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedDesign, SaysWhatToChangeAndWritesNothing) {
  const TempCase scratch;
  const auto dir = scratch.root() / "case";
  try {
    writeMachineCase(dir, GetParam().design, kMachineSteps, false);
    FAIL() << "built";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("the machine cannot be built: "));
    EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
  }
  EXPECT_FALSE(std::filesystem::exists(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Designs, RefusedDesign,
    ::testing::Values(
        Refused{"no_thickness", with([](MachineDesign& d) { d.vaneThickness = 0.0; }),
                "the vane thickness 0 is not above 0; give --thickness above 0"},
        Refused{"tip_narrower_than_the_vane", with([](MachineDesign& d) { d.tipRadius = 0.015; }),
                "the tip radius 0.015 is less than half the vane thickness 0.04: the tip arc cannot span the "
                "vane; give --tip-radius of at least 0.02"},
        // A flat tip 0.06 wide: its corner cuts into the sloped stator.
        Refused{"flat_tip_reaching_the_stator",
                with([](MachineDesign& d) { d.vaneThickness = 0.06, d.tipRadius = 1.0; }),
                "the vane tip would reach the stator"},
        // A half-round tip: its corners lie 0.02 below the apex, which stops 0.002 short of the stator, and
        // 0.02 off the axis: at the smallest push they reach 1.628 along the axis, 0.01888 down the slot
        // from where the vane leaves a rotor 0.003 short of the stator (at sqrt(1.647^2 - 0.02^2)). With the
        // corners half the seal gap above its foot, the chamfer would be 0.02038 deep, more than half the
        // vane's thickness. Surfaces take such a tip (it sinks into its slot at the seal); a fluid mesh
        // cannot.
        Refused{
            "tip_below_the_chamfer_of_a_fluid_mesh",
            with([](MachineDesign& d) { d.sealGap = 0.003, d.tipRadius = 0.02, d.fluidMesh = true; }),
            "0.0188786 down the slot from the rotor's surface (radius 1.647), deeper than the fluid mesh's "
            "chamfered slot mouths take (a chamfer of at most 0.02, half the vane's thickness"},
        Refused{"no_seal_gap", with([](MachineDesign& d) { d.sealGap = 0.0; }), "give --seal-gap above 0"},
        Refused{"no_length", with([](MachineDesign& d) { d.axialLength = -0.5; }),
                "the axial length -0.5 is not above 0; give --length above 0"},
        Refused{"too_few_vertices", with([](MachineDesign& d) { d.vertices = 999; }),
                "--vertices 999 is outside 1000..100000000"},
        Refused{"too_many_vertices", with([](MachineDesign& d) { d.vertices = 100'000'001; }),
                "--vertices 100000001 is outside 1000..100000000"},
        Refused{"stator_inside_the_reference_radius", withCircle(1.7, 0.2),
                "the stator comes to radius 1.5, inside the vanes' reference radius plus their clearance"},
        // Vanes 1.3 thick have roots 1.04 from the axis, 32 degrees off it at their corners.
        Refused{"vane_wider_than_its_sector",
                with([](MachineDesign& d) { d.vaneThickness = 1.3, d.tipRadius = 0.65; }),
                "where a vane 1.3 thick leaves its 60-degree sector"},
        // Radii from 1.606 to 3.1405: the roots sit 0.04 from the axis, the slot bottoms 0.021 from it.
        Refused{"slots_meeting_at_the_centre", withCircle(2.37325, 0.76725),
                "where neighbouring slots meet; give a thinner --thickness"},
        Refused{"rotor_too_small", with([](MachineDesign& d) { d.sealGap = 1.62; }),
                "is too small to hold the vanes; give a smaller --seal-gap"}),
    [](const auto& info) { return std::string(info.param.name); });

// The chamfer a fluid mesh cuts at each slot's mouth, so that the tip's corners have fluid beside them at
// the seal: the corners (rho (1 - cos s) below the apex, s = asin(t / 2 rho), the apex 0.002 short of the
// smallest stator radius 1.65) stand half the seal gap above its foot, measured along the vane's side from
// where the side leaves the rotor, sqrt(Rr^2 - t^2 / 4) along the axis.
struct Chamfered {
  const char* name;
  double sealGap, tipRadius;
  double depth;
};

class SlotChamfer : public ::testing::TestWithParam<Chamfered> {};

TEST_P(SlotChamfer, LeavesTheCornersHalfTheSealGapAboveItsFoot) {
  MachineDesign d = inPluginUnits();
  d.sealGap = GetParam().sealGap;
  d.tipRadius = GetParam().tipRadius;
  d.fluidMesh = true;
  const Profile p = designProfile(d);
  const MachineGeometry g = layOut(d, p);
  EXPECT_NEAR(slotChamferDepth(g, 1.65), GetParam().depth, 1e-9);
  EXPECT_LE(slotChamferDepth(g, 1.65), deepestSlotChamfer(g));
}

INSTANTIATE_TEST_SUITE_P(
    Designs, SlotChamfer,
    ::testing::Values(
        // Corners at 1.648 - 0.1 (1 - sqrt(0.96)) = 1.6459796 along, 0.0060981 above the mouth at
        // sqrt(1.64^2 - 0.0004) = 1.6398780, more than half the seal gap: no chamfer.
        Chamfered{"default", 0.01, 0.1, 0.0},
        // A rotor of 1.647: the mouth at sqrt(1.647^2 - 0.0004) = 1.6468786, the corners 0.0008990 below it,
        // the foot another 0.0015 down.
        Chamfered{"corners_in_the_slot", 0.003, 0.1,
                  std::sqrt(1.647 * 1.647 - 0.0004) - (1.648 - 0.1 * (1.0 - std::sqrt(0.96))) + 0.0015}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Forces and torques of the field on surfaces, the capture of the plug-in's report lines, and the tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "host/run/FacetLoads.h"
#include "support/TempCase.h"

namespace {

using Facets = std::vector<std::array<std::size_t, 3>>;

// A closed surface and the volume it encloses. The facets index into points and must be wound
// outward, since the expected loads below assume outward normals. The volume comes from a formula,
// not from the facets, so it is an independent check on them. The name becomes part of the test's
// name, so it must be unique and free of spaces.
struct Solid {
  std::string name;
  std::vector<glm::dvec3> points;
  Facets facets;
  double volume = 0.0;
};

// Found by GoogleTest through argument-dependent lookup, so that a failing case is shown by its
// name rather than as a dump of bytes.
void PrintTo(const Solid& s, std::ostream* out) {
  *out << s.name;
}

// Turns every facet of a convex solid so that its right-hand normal points away from the solid's middle.
Facets outward(const std::vector<glm::dvec3>& points, Facets facets) {
  // The mean of the corners lies strictly inside a convex solid, so it is on the inner side of
  // each facet's plane. For a solid that is not convex that need not hold, and facets could be
  // turned the wrong way.
  glm::dvec3 middle{0.0};
  for (const glm::dvec3& p : points) middle += p / static_cast<double>(points.size());
  for (auto& t : facets) {
    const glm::dvec3 n = glm::cross(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]);
    // Any corner of the facet would serve here, because the whole facet lies in one plane.
    // Swapping two corners reverses the normal and keeps the area.
    if (glm::dot(n, points[t[0]] - middle) < 0.0) std::swap(t[1], t[2]);
  }
  return facets;
}

// An axis-aligned box. It needs lo below hi in each component, or the volume would not come out as
// the positive product of the sides.
Solid box(const std::string& name, glm::dvec3 lo, glm::dvec3 hi) {
  std::vector<glm::dvec3> p;
  // Bits 0, 1 and 2 of the corner's number choose hi over lo in x, y and z: corner 5 (binary 101)
  // is (hi.x, lo.y, hi.z).
  for (int i = 0; i < 8; ++i) p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
  // Two triangles per face, in the order z low, z high, y low, y high, x low, x high. Their
  // winding here is arbitrary: {0, 1, 3} has its normal along +z although it is on the bottom, and
  // outward() turns it.
  const Facets faces = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
  const glm::dvec3 d = hi - lo;
  return {name, p, outward(p, faces), d.x * d.y * d.z};
}

Solid tetrahedron() {
  const std::vector<glm::dvec3> p = {{1.0, 0.5, 0.0}, {2.5, 0.7, 0.1}, {1.4, 2.0, -0.3}, {1.6, 1.1, 1.7}};
  // A sixth of the scalar triple product of the three edges from corner 0: here 3.857 / 6, about
  // 0.643. The absolute value makes the order of the corners irrelevant.
  const double volume = std::abs(glm::dot(p[1] - p[0], glm::cross(p[2] - p[0], p[3] - p[0]))) / 6.0;
  return {"Tetrahedron", p, outward(p, {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}), volume};
}

// A regular hexagon of circumradius 0.3 about (1.8, -0.6), extruded over z 0..0.5: a closed prism off the
// axis.
Solid hexagonalPrism() {
  std::vector<glm::dvec3> p;
  for (double z : {0.0, 0.5})
    for (int i = 0; i < 6; ++i)
      p.push_back({1.8 + 0.3 * std::cos(i * M_PI / 3), -0.6 + 0.3 * std::sin(i * M_PI / 3), z});
  Facets f;
  // Both ends are fans of four triangles, from corner 0 at z = 0 and from corner 6 at z = 0.5.
  // Corner 6 + i stands right above corner i.
  for (std::size_t i = 1; i + 1 < 6; ++i) f.push_back({0, i, i + 1}), f.push_back({6, 6 + i, 7 + i});
  for (std::size_t i = 0; i < 6; ++i) {
    // The last side joins corner 5 back to corner 0; without the wrap it would use corner 6, which
    // belongs to the other end.
    const std::size_t j = (i + 1) % 6;
    f.push_back({i, j, 6 + j});
    f.push_back({i, 6 + j, 6 + i});
  }
  // A regular hexagon of circumradius r has the area 1.5 sqrt(3) r^2. With r^2 = 0.09 and the
  // height 0.5 the volume is about 0.1169.
  return {"HexagonalPrism", p, outward(p, f), 1.5 * std::sqrt(3.0) * 0.09 * 0.5};
}

// Samples p at the corners, one value per point in the same order, so that a facet's indices pick
// matching points and values.
std::vector<double> fieldAt(const std::vector<glm::dvec3>& points,
                            const std::function<double(glm::dvec3)>& p) {
  std::vector<double> values;
  for (const glm::dvec3& x : points) values.push_back(p(x));
  return values;
}

class ClosedSurface : public ::testing::TestWithParam<Solid> {};

// On a closed surface the area vectors sum to zero, so a uniform pressure must cancel in force and
// torque. The tolerance is absolute and wider than in the next test, because the terms that cancel
// are of the order of 1e5 and leave a larger rounding error.
TEST_P(ClosedSurface, FeelsNoNetLoadFromAUniformPressure) {
  const Solid& s = GetParam();
  const SurfaceLoad load =
      surfaceLoad(s.points, s.facets, fieldAt(s.points, [](glm::dvec3) { return 7.5e5; }));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(load.force[i], 0.0, 1e-9) << "component " << i;
  EXPECT_NEAR(load.torque, 0.0, 1e-9);
}

// The divergence theorem: the integral of p n over a closed surface is the integral of grad p over the
// volume, so for p = p0 + g.x the force -sum p n A is -V g. The corner mean is exact for a linear field on a
// flat facet, so only rounding is left.
TEST_P(ClosedSurface, UnderALinearFieldFeelsMinusTheVolumeTimesTheGradient) {
  const Solid& s = GetParam();
  for (const glm::dvec3 g :
       {glm::dvec3{1.0, 0.0, 0.0}, glm::dvec3{-2.0, 3.0, 0.5}, glm::dvec3{0.0, 0.0, 4.0}}) {
    // The constant 10 must drop out, as only the gradient counts. For BoxOffTheAxis, V = 0.5 * 0.8
    // * 0.5 = 0.2, so g = (-2, 3, 0.5) gives the force (0.4, -0.6, -0.1).
    const SurfaceLoad load = surfaceLoad(
        s.points, s.facets, fieldAt(s.points, [&](glm::dvec3 x) { return 10.0 + glm::dot(g, x); }));
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(load.force[i], -s.volume * g[i], 1e-12) << "gradient component " << i << " of " << g[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Solids, ClosedSurface,
                         ::testing::Values(box("UnitCube", {0, 0, 0}, {1, 1, 1}),
                                           box("BoxOffTheAxis", {1.5, -0.5, 0.0}, {2.0, 0.3, 0.5}),
                                           tetrahedron(), hexagonalPrism()),
                         [](const ::testing::TestParamInfo<Solid>& info) { return info.param.name; });

// A surface, open or closed, under one uniform pressure, with the force and the torque about the z
// axis worked out by hand. The corner order of the facets fixes the normal and with it the sign of
// both.
struct HandLoad {
  std::string name;
  std::vector<glm::dvec3> points;
  Facets facets;
  double pressure;
  glm::dvec3 force;
  double torque;
};

void PrintTo(const HandLoad& h, std::ostream* out) {
  *out << h.name;
}

// A square plate of side 0.5 (area 0.25) as two triangles, corners in the given order.
HandLoad plate(const std::string& name, std::vector<glm::dvec3> corners, glm::dvec3 force, double torque) {
  // Splits the square along the diagonal from corner 0 to corner 2, which gives both halves the
  // same normal. The corners must go round the plate in order; outward() is no help here, since an
  // open plate has no inside.
  return {name, std::move(corners), {{0, 1, 2}, {0, 2, 3}}, 3.0, force, torque};
}

// The unit box from x = 2 to 3 without its two top facets. The side walls cancel in pairs and the
// bottom, of area 1, is pushed up with 2 * 1 = 2. That force is parallel to the z axis, so the
// torque is 0.
HandLoad openBox() {
  Solid b = box("", {2, 0, 0}, {3, 1, 1});
  HandLoad h{"BoxWithoutItsTop", b.points, {}, 2.0, {0.0, 0.0, 2.0}, 0.0};
  // Comparing with 1 exactly works because box() copies the limits into the corners without
  // arithmetic. A side facet has at least one corner at z = 0 and so stays.
  for (const auto& t : b.facets)
    if (!(b.points[t[0]].z == 1 && b.points[t[1]].z == 1 && b.points[t[2]].z == 1)) h.facets.push_back(t);
  return h;
}

class SurfaceUnderUniformPressure : public ::testing::TestWithParam<HandLoad> {};

TEST_P(SurfaceUnderUniformPressure, FeelsTheHandComputedLoad) {
  const HandLoad& h = GetParam();
  const SurfaceLoad load =
      surfaceLoad(h.points, h.facets, fieldAt(h.points, [&](glm::dvec3) { return h.pressure; }));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(load.force[i], h.force[i], 1e-12) << "component " << i;
  EXPECT_NEAR(load.torque, h.torque, 1e-12);
}

// p = 3 on a plate of area 0.25 is a force of 0.75 against its normal, at the plate's middle.
INSTANTIATE_TEST_SUITE_P(
    Surfaces, SurfaceUnderUniformPressure,
    ::testing::Values(
        // In the x-z plane from radius 1.75 to 2.25, normal -y: pushed towards +y at radius 2, torque 2 *
        // 0.75.
        plate("RadialPlate", {{1.75, 0, 0}, {2.25, 0, 0}, {2.25, 0, 0.5}, {1.75, 0, 0.5}}, {0, 0.75, 0}, 1.5),
        plate("RadialPlateTheOtherWay", {{1.75, 0, 0}, {1.75, 0, 0.5}, {2.25, 0, 0.5}, {2.25, 0, 0}},
              {0, -0.75, 0}, -1.5),
        // The same plate turned by 90 degrees, normal +x: pushed towards -x at radius 2 on +y.
        plate("RadialPlateOnY", {{0, 1.75, 0}, {0, 2.25, 0}, {0, 2.25, 0.5}, {0, 1.75, 0.5}}, {-0.75, 0, 0},
              1.5),
        // Off the radial line: in the plane y = 1 from x 1.5 to 2, the lever is the middle's x, 1.75.
        plate("PlateOffTheRadius", {{1.5, 1, 0}, {2, 1, 0}, {2, 1, 0.5}, {1.5, 1, 0.5}}, {0, 0.75, 0},
              1.3125),
        // Facing the axis at radius 2: its force passes through the axis.
        plate("PlateFacingTheAxis", {{2, -0.25, 0}, {2, 0.25, 0}, {2, 0.25, 0.5}, {2, -0.25, 0.5}},
              {-0.75, 0, 0}, 0.0),
        // A closed box less its top feels the top's missing push, p times its area, upwards.
        openBox()),
    [](const ::testing::TestParamInfo<HandLoad>& info) { return info.param.name; });

// Two corners coincide, so the cross product is zero. Dividing by its length would give NaN, which
// the exact comparisons with zero would catch.
TEST(FacetLoad, OfAFacetWithoutAreaIsNothing) {
  SurfaceLoad load;
  addFacetLoad(load, {1, 0, 0}, {1, 0, 0}, {2, 1, 0}, 5.0, 5.0, 5.0);
  EXPECT_EQ(load.force, glm::dvec3(0.0));
  EXPECT_EQ(load.torque, 0.0);
}

struct ReportExpected {
  std::string field;
  glm::dvec3 value;
};

// One way of writing to standard output: the exact bytes it must produce and the report lines that
// must be parsed from them. An empty list means that no line may be recognised, malformed ones
// included.
struct Writes {
  const char* name;
  std::function<void()> write;
  std::string bytes;
  std::vector<ReportExpected> lines;
};

void PrintTo(const Writes& w, std::ostream* out) {
  *out << w.name;
}

// Writes to the file descriptor directly, past the buffers of std::cout and stdio. A fatal
// assertion needs a function returning void, and it leaves only this function, not the test.
void rawWrite(const char* text) {
  ASSERT_EQ(::write(STDOUT_FILENO, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
}

constexpr double kInf = std::numeric_limits<double>::infinity();

class ReportCapture : public ::testing::TestWithParam<Writes> {};

// The inner capture runs while the outer one holds standard output, so the same bytes must turn up
// twice: as the inner result and in what reaches the outer capture.
TEST_P(ReportCapture, ParsesTheLinesAndPassesTheBytesOn) {
  const Writes& w = GetParam();
  // What the capture passes on to the standard output it found is caught by an outer capture.
  OutputCapture outer, inner;
  std::string captured;
  const std::string passedOn = outer.capture([&] { captured = inner.capture(w.write); });
  EXPECT_EQ(captured, w.bytes);
  EXPECT_EQ(passedOn, w.bytes);

  const std::vector<ReportLine> lines = parseReportLines(captured);
  // Fatal, because the loop below indexes the expected lines by the parsed ones' count.
  ASSERT_EQ(lines.size(), w.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].field, w.lines[i].field);
    for (int c = 0; c < 3; ++c) {
      // NaN compares unequal to itself, so it needs its own check; infinities and finite values
      // are compared exactly.
      if (std::isnan(w.lines[i].value[c]))
        EXPECT_TRUE(std::isnan(lines[i].value[c])) << "line " << i << " component " << c;
      else
        EXPECT_EQ(lines[i].value[c], w.lines[i].value[c]) << "line " << i << " component " << c;
    }
  }
}

// With a sink the outer capture must see nothing, while the inner one still returns the bytes as
// well. The sink appends, so the test holds whether they arrive in one piece or several.
TEST_P(ReportCapture, HandsTheBytesToItsSinkInsteadOfPassingThemOn) {
  const Writes& w = GetParam();
  std::string sunk, captured;
  OutputCapture outer, inner([&](std::string_view bytes) { sunk += bytes; });
  EXPECT_EQ(outer.capture([&] { captured = inner.capture(w.write); }), "");
  EXPECT_EQ(captured, w.bytes);
  EXPECT_EQ(sunk, w.bytes);
}

// The cases also fix the parser's limits: a last line without a newline still counts, a field's
// name may itself contain an equals sign, and a line with too few numbers or trailing characters
// in one is dropped whole.
INSTANTIATE_TEST_SUITE_P(
    Writers, ReportCapture,
    ::testing::Values(
        Writes{"OneLine",
               [] { std::cout << "Area integral of p = 1.500000, -2.000000, 0.000000" << std::endl; },
               "Area integral of p = 1.500000, -2.000000, 0.000000\n",
               {{"p", {1.5, -2.0, 0.0}}}},
        Writes{"SplitAcrossWrites",
               [] {
                 // One line in three pieces through three routes. Each buffered piece is flushed
                 // before the next route is used; otherwise the raw write could overtake text
                 // still waiting in a buffer. Joined, "1.5", "00000, 2.00" and "0000, 3.000000"
                 // read 1.500000, 2.000000, 3.000000.
                 std::cout << "Area integral of p = 1.5" << std::flush;
                 std::printf("00000, 2.00");
                 std::fflush(stdout);
                 rawWrite("0000, 3.000000\n");
               },
               "Area integral of p = 1.500000, 2.000000, 3.000000\n",
               {{"p", {1.5, 2.0, 3.0}}}},
        Writes{"NoLine", [] {}, "", {}},
        Writes{"NotEnded",
               [] { std::cout << "Area integral of p = 0.000000, 0.000000, 1.000000"; },
               "Area integral of p = 0.000000, 0.000000, 1.000000",
               {{"p", {0.0, 0.0, 1.0}}}},
        Writes{"AmongOtherLines",
               [] {
                 std::cout << "vane 0 offset 0.1\nArea integral of wall shear = -nan, -inf, 0.000000\nend\n";
               },
               "vane 0 offset 0.1\nArea integral of wall shear = -nan, -inf, 0.000000\nend\n",
               {{"wall shear", {NAN, -kInf, 0.0}}}},
        Writes{"NameWithAnEqualsSign",
               [] { std::cout << "Area integral of a = b = 1.000000, 2.000000, 3.000000\n"; },
               "Area integral of a = b = 1.000000, 2.000000, 3.000000\n",
               {{"a = b", {1.0, 2.0, 3.0}}}},
        Writes{"TwoLinesInOrder",
               [] {
                 std::cout << "Area integral of p = 1.000000, 0.000000, 0.000000\n"
                           << "Area integral of q = 2.000000, 0.000000, 0.000000\n";
               },
               "Area integral of p = 1.000000, 0.000000, 0.000000\nArea integral of q = 2.000000, 0.000000, "
               "0.000000\n",
               {{"p", {1.0, 0.0, 0.0}}, {"q", {2.0, 0.0, 0.0}}}},
        Writes{"TooFewNumbers",
               [] { std::cout << "Area integral of p = 1.000000, 2.000000\n"; },
               "Area integral of p = 1.000000, 2.000000\n",
               {}},
        Writes{"NotANumber",
               [] { std::cout << "Area integral of p = 1.000000, 2.000000, 3x\n"; },
               "Area integral of p = 1.000000, 2.000000, 3x\n",
               {}}),
    [](const ::testing::TestParamInfo<Writes>& info) { return std::string(info.param.name); });

// The text before the throw is not flushed, yet it must be passed on and come before "after",
// which is written once the inner capture has ended. Had the redirection stayed in place, "after"
// would not reach the outer capture.
TEST(ReportCapture, RestoresStandardOutputWhenTheCallThrows) {
  OutputCapture outer, inner;
  const std::string passedOn = outer.capture([&] {
    EXPECT_THROW(inner.capture([] {
      std::cout << "Area integral of p = 1.000000, 2.000000, 3.000000\n";
      throw std::runtime_error("plug-in failed");
    }),
                 std::runtime_error);
    std::cout << "after\n";
  });
  EXPECT_EQ(passedOn, "Area integral of p = 1.000000, 2.000000, 3.000000\nafter\n");
}

// A call that throws leaves no return value to read the output from, so here the sink is the only
// way to the bytes.
TEST(ReportCapture, HandsTheBytesOfACallThatThrowsToItsSink) {
  std::string sunk;
  OutputCapture capture([&](std::string_view bytes) { sunk += bytes; });
  EXPECT_THROW(capture.capture([] {
    std::cout << "the plug-in's last words\n";
    throw std::runtime_error("plug-in failed");
  }),
               std::runtime_error);
  EXPECT_EQ(sunk, "the plug-in's last words\n");
}

// The second text is shorter than the first, so anything left over from the first capture would
// show behind it.
TEST(ReportCapture, CapturesAgainAfterACapture) {
  OutputCapture capture;
  EXPECT_EQ(capture.capture([] { std::cout << "a long first line\n"; }), "a long first line\n");
  EXPECT_EQ(capture.capture([] { std::cout << "b\n"; }), "b\n");
}

// A comma, a quote or a line break puts the field in quotes, and a quote inside is doubled. A
// plain name stays as it is.
TEST(CsvField, QuotesWhatWouldBreakTheRow) {
  EXPECT_EQ(csvField("vane0"), "vane0");
  EXPECT_EQ(csvField("stator, outer"), "\"stator, outer\"");
  EXPECT_EQ(csvField("the \"rotor\""), "\"the \"\"rotor\"\"\"");
  EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
}

// One boundary that moves, one that rotates and one that does neither. They have no facets, as the
// tables are handed finished loads, and the comma in the last name makes its row need quoting.
SurfaceMesh threeBoundaries() {
  SurfaceMesh mesh;
  mesh.boundaries = {{1, "vane0", 0, 0, true, false},
                     {2, "rotor", 0, 0, false, true},
                     {3, "stator, outer", 0, 0, false, false}};
  return mesh;
}

TEST(LoadTables, WriteARowPerBoundaryAndTheRotorTorqueOfTheMovingAndRotatingOnes) {
  TempCase temp;
  const SurfaceMesh mesh = threeBoundaries();
  LoadTables tables(temp.root(), mesh);
  ReportLine report;
  report.text = {"-1.000000", "2.500000", "nan"};
  // Loads and reports are given in the order of the mesh's boundaries. The rotor torque is 4 - 1.5
  // = 2.5; the 100 of the fixed boundary is written in its row but left out of the sum. A report's
  // text is copied unchanged, and a missing one leaves three empty cells.
  const double rotor =
      tables.record(3, 0.5, 90.0, {{{1, -2.5, 0}, 4.0}, {{0, 0, 0}, -1.5}, {{7, 8, 9}, 100.0}},
                    {report, std::nullopt, std::nullopt});
  // Closed before the files are read back, so that no row is still waiting in a buffer.
  tables.close();
  EXPECT_EQ(rotor, 2.5);
  EXPECT_EQ(tables.rotorTorque(), 2.5);
  EXPECT_EQ(readFile(tables.loadsPath()),
            "step,time [s],rotor_angle [deg],boundary,force_x [N],force_y [N],force_z [N],torque [N m],"
            "plugin_x [plug-in],plugin_y [plug-in],plugin_z [plug-in]\n"
            "3,0.5,90.0000000000,vane0,1,-2.5,0,4,-1.000000,2.500000,nan\n"
            "3,0.5,90.0000000000,rotor,0,0,0,-1.5,,,\n"
            "3,0.5,90.0000000000,\"stator, outer\",7,8,9,100,,,\n");
  EXPECT_EQ(readFile(tables.torquePath()),
            "step,time [s],rotor_angle [deg],rotor_torque [N m]\n3,0.5,90.0000000000,2.5\n");
}

struct TorqueRun {
  const char* name;
  std::vector<double> torques;  // at times 0, 1, 2, ...
  double mean;
};

void PrintTo(const TorqueRun& r, std::ostream* out) {
  *out << r.name;
}

class MeanRotorTorque : public ::testing::TestWithParam<TorqueRun> {};

TEST_P(MeanRotorTorque, IsTheTimeAverageOverTheRun) {
  TempCase temp;
  SurfaceMesh mesh;
  mesh.boundaries = {{1, "vane0", 0, 0, true, false}};
  LoadTables tables(temp.root(), mesh);
  // Before the first record there is nothing to average, and the mean is NaN rather than 0.
  EXPECT_TRUE(std::isnan(tables.meanRotorTorque()));
  // The steps are 0.25 apart in time, but an even spacing cancels out of the mean: for 1, 3, 2 the
  // integral is 0.5 + 0.625 = 1.125 over a time of 0.5, which is 2.25. A single step spans no
  // time, so its own torque must come back instead of 0 / 0.
  for (std::size_t s = 0; s < GetParam().torques.size(); ++s)
    tables.record(static_cast<long>(s), 0.25 * static_cast<double>(s), 0.0,
                  {{{0, 0, 0}, GetParam().torques[s]}}, {std::nullopt});
  EXPECT_DOUBLE_EQ(tables.meanRotorTorque(), GetParam().mean);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MeanRotorTorque,
    ::testing::Values(TorqueRun{"OneStep", {4.0}, 4.0},
                      // Trapezoids: (1 + 3) / 2 + (3 + 2) / 2 over two intervals.
                      TorqueRun{"Trapezoids", {1.0, 3.0, 2.0}, 2.25},
                      // A whole period, last step equal to the first: the mean of the first N of N + 1.
                      TorqueRun{"WholePeriod", {2.0, 5.0, -1.0, 6.0, 2.0}, 3.0}),
    [](const ::testing::TestParamInfo<TorqueRun>& info) { return std::string(info.param.name); });

}  // namespace

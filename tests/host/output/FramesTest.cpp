// The frames' arrays on a vane turned with the rotor and pushed out, and which files a frame names: every
// boundary a block by its name, the static ones written once unless every frame must show them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "driver/Partition.h"
#include "host/design/Analysis.h"
#include "host/output/Frames.h"
#include "host/output/VtkFiles.h"
#include "model/Case.h"
#include "model/Sectors.h"
#include "support/TempCase.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr double kPi = 3.141592653589793;

// A vane facet on vane 0's axis and a stator facet, in a stator whose radius grows from 2 at 0 to 2.2 at 180
// degrees, so that the vanes slide while they turn.
Case vaneAndStator(const std::filesystem::path& root, Settings::Frames frames) {
  Case c;
  c.root = root;
  c.settings.timeStep = 1e-3;
  c.settings.frames = frames;
  c.settings.asciiFrames = true;
  c.mesh.ids = {1, 2, 3, 7, 8, 9};
  c.mesh.points = {{machine::kReferenceRadius, 0.0, 0.0},
                   {1.2, 0.0, 0.0},
                   {1.2, 0.0, 0.5},
                   {2.0, 0.1, 0.0},
                   {2.0, -0.1, 0.0},
                   {2.0, 0.0, 0.5}};
  c.mesh.facets = {{0, 1, 2}, {3, 4, 5}};
  c.mesh.boundaries = {{1, "vane0", 0, 1, true}, {2, "stator", 1, 1, false}};
  c.profile.found = true;
  c.profile.theta = {0.0, kPi / 2, kPi, 3 * kPi / 2, 2 * kPi};
  c.profile.r = {2.0, 2.1, 2.2, 2.1, 2.0};
  c.profile.line = {2, 3, 4, 5, 6};
  return c;
}

// The values of a named point array of an ASCII piece.
std::vector<double> pieceArray(const std::filesystem::path& vtp, const std::string& name) {
  const std::string text = readFile(vtp);
  const std::size_t at = text.find("Name=\"" + name + "\"");
  EXPECT_NE(at, std::string::npos) << name;
  std::istringstream in(text.substr(text.find('>', at) + 1));
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

TEST(Frames, VaneArraysAreItsMotionInTheRotorsFrameAndItsVelocity) {
  TempCase temp;
  const Case c = vaneAndStator(temp.root(), Settings::Frames::Moving);
  const RankMesh part = partition(c.mesh, 0, 1);
  FrameWriter frames(c, part, temp.root(), 0, 1, 10);
  const double time = 0.005, angle = machine::kRotorSpeed * time, push = 0.0375;
  // The vane pushed out along its axis and turned; the stator where it is.
  std::array<std::vector<double>, 3> at{part.x, part.y, part.z};
  for (std::size_t v = 0; v < 3; ++v) {
    const double x = part.x[v] + push;
    at[0][v] = std::cos(angle) * x - std::sin(angle) * part.y[v];
    at[1][v] = std::sin(angle) * x + std::cos(angle) * part.y[v];
  }
  const std::vector<double> values{1, 2, 3, 4, 5, 6};
  frames.write(5, time, at, values);

  const auto vane = temp.root() / "frames/000005/vane0.0.vtp";
  EXPECT_EQ(pieceArray(vane, "p"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(pieceArray(vane, "vertex_id"), (std::vector<double>{1, 2, 3}));
  const std::vector<double> slide = pieceArray(vane, "slide"), moved = pieceArray(vane, "displacement"),
                            velocity = pieceArray(vane, "velocity");
  const double rate = vaneKinematics(ProfileCurve(c.profile), 0, angle).velocity;
  ASSERT_NE(rate, 0.0);
  for (std::size_t v = 0; v < 3; ++v) {
    EXPECT_NEAR(slide[v], push, 1e-14);
    EXPECT_EQ(moved[3 * v], at[0][v] - part.x[v]);
    EXPECT_EQ(moved[3 * v + 1], at[1][v] - part.y[v]);
    // The rotor's turn, and the slide outwards along the turned axis.
    EXPECT_NEAR(velocity[3 * v], -machine::kRotorSpeed * at[1][v] + rate * std::cos(angle), 1e-9);
    EXPECT_NEAR(velocity[3 * v + 1], machine::kRotorSpeed * at[0][v] + rate * std::sin(angle), 1e-9);
    EXPECT_EQ(velocity[3 * v + 2], 0.0);
  }
  const auto stator = temp.root() / "frames/static/stator.0.vtp";
  EXPECT_EQ(pieceArray(stator, "velocity"), std::vector<double>(9, 0.0));
  EXPECT_EQ(pieceArray(stator, "slide"), std::vector<double>(3, 0.0));
}

struct Named {
  Settings::Frames frames;
  int ranks;
  std::vector<std::string> pieces;  // as the multiblock file names them
};
class FrameBlocks : public ::testing::TestWithParam<Named> {};

TEST_P(FrameBlocks, NameEveryBoundarysPieces) {
  TempCase temp;
  Case c = vaneAndStator(temp.root(), GetParam().frames);
  c.settings.frameEvery = 5;
  // Rank 0 names the pieces of all ranks; here it writes only its own.
  const RankMesh part = partition(c.mesh, 0, GetParam().ranks);
  FrameWriter frames(c, part, temp.root(), 0, GetParam().ranks, 10);
  for (long step : {0L, 3L, 10L})
    if (frames.due(step)) frames.write(step, 0.0, {part.x, part.y, part.z}, std::vector<double>(6, 0.0));
  frames.finish();
  const std::string vtm = readFile(temp.root() / "frames/000010.vtm");
  EXPECT_THAT(vtm, HasSubstr("name=\"vane0\""));
  EXPECT_THAT(vtm, HasSubstr("name=\"stator\""));
  for (const std::string& piece : GetParam().pieces) EXPECT_THAT(vtm, HasSubstr("file=\"" + piece + "\""));
  EXPECT_THAT(readFile(temp.root() / "surfaces.pvd"), HasSubstr("file=\"frames/000010.vtm\""));
  EXPECT_THAT(readFile(temp.root() / "surfaces.pvd"), Not(HasSubstr("000003")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameBlocks,
    ::testing::Values(Named{Settings::Frames::Moving, 1, {"000010/vane0.0.vtp", "static/stator.0.vtp"}},
                      Named{Settings::Frames::All, 1, {"000010/vane0.0.vtp", "000010/stator.0.vtp"}},
                      // One facet each: rank 1 of 2 holds them, rank 0 none.
                      Named{Settings::Frames::Moving, 2, {"000010/vane0.1.vtp", "static/stator.1.vtp"}}));

// A piece larger than a chunk: files of consecutive runs of its facets, which together hold each facet once,
// and each vertex with its own values in every file that uses it.
TEST(Frames, ALargePieceInChunks) {
  TempCase temp;
  Case c = vaneAndStator(temp.root(), Settings::Frames::All);
  c.settings.asciiFrames = false;
  // A strip of 70 000 triangles on the stator, past one chunk of 65 536.
  const std::size_t facets = 70000;
  c.mesh.boundaries[1].facetCount = facets;
  c.mesh.facets.resize(1);
  for (std::size_t k = 0; k < facets + 2; ++k) {
    c.mesh.points.push_back({2.0, 1e-5 * static_cast<double>(k / 2), 0.5 * static_cast<double>(k % 2)});
    c.mesh.ids.push_back(100 + k);
  }
  for (std::size_t k = 0; k < facets; ++k) c.mesh.facets.push_back({6 + k, 7 + k, 8 + k});
  const RankMesh part = partition(c.mesh, 0, 1);
  FrameWriter frames(c, part, temp.root(), 0, 1, 0);
  std::vector<double> values(part.global.size());
  for (std::size_t v = 0; v < values.size(); ++v) values[v] = static_cast<double>(part.ids[v]) / 4;
  frames.write(0, 0.0, {part.x, part.y, part.z}, values);
  frames.finish();

  const std::string vtm = readFile(temp.root() / "frames/000000.vtm");
  EXPECT_THAT(vtm, HasSubstr("file=\"000000/stator.0.0.vtp\""));
  EXPECT_THAT(vtm, HasSubstr("file=\"000000/stator.0.1.vtp\""));
  EXPECT_THAT(vtm, Not(HasSubstr("stator.0.2.vtp")));
  std::size_t cells = 0;
  std::map<double, double> valueOf;
  for (const char* file : {"frames/000000/stator.0.0.vtp", "frames/000000/stator.0.1.vtp"}) {
    const std::vector<WrittenArray> arrays = readArrays(readFile(temp.root() / file));
    cells += arrayNamed(arrays, "boundary_id").values.size();
    const std::vector<double>& ids = arrayNamed(arrays, "vertex_id").values;
    const std::vector<double>& p = arrayNamed(arrays, "p").values;
    ASSERT_EQ(ids.size(), p.size());
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(p[i], ids[i] / 4) << file;
    for (double id : ids) valueOf[id] = id;
  }
  EXPECT_EQ(cells, facets);
  EXPECT_EQ(valueOf.size(), facets + 2);
}

TEST(Frames, NoneWhenAskedForNone) {
  for (const auto& [frames, every] :
       {std::pair{Settings::Frames::None, 1L}, std::pair{Settings::Frames::All, 0L}}) {
    TempCase temp;
    Case c = vaneAndStator(temp.root(), frames);
    c.settings.frameEvery = every;
    const RankMesh part = partition(c.mesh, 0, 1);
    FrameWriter writer(c, part, temp.root(), 0, 1, 10);
    EXPECT_FALSE(writer.due(0));
    EXPECT_FALSE(writer.due(10));
    writer.finish();
    EXPECT_FALSE(std::filesystem::exists(temp.root() / "surfaces.pvd"));
  }
}

TEST(Frames, BoundaryNamesAsFileNames) {
  SurfaceMesh mesh;
  // The last a plain name that another's suffix would take.
  for (const char* name : {"vane3", "../up", ".hidden", "a b", "a/b", "a_b-3"})
    mesh.boundaries.push_back({0, name});
  EXPECT_EQ(boundaryFileNames(mesh),
            (std::vector<std::string>{"vane3", "_.._up", "_.hidden", "a_b-3", "a_b-4", "a_b-3-5"}));
}

}  // namespace

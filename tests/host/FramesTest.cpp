// The frames' arrays on a vane turned with the rotor and pushed out, and which files a frame names: every
// boundary a block by its name, the static ones written once unless every frame must show them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Analysis.h"
#include "Case.h"
#include "Frames.h"
#include "Machine.h"
#include "Partition.h"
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
  for (const char* name : {"vane3", "../up", ".hidden", "a b", "a/b"}) mesh.boundaries.push_back({0, name});
  EXPECT_EQ(boundaryFileNames(mesh),
            (std::vector<std::string>{"vane3", "_.._up", "_.hidden", "boundary3", "boundary4"}));
}

}  // namespace

/*
 * Writes fluid cases to temporary folders and judges them by what lands on disk. A table of
 * machines and resolutions drives the first test, which expects either a written mesh or a refusal
 * that leaves no folder. The second hands one case to the installed checkMesh, then rebuilds the
 * same mesh in memory and compares the two worst non-orthogonalities.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "host/openfoam/CaseWriter.h"
#include "openfoam/Machines.h"
#include "openfoam/motion/MeshQuality.h"
#include "support/TempCase.h"

namespace {

struct Resolution {
  TestMachine machine;
  FluidResolution resolution;
  bool accepted;
};

class CaseResolutionTest : public testing::TestWithParam<Resolution> {};

// Too few columns for the tight seal of the default machine: flat wide cells whose faces lean past the
// solver's limit; the generator says so and writes nothing.
TEST_P(CaseResolutionTest, AcceptsOnlyMeshesValidOverATurn) {
  TempCase dir;
  OpenFoamCase c;
  c.design = designOf(GetParam().machine);
  c.resolution = GetParam().resolution;
  const auto where = dir.root() / "foam";
  if (GetParam().accepted) {
    EXPECT_NO_THROW(writeOpenFoamCase(where, c));
    EXPECT_TRUE(std::filesystem::exists(where / "constant" / "polyMesh" / "faces"));
  } else {
    // The inner catch reads the message and rethrows, so that EXPECT_THROW still sees the
    // exception and its type; without the rethrow the refusal would count as no throw.
    EXPECT_THROW(
        {
          try {
            writeOpenFoamCase(where, c);
          } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("--columns"), std::string::npos) << e.what();
            throw;
          }
        },
        std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(where));
  }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, CaseResolutionTest,
                         testing::Values(Resolution{{"rotor164", 0.01}, {20, 2, 10, 1}, true},
                                         Resolution{{"rotor164", 0.01}, {4, 2, 2, 1}, false},
                                         Resolution{{"rotor164", 0.01}, {2, 2, 1, 1}, false},
                                         Resolution{{"rotor120", 0.45}, {2, 2, 1, 1}, true}));

// checkMesh on the written case: it accepts the mesh and finds the non-orthogonality the measure finds.
TEST(CaseWriterTest, CheckMeshAcceptsTheCase) {
  const char* checkMesh = "/usr/bin/checkMesh";
  if (!std::filesystem::exists(checkMesh)) GTEST_SKIP() << "checkMesh is not installed";
  TempCase dir;
  OpenFoamCase c;
  c.design = designOf({"rotor164", 0.01});
  const auto where = dir.root() / "foam";
  writeOpenFoamCase(where, c);
  const auto log = dir.root() / "checkMesh.log";
  // Both output streams go to the log, so a failing run can show its errors in the assertion's
  // message.
  const std::string command = "WM_PROJECT_DIR=/usr/share/openfoam " + std::string(checkMesh) + " -case " +
                              where.string() + " > " + log.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << readFile(log);
  const std::string text = readFile(log);
  EXPECT_NE(text.find("Mesh OK."), std::string::npos) << text;
  // The match holds iterators into text, which must stay alive and unchanged until found[1] is
  // read below.
  std::smatch found;
  ASSERT_TRUE(std::regex_search(text, found, std::regex("non-orthogonality Max: ([0-9.eE+-]+)"))) << text;

  // Laid out from the profile in the written case, with the same design and resolution.
  const Profile profile = readProfile(where / machine::kProfileFile);
  const FluidMesh mesh(layOut(c.design, profile), profile, c.resolution);
  EXPECT_NEAR(std::stod(found[1]), measure(mesh.mesh(), mesh.mesh().points).worstNonOrthogonality, 1e-6);
}

}  // namespace

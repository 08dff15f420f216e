// What the adapter refuses before its first step, on a small generated case and copies of it spoiled one way
// each: the driver (or the mesh motion it hands the solver) throws, naming the file or the geometry at fault
// and what to do, instead of moving the mesh into cells of negative volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/openfoam/CaseWriter.h"
#include "openfoam/Machines.h"
#include "openfoam/adapter/VaneDriver.h"
#include "support/TempCase.h"

namespace {

namespace fs = std::filesystem;

// A generated case as the solver side hands it to the driver: every point with its ID, the walls the case's
// motion dictionary lists.
struct FoamCase {
  fs::path root;
  fsiFoam::DriverSetup setup;
  std::string table = fsiFoam::kPointMotionTable;
};

FoamCase writeCase(const fs::path& root) {
  OpenFoamCase c;
  c.design = designOf({"rotor120", 0.45});
  c.resolution = {2, 2, 1, 1};
  writeOpenFoamCase(root, c);
  // The mesh as the solver side hands it over: mapped into the plug-in's frame.
  const FluidMachine machine = fluidMachineOf(c);
  const FluidMesh fluid(machine.geometry, machine.profile, machine.resolution);
  const PolyMeshData& mesh = fluid.mesh();

  FoamCase f;
  f.root = root;
  fsiFoam::DriverSetup& s = f.setup;
  s.plugin = FSI_PLUGIN_PATH;
  s.caseRoot = root.string();
  s.timeStep = 1e-5;
  s.steps = 10;
  for (std::size_t i = 0; i < mesh.points.size(); ++i) {
    s.points.push_back({mesh.points[i].x, mesh.points[i].y, mesh.points[i].z});
    s.ids.push_back(i + 1);
  }
  for (const PolyMeshData::Patch& p : mesh.patches) {
    if (p.type != "wall") continue;
    fsiFoam::DriverPatch patch;
    patch.name = p.name;
    patch.motion = p.name.rfind("vane", 0) == 0 ? "vanes" : p.name == "rotor" ? "rotor" : "static";
    for (std::size_t f = p.start; f < p.start + p.size; ++f)
      patch.faces.emplace_back(mesh.faces[f].begin(), mesh.faces[f].end());
    s.patches.push_back(std::move(patch));
  }
  return f;
}

// The case's profile with every radius multiplied.
void scaleProfile(const fs::path& file, double factor) {
  const Profile p = readProfile(file);
  std::ostringstream out;
  out.precision(17);
  out << "theta,r\n";
  for (std::size_t i = 0; i < p.theta.size(); ++i) out << p.theta[i] << ',' << p.r[i] * factor << '\n';
  std::ofstream(file) << out.str();
}

// Every point turned about the rotor axis.
void turnPoints(FoamCase& f, double degrees) {
  const double a = degrees * M_PI / 180.0;
  for (fsiFoam::Point& p : f.setup.points)
    p = {std::cos(a) * p[0] - std::sin(a) * p[1], std::sin(a) * p[0] + std::cos(a) * p[1], p[2]};
}

// The table's rows moved on by one: a table of the same length written for other points.
void shiftTable(const fs::path& file) {
  std::vector<PointMotion> rows = readPointMotions(file);
  std::rotate(rows.begin(), rows.begin() + 1, rows.end());
  writePointMotions(rows, file);
}

struct Refusal {
  const char* name;
  std::function<void(FoamCase&)> spoil;
  std::vector<std::string> says;  // empty: accepted
};

class RefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, RefusesBeforeTheFirstStepNamingTheCause) {
  TempCase dir;
  FoamCase f = writeCase(dir.root() / "foam");
  GetParam().spoil(f);
  std::string message;
  try {
    const fsiFoam::VaneDriver driver(f.setup);
    const std::unique_ptr<fsiFoam::MeshMotion> motion = fsiFoam::meshMotion(driver, f.table);
    EXPECT_TRUE(motion);
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  if (GetParam().says.empty()) {
    EXPECT_EQ(message, "");
    return;
  }
  ASSERT_NE(message, "") << "accepted";
  for (const std::string& s : GetParam().says) EXPECT_NE(message.find(s), std::string::npos) << message;
}

const fs::path kProfile = machine::kProfileFile;

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        Refusal{"asWritten", [](FoamCase&) {}, {}},
        Refusal{"withoutATableWhenAskedSo", [](FoamCase& f) { f.table = fsiFoam::kNoPointMotions; }, {}},
        Refusal{"noProfile",
                [](FoamCase& f) { fs::remove(f.root / kProfile); },
                {"case_profile.csv", "is missing"}},
        Refusal{
            "garbageProfile",
            [](FoamCase& f) { std::ofstream(f.root / kProfile) << "theta,r\nstator,of\nanother,machine\n"; },
            {"case_profile.csv", "is not ascending"}},
        Refusal{"profileInMillimetres",
                [](FoamCase& f) { scaleProfile(f.root / kProfile, 1000.0); },
                {"case_profile.csv", "another unit", "divide its lengths by 1000"}},
        Refusal{"profileNotOneTurn",
                [](FoamCase& f) { std::ofstream(f.root / kProfile) << "theta,r\n0,2\n1,2.1\n3,2\n"; },
                {"case_profile.csv", "does not span one full turn"}},
        Refusal{"meshScaledThousandfold",
                [](FoamCase& f) {
                  for (fsiFoam::Point& p : f.setup.points)
                    for (double& x : p) x *= 1000.0;
                },
                {"the mesh is drawn in another unit", "divide its lengths by 1000"}},
        Refusal{"meshTurned",
                [](FoamCase& f) { turnPoints(f, 10.0); },
                {"vane 0: 10 degrees off its axis", "turned"}},
        Refusal{"meshScaledSlightly",
                [](FoamCase& f) {
                  for (fsiFoam::Point& p : f.setup.points) p = {p[0] * 1.01, p[1] * 1.01, p[2]};
                },
                {"vane 0: outermost at", "neither at the plug-in's reference position"}},
        Refusal{"tableForOtherPoints",
                [](FoamCase& f) { shiftTable(f.root / fsiFoam::kPointMotionTable); },
                {"fsiPointMotion was written for other points", "vertex 1 "}},
        Refusal{"noTable",
                [](FoamCase& f) { fs::remove(f.root / fsiFoam::kPointMotionTable); },
                {"fsiPointMotion", "only meshes written by `fsi-host openfoam`", "cannot be moved yet"}}),
    [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace

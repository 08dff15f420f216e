#include "host/openfoam/CaseWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "model/Case.h"
#include "model/CaseFolder.h"
#include "model/Settings.h"
#include "openfoam/motion/MeshQuality.h"

namespace {

std::string full(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

std::string header(const std::string& cls, const std::string& location, const std::string& object) {
  return "FoamFile\n{\n    version     2.0;\n    format      ascii;\n    class       " + cls +
         ";\n    location    \"" + location + "\";\n    object      " + object + ";\n}\n\n";
}

void write(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file);
  out << text;
  out.close();
  if (!out) throw std::runtime_error(file.string() + ": cannot be written");
}

std::array<double, machine::kVaneCount> pushAt(const Profile& p, double alpha) {
  std::array<double, machine::kVaneCount> push{};
  for (int k = 0; k < machine::kVaneCount; ++k)
    push[k] = p.radius(k * machine::kVanePitch + alpha) - machine::kClearance - machine::kReferenceRadius;
  return push;
}

// The whole turn, cell by cell: the first rotor angle at which a cell fails the solver's mesh check.
void refuseInvalidTurn(const FluidMesh& mesh, const Profile& p, const FluidResolution& r) {
  for (int a = 0; a < kCheckedAngles; ++a) {
    const double alpha = machine::kFullTurn * a / kCheckedAngles;
    const MeshQuality q = measure(mesh.mesh(), mesh.positions(alpha, pushAt(p, alpha)));
    if (q.valid()) continue;
    std::ostringstream s;
    s.precision(4);
    s << "the fluid mesh of " << r.chamberColumns << " columns, " << r.rows << " rows and " << r.gapRows
      << " gap rows turns invalid at rotor angle " << machine::degrees(alpha)
      << " degrees (non-orthogonality " << q.worstNonOrthogonality << " degrees, skewness " << q.worstSkewness
      << ", smallest cell " << q.smallestVolume << ", " << q.concaveCells
      << " concave cells); give more --columns (cells less wide than tall along the tight seal) or fewer "
         "--gap-rows";
    throw std::runtime_error(s.str());
  }
}

void writeProfile(const std::filesystem::path& path, const Profile& p) {
  std::ostringstream s;
  s << "theta [rad],r\n";
  for (std::size_t i = 0; i < p.theta.size(); ++i) s << full(p.theta[i]) << "," << full(p.r[i]) << "\n";
  write(path, s.str());
}

std::string boundaryField(const std::string& walls) {
  return "boundaryField\n{\n" + walls + "    frontAndBack\n    {\n        type            empty;\n    }\n}\n";
}

std::string scalarField(const std::string& object, const std::string& dimensions, double value) {
  return header("volScalarField", "0", object) + "dimensions      " + dimensions +
         ";\n\ninternalField   uniform " + full(value) + ";\n\n" +
         boundaryField(
             "    \"(vane.*|rotor|stator)\"\n    {\n        type            zeroGradient;\n    }\n");
}

double linearAt(const std::array<double, 4>& f, const glm::dvec3& x) {
  return f[0] + f[1] * x.x + f[2] * x.y + f[3] * x.z;
}

// The centroid of a planar polygon: its triangles about the corners' mean, weighted by area.
glm::dvec3 faceCentre(const PolyMeshData& m, const std::vector<std::size_t>& face) {
  glm::dvec3 mean{0.0};
  for (std::size_t p : face) mean += m.points[p];
  mean /= static_cast<double>(face.size());
  glm::dvec3 sum{0.0};
  double area = 0.0;
  for (std::size_t i = 0; i < face.size(); ++i) {
    const glm::dvec3& a = m.points[face[i]];
    const glm::dvec3& b = m.points[face[(i + 1) % face.size()]];
    const double t = glm::length(glm::cross(a - mean, b - mean));
    sum += t * (a + b + mean) / 3.0;
    area += t;
  }
  return area > 0.0 ? sum / area : mean;
}

// The linear pressure as fixed values at the walls' face centres (inside, the reference level).
std::string linearPressureField(const PolyMeshData& m, const std::array<double, 4>& f) {
  std::ostringstream s;
  s << header("volScalarField", "0", "p") << "dimensions      [1 -1 -2 0 0 0 0];\n\ninternalField   uniform "
    << full(f[0]) << ";\n\nboundaryField\n{\n";
  for (const PolyMeshData::Patch& p : m.patches) {
    s << "    " << p.name << "\n    {\n";
    if (p.type == "empty") {
      s << "        type            empty;\n    }\n";
      continue;
    }
    s << "        type            fixedValue;\n        value           nonuniform List<scalar>\n"
      << p.size << "\n(\n";
    for (std::size_t face = p.start; face < p.start + p.size; ++face)
      s << full(linearAt(f, faceCentre(m, m.faces[face]))) << "\n";
    s << ")\n;\n    }\n";
  }
  s << "}\n";
  return s.str();
}

// OpenFOAM's own integral of p Sf over every wall patch: the pressure part of the forces function object
// (run by the solver's -postProcess, which loads the models that its viscous part needs).
std::string wallIntegrals(const PolyMeshData& m) {
  std::ostringstream s;
  s << header("dictionary", "system", "wallIntegrals") << "functions\n{\n";
  for (const PolyMeshData::Patch& p : m.patches) {
    if (p.type == "empty") continue;
    s << "    " << p.name << "\n    {\n        type            forces;\n"
      << "        libs            (\"libforces.so\");\n        patches         (" << p.name << ");\n"
      << "        rho             rhoInf;\n        rhoInf          1;\n        pRef            0;\n"
      << "        CofR            (0 0 0);\n        log             true;\n    }\n";
  }
  s << "}\n";
  return s.str();
}

// The gas starts turning with the rotor: from rest the walls would hit it at several hundred m/s.
std::string velocityField(const PolyMeshData& m) {
  std::ostringstream s;
  s << header("volVectorField", "0", "U") << "dimensions      [0 1 -1 0 0 0 0];\n\n";
  const auto& empty = m.patches.back();
  const std::size_t cells = empty.size / 2;
  s << "internalField   nonuniform List<vector>\n" << cells << "\n(\n";
  for (std::size_t f = empty.start; f < empty.start + empty.size; f += 2) {
    glm::dvec3 c{0.0};
    for (std::size_t p : m.faces[f]) c += m.points[p];
    c /= static_cast<double>(m.faces[f].size());
    s << "(" << full(-machine::kRotorSpeed * c.y) << " " << full(machine::kRotorSpeed * c.x) << " 0)\n";
  }
  s << ")\n;\n\n"
    << boundaryField(
           "    \"(vane.*|rotor)\"\n    {\n        type            movingWallVelocity;\n        value        "
           "  "
           " uniform (0 0 0);\n    }\n    stator\n    {\n        type            noSlip;\n    }\n");
  return s.str();
}

std::string controlDict(double deltaT, long steps) {
  std::ostringstream s;
  s << header("dictionary", "system", "controlDict") << "application     rhoPimpleFoam;\n\n"
    << "startFrom       startTime;\nstartTime       0;\nstopAt          endTime;\n"
    << "endTime         " << full(deltaT * static_cast<double>(steps)) << ";\n"
    << "deltaT          " << full(deltaT) << ";\n"
    << "writeControl    timeStep;\nwriteInterval   " << std::max(1L, steps / 36) << ";\n"
    << "purgeWrite      0;\nwriteFormat     ascii;\nwritePrecision  17;\nwriteCompression off;\n"
    << "timeFormat      general;\ntimePrecision   17;\nrunTimeModifiable false;\nadjustTimeStep  no;\n\n"
    << "functions\n{\n";
  // Per chamber and step: the mean state, and the mass. The function object writes a zone's volume only in
  // its file's header, so the volume per step is the mass over the mean density.
  const auto zoneValue = [&](const std::string& object, int k, const char* operation, const char* fields) {
    s << "    " << object << k << "\n    {\n        type            volFieldValue;\n"
      << "        libs            (\"libfieldFunctionObjects.so\");\n        regionType      cellZone;\n"
      << "        name            chamber" << k << ";\n        operation       " << operation << ";\n"
      << "        fields          " << fields << ";\n        writeFields     false;\n"
      << "        writeControl    timeStep;\n        writeInterval   1;\n    }\n";
  };
  for (int k = 0; k < machine::kVaneCount; ++k) {
    zoneValue("chamber", k, "volAverage", "(p T rho)");
    zoneValue("chamberMass", k, "volIntegrate", "(rho)");
  }
  s << "}\n";
  return s.str();
}

std::string fvSchemes() {
  return header("dictionary", "system", "fvSchemes") +
         "ddtSchemes\n{\n    default         Euler;\n}\n\n"
         "gradSchemes\n{\n    default         Gauss linear;\n}\n\n"
         "divSchemes\n{\n    default         none;\n    div(phi,U)      Gauss upwind;\n"
         "    div(phi,h)      Gauss upwind;\n    div(phi,K)      Gauss upwind;\n"
         "    div(phid,p)     Gauss upwind;\n    div(meshPhi,p)  Gauss linear;\n"
         "    div(((rho*nuEff)*dev2(T(grad(U))))) Gauss linear;\n}\n\n"
         "laplacianSchemes\n{\n    default         Gauss linear corrected;\n}\n\n"
         "interpolationSchemes\n{\n    default         linear;\n}\n\n"
         "snGradSchemes\n{\n    default         corrected;\n}\n";
}

// Air near the stator goes supersonic: the transonic pressure equation is asymmetric (DILU); otherwise it is
// symmetric, and OpenFOAM accepts only a symmetric preconditioner for it.
std::string fvSolution(bool transonic) {
  return header("dictionary", "system", "fvSolution") +
         "solvers\n{\n    \"rho.*\"\n    {\n        solver          diagonal;\n    }\n\n"
         "    \"p.*\"\n    {\n        solver          PBiCGStab;\n        preconditioner  " +
         std::string(transonic ? "DILU" : "DIC") +
         ";\n"
         "        tolerance       1e-09;\n        relTol          0;\n    }\n\n"
         // The flux correction after each mesh motion solves a pressure-like Laplacian, symmetric even when
         // the pressure equation is not; named in full, it takes precedence over the pattern above.
         "    pcorr\n    {\n        solver          PCG;\n        preconditioner  DIC;\n"
         "        tolerance       1e-09;\n        relTol          0;\n    }\n\n"
         "    pcorrFinal\n    {\n        $pcorr;\n    }\n\n"
         "    \"(U|h).*\"\n    {\n        solver          PBiCGStab;\n        preconditioner  DILU;\n"
         "        tolerance       1e-09;\n        relTol          0;\n    }\n}\n\n"
         "PIMPLE\n{\n    momentumPredictor yes;\n    transonic       " +
         std::string(transonic ? "yes" : "no") +
         ";\n    nOuterCorrectors 3;\n    nCorrectors     2;\n    nNonOrthogonalCorrectors 0;\n}\n";
}

std::string thermophysicalProperties(bool light) {
  // The light gas keeps air's ratio of heats: a hundredth of the molar mass, a hundred times the heat
  // capacity per mass.
  const double scale = light ? 0.01 : 1.0;
  return header("dictionary", "constant", "thermophysicalProperties") +
         "thermoType\n{\n    type            hePsiThermo;\n    mixture         pureMixture;\n"
         "    transport       const;\n    thermo          hConst;\n    equationOfState perfectGas;\n"
         "    specie          specie;\n    energy          sensibleEnthalpy;\n}\n\n"
         "mixture\n{\n    specie\n    {\n        molWeight       " +
         full(28.9 * scale) + ";\n    }\n    thermodynamics\n    {\n        Cp              " +
         full(1005.0 / scale) +
         ";\n        Hf              0;\n    }\n    transport\n    {\n        mu              1.8e-05;\n"
         "        Pr              0.7;\n    }\n}\n";
}

std::string dynamicMeshDict(const std::optional<std::array<double, 4>>& linear) {
  std::string patches;
  for (int k = 0; k < machine::kVaneCount; ++k) patches += "vane" + std::to_string(k) + " ";
  return header("dictionary", "constant", "dynamicMeshDict") +
         "dynamicFvMesh   dynamicMotionSolverFvMesh;\n\nmotionSolverLibs (\"libfsiFoamAdapter.so\");\n\n"
         "motionSolver    fsiVaneMotion;\n\nfsiVaneMotionCoeffs\n{\n    patches         (" +
         patches + "rotor stator);\n" +
         (linear ? "    linearField     (" + full((*linear)[0]) + " " + full((*linear)[1]) + " " +
                       full((*linear)[2]) + " " + full((*linear)[3]) + ");\n"
                 : std::string()) +
         "}\n";
}

std::string decomposeParDict() {
  return header("dictionary", "system", "decomposeParDict") +
         "numberOfSubdomains 4;\n\nmethod          hierarchical;\n\n"
         "coeffs\n{\n    n               (2 2 1);\n    order           xyz;\n}\n\n"
         "hierarchicalCoeffs\n{\n    n               (2 2 1);\n    order           xyz;\n}\n";
}

}  // namespace

void writeOpenFoamCase(const std::filesystem::path& dir, const OpenFoamCase& c) {
  // The adapter moves the fluid mesh in the plug-in's own frame, and the case is written in it: a design in
  // units of its own is refused until the adapter maps it as fsi-host does.
  std::string unsupported;
  const auto refuse = [&](const std::string& what) {
    unsupported += (unsupported.empty() ? "" : ", ") + what;
  };
  std::ostringstream given;
  given.precision(10);
  if (c.design.unit != LengthUnit::Metre)
    refuse(std::string("--unit ") + unitName(c.design.unit) + " (only m)");
  if (c.design.rpm != Similarity::kPluginRpm) {
    given << c.design.rpm;
    refuse("--rpm " + given.str() + " (only 3000)");
  }
  if (c.design.direction != Direction::CounterClockwise)
    refuse("--direction clockwise (only counter-clockwise)");
  if (c.design.clearance && *c.design.clearance != machine::kClearance) {
    given.str("");
    given << *c.design.clearance;
    refuse("--clearance " + given.str() + " (only 0.002, the plug-in's own scale)");
  }
  if (!unsupported.empty())
    throw std::runtime_error(
        "the OpenFOAM case writer does not support a machine in units of its own yet: " + unsupported +
        ". Give the design in the plug-in's units (metres at 3000 rpm, counter-clockwise, the clearance "
        "0.002), or write a case for fsi-host with \"fsi-host generate\"");
  // Everything is laid out and checked before anything is written, so that a refusal leaves no case.
  const Profile designed = designProfile(c.design);
  MachineDesign fluid = c.design;
  fluid.fluidMesh = true;
  const MachineGeometry g = layOut(fluid, designed);
  const FluidMesh mesh(g, designed, c.resolution);
  refuseInvalidTurn(mesh, designed, c.resolution);
  if (!c.overwrite)
    for (const char* name : {machine::kProfileFile, "constant", "system", "0"})
      if (std::filesystem::exists(std::filesystem::symlink_status(dir / name)))
        throw std::runtime_error(dir.string() + ": already holds a case (" + name +
                                 "); not replaced. Give --overwrite to replace it");
  std::filesystem::create_directories(dir);
  // No case is replaced under a run of it.
  const CaseLock lock(dir, "not written");
  // Written whole beside the folder's entries and put in their place only once complete, so that a write
  // that fails part-way (a full disk) leaves the earlier case as it was rather than a mesh of one and the
  // dictionaries of another; the top-level entries are replaced whole, in the case's folder itself, which
  // keeps its lock, the solver's results and anything else of the user's, and needs no write permission
  // above it. A new folder swapped for the case's would take those with it.
  CaseReplacement writing(dir, {machine::kProfileFile, "constant", "system", "0", kSettingsFile});
  const auto in = [&](const char* entry) { return writing.staged(entry); };
  try {
    writeProfile(in(machine::kProfileFile), designed);
    // The mesh follows the table as the plug-in will read it from the case.
    const Profile profile = readProfile(in(machine::kProfileFile));
    const FluidMesh written(g, profile, c.resolution);
    const PolyMeshData& m = written.mesh();
    writePolyMesh(m, in("constant") / "polyMesh");
    writePointMotions(written.motions(), in("constant") / "fsiPointMotion");

    // Air needs the finer step and the transonic pressure equation to run stably; the light gas does not.
    const long steps = c.steps > 0 ? c.steps : c.lightGas ? 2880 : 5760;
    const double deltaT = machine::kFullTurn / machine::kRotorSpeed / static_cast<double>(steps);
    write(in("system") / "controlDict", controlDict(deltaT, steps));
    write(in("system") / "fvSchemes", fvSchemes());
    write(in("system") / "fvSolution", fvSolution(!c.lightGas));
    write(in("system") / "decomposeParDict", decomposeParDict());
    write(in("constant") / "dynamicMeshDict", dynamicMeshDict(c.linearField));
    // The adapter reads the machine the mesh moves from the case's settings, as fsi-host does.
    Settings settings;
    settings.timeStep = deltaT;
    settings.steps = steps;
    settings.moving = {"vane*"};
    settings.rotating = {"rotor"};
    settings.machine = g;
    write(in(kSettingsFile), settingsText(settings));
    write(in("constant") / "thermophysicalProperties", thermophysicalProperties(c.lightGas));
    write(in("constant") / "turbulenceProperties",
          header("dictionary", "constant", "turbulenceProperties") + "simulationType  laminar;\n");
    if (c.linearField) {
      write(in("0") / "p", linearPressureField(m, *c.linearField));
      write(in("system") / "wallIntegrals", wallIntegrals(m));
    } else {
      write(in("0") / "p", scalarField("p", "[1 -1 -2 0 0 0 0]", 1e5));
    }
    write(in("0") / "T", scalarField("T", "[0 0 0 1 0 0 0]", 300.0));
    write(in("0") / "U", velocityField(m));
  } catch (const std::exception& e) {
    throw writing.failed(e);
  }
  writing.place();
}

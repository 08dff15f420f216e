#include "host/openfoam/CaseWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "host/design/Analysis.h"
#include "model/Case.h"
#include "model/CaseFolder.h"
#include "model/CompressorFile.h"
#include "model/Settings.h"
#include "openfoam/motion/MeshQuality.h"
#include "openfoam/motion/StepLimit.h"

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

std::string boundaryField(const std::string& walls) {
  return "boundaryField\n{\n" + walls + "    frontAndBack\n    {\n        type            empty;\n    }\n}\n";
}

// The stator's entries of a port condition: its windows, and the values it names.
std::string portCondition(const char* type, const CompressorPorts& ports, const std::string& entries,
                          const std::string& value) {
  const auto arc = [](const char* name, const PortWindowDegrees& w) {
    return std::string("        ") + name + std::string(16 - std::string(name).size(), ' ') + "(" +
           full(w.from) + " " + full(w.to) + ");\n";
  };
  return std::string("    stator\n    {\n        type            ") + type + ";\n" +
         arc("suction", ports.suction) + arc("discharge", ports.discharge) + entries +
         "        value           uniform " + value + ";\n    }\n";
}

std::string scalarField(const std::string& object, const std::string& dimensions, const std::string& internal,
                        const std::string& stator) {
  return header("volScalarField", "0", object) + "dimensions      " + dimensions + ";\n\ninternalField   " +
         internal + ";\n\n" +
         boundaryField("    \"(vane.*|rotor)\"\n    {\n        type            zeroGradient;\n    }\n" +
                       stator);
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

// The gas starts turning with the rotor, as it does once the machine runs.
std::string velocityField(const PolyMeshData& m, double omega, const std::string& stator) {
  std::ostringstream s;
  s << header("volVectorField", "0", "U") << "dimensions      [0 1 -1 0 0 0 0];\n\n";
  const auto& empty = m.patches.back();
  const std::size_t cells = empty.size / 2;
  s << "internalField   nonuniform List<vector>\n" << cells << "\n(\n";
  for (std::size_t f = empty.start; f < empty.start + empty.size; f += 2) {
    glm::dvec3 c{0.0};
    for (std::size_t p : m.faces[f]) c += m.points[p];
    c /= static_cast<double>(m.faces[f].size());
    s << "(" << full(-omega * c.y) << " " << full(omega * c.x) << " 0)\n";
  }
  s << ")\n;\n\n"
    << boundaryField(
           "    \"(vane.*|rotor)\"\n    {\n        type            movingWallVelocity;\n        value        "
           "  "
           " uniform (0 0 0);\n    }\n" +
           stator);
  return s.str();
}

std::string controlDict(double deltaT, long steps, const PolyMeshData& m, const std::string& adapter) {
  std::ostringstream s;
  // The port conditions are the adapter's: the solver loads it before it reads the fields.
  s << header("dictionary", "system", "controlDict") << "application     rhoPimpleFoam;\n\n"
    << "libs            (\"" << adapter << "\");\n\n"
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
  // OpenFOAM's own force on each wall as it moves, and its moment about the axis: the shaft's power.
  for (const PolyMeshData::Patch& p : m.patches) {
    if (p.type == "empty") continue;
    s << "    forces_" << p.name << "\n    {\n        type            forces;\n"
      << "        libs            (\"libforces.so\");\n        patches         (" << p.name << ");\n"
      << "        rho             rho;\n        pRef            0;\n        CofR            (0 0 0);\n"
      << "        writeControl    timeStep;\n        writeInterval   1;\n    }\n";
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

std::string thermophysicalProperties(const Gas& gas) {
  return header("dictionary", "constant", "thermophysicalProperties") +
         "thermoType\n{\n    type            hePsiThermo;\n    mixture         pureMixture;\n"
         "    transport       const;\n    thermo          hConst;\n    equationOfState perfectGas;\n"
         "    specie          specie;\n    energy          sensibleEnthalpy;\n}\n\n"
         "mixture\n{\n    specie\n    {\n        molWeight       " +
         full(gas.molWeight) + ";\n    }\n    thermodynamics\n    {\n        Cp              " +
         full(gas.cp) +
         ";\n        Hf              0;\n    }\n    transport\n    {\n        mu              1.8e-05;\n"
         "        Pr              0.7;\n    }\n}\n";
}

std::string dynamicMeshDict(const std::optional<std::array<double, 4>>& linear, const std::string& adapter) {
  std::string patches;
  for (int k = 0; k < machine::kVaneCount; ++k) patches += "vane" + std::to_string(k) + " ";
  return header("dictionary", "constant", "dynamicMeshDict") +
         "dynamicFvMesh   dynamicMotionSolverFvMesh;\n\nmotionSolverLibs (\"" + adapter +
         "\");\n\n"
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

std::string adapterLibrary() {
#ifdef FSI_FOAM_ADAPTER
  return FSI_FOAM_ADAPTER;
#else
  return "libfsiFoamAdapter.so";
#endif
}

namespace {

// Chamber 0's volume over a turn of the rotor, in the plug-in's frame, sampled finely enough to place a
// port's edge to a tenth of a degree.
struct ChamberCycle {
  static constexpr int kSamples = 3600;
  std::array<double, kSamples> volume{};
  int largest = 0, smallest = 0;

  explicit ChamberCycle(const MachineAnalysis& analysis) {
    for (int i = 0; i < kSamples; ++i) {
      volume[i] = analysis.chamberVolume(0, angle(i));
      if (volume[i] > volume[largest]) largest = i;
      if (volume[i] < volume[smallest]) smallest = i;
    }
  }
  static double angle(int i) { return machine::kFullTurn * i / kSamples; }
  // Samples from a to b going forward, within a turn.
  static int after(int a, int b) { return ((b - a) % kSamples + kSamples) % kSamples; }
  // The sample at which the chamber, closed at its largest and compressed adiabatically, reaches the
  // pressure ratio: where the discharge opens without the delivered gas rushing back into it.
  int opening(double pressureRatio, double gamma) const {
    if (!(pressureRatio > 1.0)) return largest;
    const double target = volume[largest] * std::pow(pressureRatio, -1.0 / gamma);
    const int span = after(largest, smallest);
    for (int d = 0; d <= span; ++d) {
      const int i = (largest + d) % kSamples;
      if (volume[i] <= target) return i;
    }
    return smallest;
  }
};

}  // namespace

CompressorPorts compressorPorts(const MachineGeometry& g, const Profile& pluginProfile, const Similarity& map,
                                double pressureRatio, double gamma) {
  // Chamber 0 lies between vane 0's axis (at the rotor angle) and vane 1's, a pitch ahead. It opens to
  // discharge once its leading vane passes the window's start, and leaves it as its trailing vane passes the
  // end with the chamber at its smallest; it fills from suction from then until its largest. Against a
  // higher pressure the discharge opens only once the closed chamber has compressed its gas to it.
  const ChamberCycle cycle{MachineAnalysis(pluginProfile, g)};
  const double pitch = machine::degrees(machine::kVanePitch);
  const auto at = [](int i) { return machine::degrees(ChamberCycle::angle(i)); };
  const PortWindowDegrees discharge{at(cycle.opening(pressureRatio, gamma)) + pitch, at(cycle.smallest)};
  const PortWindowDegrees suction{at(cycle.smallest) + pitch, at(cycle.largest)};
  // A mirrored machine's window runs counter-clockwise between its edges' mirror images, the other way.
  const auto inCase = [&](const PortWindowDegrees& w) {
    return map.mirrored() ? PortWindowDegrees{-w.to, -w.from} : w;
  };
  return {inCase(suction), inCase(discharge)};
}

long fewestRunnableSteps(const FluidMesh& mesh, const Similarity& map, const OpenFoamCase& c,
                         const Gas& gas) {
  // The mesh as the case has it, in metres, as the adapter will check it.
  const PolyMeshData& m = mesh.mesh();
  std::vector<glm::dvec3> points;
  points.reserve(m.points.size());
  for (const glm::dvec3& q : m.points) points.push_back(map.toUser(q));
  std::vector<std::vector<std::size_t>> stator;
  for (const PolyMeshData::Patch& p : m.patches)
    if (p.name == "stator") stator.assign(m.faces.begin() + p.start, m.faces.begin() + p.start + p.size);
  const double density = c.suctionPressure / (gas.gasConstant() * c.suctionTemperature);
  return fewestStatorSteps(points, stator, machine::kFullTurn / std::abs(map.angularSpeed()),
                           map.angularSpeed(), c.dischargePressure - c.suctionPressure, density,
                           c.resolution.rows);
}

FluidMachine fluidMachineOf(const OpenFoamCase& c) {
  const Profile designed = designProfile(c.design);
  const Similarity map = designSimilarity(c.design, designed);
  FluidMachine m;
  m.profile = profileToPlugin(designed, map);
  MachineDesign fluid = inPluginFrame(c.design, map);
  fluid.fluidMesh = true;
  m.geometry = layOut(fluid, m.profile);
  // The case is in SI: the machine's lengths in metres, its speed and direction its own.
  m.map = map;
  m.map.unit = LengthUnit::Metre;
  m.map.scale = map.lengthScaleMetres();
  m.resolution = c.resolution;
  m.resolution.depth = m.geometry.axialLength;  // the whole machine's length: its flows and forces in full
  return m;
}

void writeOpenFoamCase(const std::filesystem::path& dir, const OpenFoamCase& c) {
  // Everything is laid out and checked before anything is written, so that a refusal leaves no case: in the
  // plug-in's frame, from the design in the user's, as fsi-host's own cases are.
  const FluidMachine fluid = fluidMachineOf(c);
  const Profile& pluginProfile = fluid.profile;
  const MachineGeometry& g = fluid.geometry;
  const Similarity& si = fluid.map;
  const FluidResolution& resolution = fluid.resolution;
  const FluidMesh mesh(g, pluginProfile, resolution);
  refuseInvalidTurn(mesh, pluginProfile, resolution);
  if (!c.overwrite)
    for (const char* name : {machine::kProfileFile, "constant", "system", "0"})
      if (std::filesystem::exists(std::filesystem::symlink_status(dir / name)))
        throw std::runtime_error(dir.string() + ": already holds a case (" + name +
                                 "); not replaced. Give --overwrite to replace it");
  const Gas gas = c.lightGas ? kLightGas : kAir;
  // A machine whose tips near the speed of sound (the plug-in's own at its size and speed) needs the
  // transonic pressure equation, and steps measured for it; one at a real size, the pressure equation of
  // slow flow and the steps its gaps' flow needs.
  const double widest = si.metres(*std::max_element(pluginProfile.r.begin(), pluginProfile.r.end()));
  const bool fast =
      std::abs(si.angularSpeed()) * widest >
      kTransonicMach * std::sqrt(gas.heatCapacityRatio() * gas.gasConstant() * c.suctionTemperature);
  const long fewest = fewestRunnableSteps(mesh, si, c, gas);
  const long steps =
      c.steps > 0
          ? c.steps
          : std::max(
                {fast ? (c.lightGas ? kFastLightGasSteps : kFastAirSteps) : kDefaultCompressorSteps, fewest});
  if (steps < fewest)
    std::cerr << "fsi-host openfoam: warning: " << steps << " steps a revolution are too few for the flow: "
              << "the gas in the gaps along the stator would cross more of its cells in a step than the "
                 "solver follows; give --steps "
              << fewest << " or more (the adapter stops such a run before its first step)\n";
  std::filesystem::create_directories(dir);
  // No case is replaced under a run of it.
  const CaseLock lock(dir, "not written");
  // Written whole beside the folder's entries and put in their place only once complete, so that a write
  // that fails part-way (a full disk) leaves the earlier case as it was rather than a mesh of one and the
  // dictionaries of another; the top-level entries are replaced whole, in the case's folder itself, which
  // keeps its lock, the solver's results and anything else of the user's, and needs no write permission
  // above it. A new folder swapped for the case's would take those with it.
  std::vector<std::string> entries{machine::kProfileFile, "constant", "system", "0", kSettingsFile};
  if (!c.sealed) entries.push_back(kCompressorFile);
  CaseReplacement writing(dir, entries);
  const auto in = [&](const char* entry) { return writing.staged(entry); };
  try {
    writeProfile(in(machine::kProfileFile), profileToUser(pluginProfile, si));
    // The mesh follows the table as the plug-in will read it from the case.
    const Profile profile = profileToPlugin(readProfile(in(machine::kProfileFile)), si);
    const FluidMesh written(g, profile, resolution);
    PolyMeshData m = written.mesh();
    for (glm::dvec3& q : m.points) q = si.toUser(q);
    // Mirrored, every face turns its back: its points in the other order keep it facing as built.
    if (si.mirrored())
      for (auto& f : m.faces) std::reverse(f.begin() + 1, f.end());
    writePolyMesh(m, in("constant") / "polyMesh");
    // The motion table stays in the plug-in's frame, where the adapter moves the points.
    writePointMotions(written.motions(), in("constant") / "fsiPointMotion");

    const double revolution = machine::kFullTurn / machine::kRotorSpeed * si.secondsPerPluginTime();
    const double deltaT = revolution / static_cast<double>(steps);
    const std::string adapter = c.adapterLibrary.empty() ? adapterLibrary() : c.adapterLibrary;
    write(in("system") / "controlDict", controlDict(deltaT, steps, m, adapter));
    write(in("system") / "fvSchemes", fvSchemes());
    write(in("system") / "fvSolution", fvSolution(fast && !c.lightGas));
    write(in("system") / "decomposeParDict", decomposeParDict());
    write(in("constant") / "dynamicMeshDict", dynamicMeshDict(c.linearField, adapter));
    // The adapter reads the machine the mesh moves and its map from the case's settings, as fsi-host does.
    Settings settings;
    settings.timeStep = deltaT;
    settings.steps = steps;
    settings.moving = {"vane*"};
    settings.rotating = {"rotor"};
    settings.machine = g;
    settings.similarity = si;
    write(in(kSettingsFile), settingsText(settings));
    write(in("constant") / "thermophysicalProperties", thermophysicalProperties(gas));
    write(in("constant") / "turbulenceProperties",
          header("dictionary", "constant", "turbulenceProperties") + "simulationType  laminar;\n");

    const double gamma = gas.heatCapacityRatio();
    const CompressorPorts ports =
        compressorPorts(g, profile, si, c.dischargePressure / c.suctionPressure, gamma);
    // Gas that flows back from discharge comes as the discharge holds it: compressed from suction.
    const double backflowT =
        c.suctionTemperature * std::pow(c.dischargePressure / c.suctionPressure, (gamma - 1.0) / gamma);
    // Sealed, the stator is wall all round.
    const auto statorOr = [&](const std::string& wall, const std::string& port) {
      return c.sealed ? "    stator\n    {\n        type            " + wall + ";\n    }\n" : port;
    };
    if (c.linearField) {
      write(in("0") / "p", linearPressureField(m, *c.linearField));
      write(in("system") / "wallIntegrals", wallIntegrals(m));
    } else {
      write(in("0") / "p",
            scalarField("p", "[1 -1 -2 0 0 0 0]", "uniform " + full(c.suctionPressure),
                        statorOr("zeroGradient",
                                 portCondition("fsiPortPressure", ports,
                                               "        suctionPressure " + full(c.suctionPressure) +
                                                   ";\n        dischargePressure " +
                                                   full(c.dischargePressure) + ";\n        rampTime        " +
                                                   full(kDischargeRamp * revolution) + ";\n",
                                               full(c.suctionPressure)))));
    }
    write(in("0") / "T",
          scalarField("T", "[0 0 0 1 0 0 0]", "uniform " + full(c.suctionTemperature),
                      statorOr("zeroGradient",
                               portCondition("fsiPortTemperature", ports,
                                             "        suctionTemperature " + full(c.suctionTemperature) +
                                                 ";\n        dischargeTemperature " + full(backflowT) + ";\n",
                                             full(c.suctionTemperature)))));
    write(in("0") / "U",
          velocityField(m, si.angularSpeed(),
                        statorOr("noSlip", portCondition("fsiPortVelocity", ports, "", "(0 0 0)"))));

    // What the run's summary needs that the solver's results do not say; a sealed machine delivers nothing.
    if (!c.sealed) {
      const Revolution turn = sampleRevolution(MachineAnalysis(profile, g));
      CompressorFile answers;
      answers.rpm = si.rpm;
      answers.omega = si.angularSpeed();
      answers.revolution = revolution;
      answers.steps = steps;
      answers.rows = c.resolution.rows;
      answers.suctionPa = c.suctionPressure;
      answers.suctionK = c.suctionTemperature;
      answers.dischargePa = c.dischargePressure;
      answers.gasConstant = gas.gasConstant();
      answers.gamma = gamma;
      answers.displacement = si.cubicMetres(turn.displacement);
      for (int k = 0; k < machine::kVaneCount; ++k) answers.vanes.push_back("vane" + std::to_string(k));
      answers.rotor = "rotor";
      answers.chambers = machine::kVaneCount;
      answers.suctionWindow = {ports.suction.from, ports.suction.to};
      answers.dischargeWindow = {ports.discharge.from, ports.discharge.to};
      write(in(kCompressorFile), compressorFileText(answers));
    }
  } catch (const std::exception& e) {
    throw writing.failed(e);
  }
  writing.place();
  // An earlier ported case's answers do not belong to a sealed one.
  if (c.sealed) std::filesystem::remove(dir / kCompressorFile);
}

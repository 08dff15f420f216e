// fsi-host: a stand-in for the CFD solver. It loads the plug-in as the solver does and drives it over a
// case folder, so that the plug-in can be seen working and a case checked before an expensive solver run.
//
//   fsi-host demo [DIR]   write the built-in demo case into DIR (default ./demo) and run one revolution;
//                         a DIR that holds a case is left alone unless --overwrite is given
//   fsi-host generate DIR write a machine's case into DIR without running it
//   fsi-host openfoam DIR write an OpenFOAM case of a machine into DIR, its mesh moved by the plug-in
//   fsi-host openfoam-summary DIR  what a compressor run of such a case delivered and took, into
//                         DIR/fsi-summary.json and DIR/fsi-pv.svg
//   fsi-host check CASE   report what in the case would stop the plug-in or move the vanes wrongly
//   fsi-host run CASE     check, then run the case
//   mpirun -np N fsi-host run CASE   the same on N ranks, one plug-in copy each
#include <CLI/CLI.hpp>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <tuple>
#include <utility>

#include "host/CommandLineHints.h"
#include "host/Installation.h"
#include "host/check/Check.h"
#include "host/check/Predict.h"
#include "host/design/Demo.h"
#include "host/design/Design.h"
#include "host/openfoam/CaseWriter.h"
#include "host/openfoam/Summary.h"
#include "host/run/Comm.h"
#include "host/run/Run.h"
#include "model/Case.h"
#include "model/Sectors.h"
#include "model/Settings.h"

namespace {

// A number of steps: 0 to kMostSteps (CLI11's own range check would print the range of a double).
const CLI::Validator kStepCount(
    [](std::string& text) {
      const std::string tooMany = "must be at most " + std::to_string(kMostSteps);
      std::size_t end = 0;
      try {
        const long n = std::stol(text, &end);
        if (n >= 0 && end == text.size()) return n <= kMostSteps ? std::string() : tooMany;
      } catch (const std::out_of_range&) {
        if (text.find('-') == std::string::npos) return tooMany;
      } catch (const std::exception&) {
      }
      return std::string("must be a whole number of at least 0");
    },
    "N in 0.." + std::to_string(kMostSteps));

// A command's machine when its options leave a figure out: generate's and openfoam's the plug-in's own
// machine in metres at 3000 rpm (the sample stator), demo's a pump someone would build, 50 mm across in
// millimetres at 1500 rpm.
struct DesignDefaults {
  LengthUnit unit;
  double rpm;
  std::optional<MachineDesign::Circle> circle;  // none: the sample profile
  double sealGap, thickness, tipRadius, length;
};
const DesignDefaults kGenerateDefaults{LengthUnit::Metre, 3000.0, std::nullopt, 0.01, 0.04, 0.1, 0.5};
// The tip radius 3 keeps the tip's corners out of the rotor at the seal (a 2 mm tip on 2 mm vanes drops
// them 0.27 mm, more than the 0.2 mm seal gap).
const DesignDefaults kDemoDefaults{
    LengthUnit::Millimetre, 1500.0, MachineDesign::Circle{25.0, 2.0, 720}, 0.2, 2.0, 2.0, 30.0};

// What `demo`, `generate` and `openfoam` build: the machine's design and the case around it.
struct MachineOptions {
  MachineDesign design;
  std::optional<double> statorRadius, eccentricity, sealGap, thickness, tipRadius, length, rpm, clearance;
  std::optional<std::string> unit, direction;
  CaseField field;
  std::string fieldKind = "chambers";
  std::string backPressure = "discharge";
  bool overwrite = false;

  void addTo(CLI::App& app) {
    CLI::Option* profile =
        app.add_option("--profile", design.profileFile,
                       "stator profile file (theta [rad], r in the machine's unit), instead of the sample");
    CLI::Option* radius = app.add_option("--stator-radius", statorRadius,
                                         "a stator circle of this radius (default 1.85; demo: 25)");
    CLI::Option* eccentric =
        app.add_option("--eccentricity", eccentricity,
                       "a stator circle whose centre lies this far off the axis (default 0.2; demo: 2)");
    profile->excludes(radius)->excludes(eccentric);
    app.add_option("--seal-gap", sealGap,
                   "rotor radius = the stator's smallest radius less this (default 0.01; demo: 0.2)");
    app.add_option("--thickness", thickness, "vane thickness (default 0.04; demo: 2)");
    app.add_option("--tip-radius", tipRadius, "radius of the vane tip's arc (default 0.1; demo: 2)");
    app.add_option("--length", length, "axial length of the machine (default 0.5; demo: 30)");
    app.add_option("--unit", unit, "the unit of every length given and written (default m; demo: mm)")
        ->check(CLI::IsMember({"m", "cm", "mm", "in"}));
    app.add_option("--rpm", rpm, "the rotor's speed in revolutions per minute (default 3000; demo: 1500)")
        ->check(CLI::PositiveNumber);
    app.add_option("--direction", direction, "the rotor's turn seen from +z (default counter-clockwise)")
        ->check(CLI::IsMember({"counter-clockwise", "clockwise"}));
    app.add_option("--clearance", clearance,
                   "the vane tip's clearance to the stator in the machine's unit, which scales the plug-in's "
                   "machine (0.002) onto it (default: the scale that makes the rotor the plug-in's, 1.64)")
        ->check(CLI::PositiveNumber);
    app.add_option("--vertices", design.vertices, "about this many surface vertices in all")
        ->capture_default_str();
    app.add_option("--field", fieldKind, "the field on the surfaces: chamber pressures or a linear field")
        ->check(CLI::IsMember({"chambers", "linear"}))
        ->capture_default_str();
    app.add_option("--suction", field.suction, "suction pressure of the chamber field (Pa)")
        ->capture_default_str();
    app.add_option("--discharge", field.discharge, "discharge pressure of the chamber field (Pa)")
        ->capture_default_str();
    app.add_option("--vane-density", field.vanes.density, "the vanes' density (kg/m3)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--tip-friction", field.vanes.tipFriction,
                   "friction coefficient of the vane tips on the stator")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--slot-friction", field.vanes.slotFriction,
                   "friction coefficient of the vanes in their slots")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--back-pressure", backPressure,
                   "the pressure under the vanes: discharge, suction, or a pressure in Pa")
        ->check([](const std::string& text) -> std::string {
          return backPressureNamed(text) ? "" : "must be discharge, suction or a pressure in Pa";
        })
        ->capture_default_str();
    app.add_flag("--overwrite", overwrite, "replace a case already in DIR (its mesh, settings and profile)");
  }

  // "discharge", "suction" or a finite number of Pa, as the settings' back_pressure.
  static std::optional<std::pair<VaneSettings::Back, double>> backPressureNamed(const std::string& text) {
    if (text == "discharge") return std::pair{VaneSettings::Back::Discharge, 0.0};
    if (text == "suction") return std::pair{VaneSettings::Back::Suction, 0.0};
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return std::pair{VaneSettings::Back::Value, value};
  }

  MachineDesign chosen(const DesignDefaults& defaults) const {
    MachineDesign d = design;
    d.unit = unit ? *unitNamed(*unit) : defaults.unit;
    d.rpm = rpm.value_or(defaults.rpm);
    d.direction = direction ? *directionNamed(*direction) : Direction::CounterClockwise;
    d.clearance = clearance;
    d.sealGap = sealGap.value_or(defaults.sealGap);
    d.vaneThickness = thickness.value_or(defaults.thickness);
    d.tipRadius = tipRadius.value_or(defaults.tipRadius);
    d.axialLength = length.value_or(defaults.length);
    if (d.profileFile.empty() && (statorRadius || eccentricity || defaults.circle)) {
      MachineDesign::Circle circle = defaults.circle.value_or(MachineDesign::Circle{});
      if (statorRadius) circle.radius = *statorRadius;
      if (eccentricity) circle.eccentricity = *eccentricity;
      d.circle = circle;
    }
    return d;
  }

  // The case's lock, held from before the case is written.
  std::unique_ptr<CaseLock> write(const std::filesystem::path& dir, long steps,
                                  const DesignDefaults& defaults) {
    field.chambers = fieldKind == "chambers";
    std::tie(field.vanes.back, field.vanes.backValue) = *backPressureNamed(backPressure);
    return writeMachineCase(dir, chosen(defaults), steps, overwrite, field);
  }
};

// The machine the plug-in moves, which no case can change: a case must be drawn for it.
std::string machineText() {
  std::ostringstream s;
  s.precision(10);
  s << "The plug-in's machine is fixed: " << machine::kVaneCount << " vanes, vane k on the axis at k*"
    << machine::degrees(machine::kVanePitch) << " degrees at time 0, its unmoved tip at radius "
    << machine::kReferenceRadius << " from the z axis, a clearance of " << machine::kClearance
    << " to the stator (lengths in the mesh's own unit); the rotor turns counter-clockwise about +z at "
    << machine::kRotorSpeed / std::numbers::pi << "*pi rad per time unit (one revolution in "
    << machine::kFullTurn / machine::kRotorSpeed << "). check compares a case with it. A case describes a "
    << "machine of its own through a similarity map, settings \"unit\" (m, cm, mm or in), \"rpm\", "
    << "\"direction\" (counter-clockwise or clockwise seen from +z) and \"scale\" s (the case's length units "
    << "per plug-in length unit): fsi-host maps its mesh and profile onto the plug-in's machine by 1/s, "
    << "mirrored (y to -y) when clockwise, and its seconds by rpm/3000, so that its clearance is "
    << machine::kClearance << "*s in its unit; without them a case is in metres at 3000 rpm, "
    << "counter-clockwise, s = 1. generate, demo and openfoam take --unit, --rpm, --direction and "
       "--clearance "
    << "(s = clearance/" << machine::kClearance << "). Answers are in SI (output/summary.json).";
  return s.str();
}

// The command line: fsi-host's own options, one subcommand per command, and what each option sets. The
// options write into the members, so a command line stays where it was built.
class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // A status to exit with when the command line asks for help or holds a mistake.
  std::optional<int> parse(const Comm& comm, int argc, char** argv);

  CLI::App app{"fsi-host: drives the vane-motion plug-in over a case, as the solver does"};
  RunOptions options;
  std::string plugin = defaultPluginPath().string();
  std::string demoDir = "demo", caseDir;
  long steps = -1;
  MachineOptions machineOptions;
  OpenFoamCase foam;
  std::string gas = "air";
  std::vector<double> linearField;
  CLI::App *demo = nullptr, *generate = nullptr, *openfoam = nullptr, *summary = nullptr, *check = nullptr,
           *run = nullptr;

 private:
  CLI::App* addDemo();
  CLI::App* addGenerate();
  CLI::App* addOpenFoam();
  CLI::App* addSummary();
  CLI::App* addCheck();
  CLI::App* addRun();
};

CommandLine::CommandLine() {
  app.footer(machineText());
  app.require_subcommand(1);
  app.fallthrough();
  app.add_option("--plugin", plugin, "the plug-in library to load")->capture_default_str();
  app.add_flag("--debug", options.pluginDebug,
               "switch on the plug-in's vane diagnostics (printed by rank 0)");
  demo = addDemo();
  generate = addGenerate();
  openfoam = addOpenFoam();
  summary = addSummary();
  check = addCheck();
  run = addRun();
}

CLI::App* CommandLine::addDemo() {
  CLI::App* c = app.add_subcommand(
      "demo", "write a machine's case (a pump 50 mm across at 1500 rpm unless told otherwise) and run it");
  c->add_option("DIR", demoDir, "where to write the case")->capture_default_str();
  c->add_option("--steps", steps, "time steps for the revolution")->check(kStepCount);
  machineOptions.addTo(*c);
  return c;
}

CLI::App* CommandLine::addGenerate() {
  CLI::App* c = app.add_subcommand("generate", "write a machine's case without running it");
  c->add_option("DIR", caseDir, "where to write the case")->required();
  c->add_option("--steps", steps, "time steps for the revolution")->check(kStepCount);
  machineOptions.addTo(*c);
  return c;
}

CLI::App* CommandLine::addOpenFoam() {
  CLI::App* c =
      app.add_subcommand("openfoam",
                         "write an OpenFOAM case of a machine (rhoPimpleFoam, the mesh moved by the "
                         "plug-in through the fsiVaneMotion adapter)");
  c->add_option("DIR", caseDir, "where to write the case")->required();
  c->add_option("--steps", steps, "time steps a revolution (default: 720, or the fewest the mesh runs with)")
      ->check(kStepCount);
  machineOptions.addTo(*c);
  c->add_option("--columns", foam.resolution.chamberColumns, "cell columns across each chamber")
      ->capture_default_str();
  c->add_option("--rows", foam.resolution.rows, "cell rows from the rotor to the vane tips' level")
      ->capture_default_str();
  c->add_option("--gap-rows", foam.resolution.gapRows, "cell rows across the tip gap")->capture_default_str();
  c->add_flag(
      "--sealed", foam.sealed,
      "no ports: the chambers sealed, to study their compression alone (the mesh of the plug-in's own "
      "machine, at 3000 rpm and 4 m across, needs --gas light)");
  c->add_option("--suction-temperature", foam.suctionTemperature, "total temperature at suction (K)")
      ->capture_default_str();
  c->add_option("--gas", gas,
                "air, or a gas 100 times lighter with air's ratio of heats (at a tenth of air's Mach number, "
                "for a machine too fast for air)")
      ->check(CLI::IsMember({"air", "light"}))
      ->capture_default_str();
  c->add_option("--linear-field", linearField,
                "REF GX GY GZ: p = REF + G . x on the walls, handed to the plug-in at the registration "
                "positions, and system/wallIntegrals for OpenFOAM's own sum of p Sf per wall")
      ->expected(4);
  return c;
}

CLI::App* CommandLine::addSummary() {
  CLI::App* c = app.add_subcommand(
      "openfoam-summary",
      "what a compressor run of an OpenFOAM case delivered and took over its last revolution, into "
      "DIR/fsi-summary.json, with chamber 0's p-V loop and the delivered flow in DIR/fsi-pv.svg");
  c->add_option("DIR", caseDir, "the case folder, after its run")->required();
  return c;
}

CLI::App* CommandLine::addCheck() {
  CLI::App* c = app.add_subcommand("check", "check a case without running it");
  c->add_option("CASE", caseDir, "the case folder")->required();
  return c;
}

CLI::App* CommandLine::addRun() {
  CLI::App* c = app.add_subcommand("run", "check a case, then run it");
  c->add_option("CASE", caseDir, "the case folder")->required();
  c->add_option("--steps", steps, "time steps instead of the settings' number")->check(kStepCount);
  return c;
}

std::optional<int> CommandLine::parse(const Comm& comm, int argc, char** argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help is a success; every mistake on the command line is status 2, whatever CLI11's own code.
    const int status = e.get_exit_code() == 0 ? 0 : 2;
    // A misspelt word is named with the one it was most likely meant to be, in place of CLI11's message.
    const std::optional<std::string> meant =
        status == 0 ? std::nullopt : nearMiss(app, std::vector<std::string>(argv + 1, argv + argc));
    if (comm.root() && meant)
      std::cerr << "fsi-host: " << *meant << std::endl;
    else if (comm.root())
      app.exit(e);
    if (comm.size() > 1 && status != 0) comm.abort(status);
    return status;
  }
  // A file of the case where its folder belongs is a slip of the command line, named with the command meant.
  if (*check || *run)
    if (const std::optional<std::string> folder = caseFileGiven(caseDir, *check ? "check" : "run")) {
      if (comm.root()) std::cerr << "fsi-host: " << *folder << std::endl;
      if (comm.size() > 1) comm.abort(2);
      return 2;
    }
  // Each rank works in its own run folder: a relative path must mean the folder fsi-host was started in.
  options.plugin = std::filesystem::absolute(plugin);
  if (steps >= 0) options.steps = steps;
  return std::nullopt;
}

int demoCommand(CommandLine& line, const Comm& comm) {
  // Every rank learns whether rank 0 could write the case, so that none waits for a run that never starts.
  // Rank 0 keeps the case's lock from before the case is written to the end of its run: no other run or
  // generate comes between them.
  std::string refusal;
  std::unique_ptr<CaseLock> lock;
  if (comm.root()) try {
      lock =
          line.machineOptions.write(line.demoDir, line.steps >= 0 ? line.steps : kDemoSteps, kDemoDefaults);
    } catch (const std::exception& e) {
      refusal = e.what();
    }
  if (comm.max(refusal.empty() ? 0.0 : 1.0) != 0.0) {
    if (comm.root()) std::cerr << "fsi-host: " << refusal << std::endl;
    return 1;
  }
  std::optional<Case> c = loadCaseOnRanks(line.demoDir, comm);
  if (!c) return 1;
  return runCase(*c, line.options, comm, std::move(lock));
}

int generateCommand(CommandLine& line, const Comm& comm) {
  if (!comm.root()) return 0;
  const std::string& dir = line.caseDir;
  line.machineOptions.write(dir, line.steps >= 0 ? line.steps : kMachineSteps, kGenerateDefaults);
  std::cout << "Case written to " << dir << "; check it with \"fsi-host check " << dir
            << "\", run it with \"fsi-host run " << dir << "\"" << std::endl;
  return 0;
}

int openfoamCommand(CommandLine& line, const Comm& comm) {
  if (!comm.root()) return 0;
  OpenFoamCase& foam = line.foam;
  foam.design = line.machineOptions.chosen(kGenerateDefaults);
  foam.lightGas = line.gas == "light";
  foam.overwrite = line.machineOptions.overwrite;
  foam.suctionPressure = line.machineOptions.field.suction;
  foam.dischargePressure = line.machineOptions.field.discharge;
  if (line.steps > 0) foam.steps = line.steps;
  if (!line.linearField.empty())
    foam.linearField = {line.linearField[0], line.linearField[1], line.linearField[2], line.linearField[3]};
  writeOpenFoamCase(line.caseDir, foam);
  std::cout << "OpenFOAM case written to " << line.caseDir << "; run it with \"openfoam/run-case "
            << line.caseDir << " --solver rhoPimpleFoam\" (or \"rhoPimpleFoam -case " << line.caseDir
            << "\": it names the adapter " << adapterLibrary() << ")" << std::endl;
  return 0;
}

int summaryCommand(const CommandLine& line, const Comm& comm) {
  if (!comm.root()) return 0;
  const std::filesystem::path dir = line.caseDir;
  const OpenFoamSummary s = summarizeOpenFoamRun(dir);
  writeOpenFoamSummary(dir, s);
  const std::string vanes = balanceOpenFoamVanes(dir);
  std::ostringstream out;
  out.precision(4);
  out << "Compressor run of " << dir.string() << ": " << s.revolutions << " revolution(s) at " << s.rpm
      << " rpm; the last from " << s.firstTime << " s to " << s.lastTime << " s\n"
      << "  delivered " << s.delivered * 1e3 << " g per revolution of an ideal " << s.ideal * 1e3
      << " g (displacement " << s.displacement * 1e6 << " cm3): volumetric efficiency "
      << 100 * s.volumetricEfficiency << " %\n"
      << "  indicated power " << s.indicatedPower << " W (the walls' work on the gas)\n"
      << "  shaft power " << s.shaftPower << " W (turning the rotor and vanes), slide power " << s.slidePower
      << " W (pushing the vanes out)\n"
      << "  " << vanes << "\n"
      << "Written " << (dir / "fsi-summary.json").string() << ", " << (dir / "fsi-pv.svg").string() << ", "
      << (dir / "fsi-vanes.csv").string() << " and " << (dir / "fsi-tips.svg").string() << "\n";
  std::cout << out.str() << std::flush;
  return 0;
}

int checkCommand(const CommandLine& line, const Comm& comm) {
  std::optional<Case> c = loadCaseOnRanks(line.caseDir, comm);
  return c && checkOnRanks(*c, line.options.plugin, comm) ? 0 : 1;
}

int runCommand(const CommandLine& line, const Comm& comm) {
  std::optional<Case> c = loadCaseOnRanks(line.caseDir, comm);
  return c ? runCase(*c, line.options, comm) : 1;
}

int hostMain(const Comm& comm, int argc, char** argv) {
  CommandLine line;
  if (const std::optional<int> status = line.parse(comm, argc, argv)) return *status;
  try {
    if (*line.demo) return demoCommand(line, comm);
    if (*line.generate) return generateCommand(line, comm);
    if (*line.openfoam) return openfoamCommand(line, comm);
    if (*line.summary) return summaryCommand(line, comm);
    if (*line.check) return checkCommand(line, comm);
    return runCommand(line, comm);
  } catch (const std::exception& e) {
    std::cerr << "fsi-host: " << e.what() << std::endl;
    // Under mpirun the other ranks may be waiting for this one.
    if (comm.size() > 1) comm.abort(1);
    return 1;
  }
}

// A report that never reached its reader is a failure, whatever the verdict it carried: a file cut short by
// a full disk would otherwise pass for one with nothing more to say.
int withOutputWritten(int status) {
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout) return status;
  std::cerr << "fsi-host: standard output: write failed" << std::endl;
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file grown past the size limit (ulimit -f) is a write that fails, reported as such with the partial
  // output named, not a process killed without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  Comm comm(argc, argv);
  return withOutputWritten(hostMain(comm, argc, argv));
}

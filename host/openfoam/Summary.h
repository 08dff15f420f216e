// What a compressor run of a case written by writeOpenFoamCase delivered and took, read from the case's
// fsi-compressor.json and the run's postProcessing/ tables (fsi-host openfoam-summary DIR):
//
//   delivered_mass_kg_per_rev  the integral of the discharge port's outflow over the last whole revolution
//   ideal_mass_kg_per_rev      the suction density p_s / (R T_s) times the displacement
//   volumetric_efficiency      delivered / ideal
//   indicated_power_W          the sum over the chambers of -(closed integral of p dV) over the last
//                              revolution, per revolution time: the work the walls do on the gas, positive
//                              for a compressor (V of a chamber as volIntegrate(rho) / volAverage(rho))
//   shaft_power_W              -omega times the sum of M_z over the rotor and vane patches (OpenFOAM's forces
//                              about the origin: what the gas puts on the walls), the mean over the last
//                              revolution: the power the shaft supplies to turn them, positive when it drives
//   slide_power_W              the sum over the vanes of -(F_k . axis_k) times the slide speed, the mean over
//                              the last revolution: the power that pushes the vanes out against the gas
//
// The last revolution is [t_end - T, t_end] with t_end the adapter's last motion row. A quantity's value at
// t_end - T is interpolated between its rows, or, when its rows start after it (a run of exactly one
// revolution), taken as its value at t_end, the machine being periodic.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// One function object's rows over a run, restarts merged: every start-time folder's rows in time order, a
// later folder's rows replacing an earlier one's from its start time on. Within a folder the table a rerun
// from the same start time wrote (NAME_<startTime>.dat, as OpenFOAM names it beside NAME.dat) replaces
// NAME.dat. Vectors written as (x y z) count as three columns.
struct RunTable {
  std::filesystem::path file;             // the last file read, for messages
  double startTime = 0.0;                 // of the earliest folder: where the run began
  std::vector<std::vector<double>> rows;  // time first
};
// folder: postProcessing/<function object>; name: the table's file name (force.dat). Throws
// std::runtime_error naming the file when no start-time folder holds it or a row cannot be read.
RunTable readRunTable(const std::filesystem::path& folder, const std::string& name);

struct OpenFoamSummary {
  double displacement = 0.0;  // m^3 per revolution
  double rpm = 0.0;
  long revolutions = 0;                    // whole revolutions the run covered
  double firstTime = 0.0, lastTime = 0.0;  // the last revolution, s
  double delivered = 0.0, ideal = 0.0;     // kg per revolution
  double volumetricEfficiency = 0.0;
  double indicatedPower = 0.0, shaftPower = 0.0, slidePower = 0.0;  // W
  // For the picture: chamber 0's (V m^3, p Pa) over the last revolution, and the delivered flow (rotor
  // angle in rad, kg/s).
  std::vector<std::pair<double, double>> chamberLoop, delivery;
  double suctionPressure = 0.0, heatCapacityRatio = 0.0;
};

// Throws std::runtime_error naming the file when one is missing or unreadable, and when the run covers less
// than one revolution.
OpenFoamSummary summarizeOpenFoamRun(const std::filesystem::path& dir);

// DIR/fsi-summary.json and DIR/fsi-pv.svg (chamber 0's p-V loop beside the adiabatic line through its
// largest volume; the delivered flow over the rotor angle).
void writeOpenFoamSummary(const std::filesystem::path& dir, const OpenFoamSummary& summary);

// Vertices of the closed vane bodies drawn for the balance (their mass and centroid).
inline constexpr long kBalanceVertices = 20000;

// Each vane's force balance over the last revolution (host/output/VaneDynamics.h), from OpenFOAM's forces
// and moments on its wetted walls (forces_vaneK), the slot's back pressure on its root face, the exact
// kinematics of the case's machine and the case's vane settings: DIR/fsi-vanes.csv (per step the time,
// the rotor angle in degrees and each vane's tip force, slot reactions and friction power), DIR/fsi-tips.svg
// (each vane's tip force, lift-off marked), and the balance's keys as the object "vanes" in
// DIR/fsi-summary.json. Returns the line that says whether and where the tips leave the stator. Throws
// std::runtime_error naming a missing file.
std::string balanceOpenFoamVanes(const std::filesystem::path& dir);

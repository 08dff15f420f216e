// A motion solver that lets the vane plug-in move a vane machine's mesh: the plug-in places the vanes, and
// the rest of the mesh follows the generated machine's per-point motion table (or, for a mesh without one,
// stays where it is).
//
// constant/dynamicMeshDict:
//   dynamicFvMesh      dynamicMotionSolverFvMesh;
//   motionSolverLibs   ("/abs/path/libfsiFoamAdapter.so");
//   motionSolver       fsiVaneMotion;
//   fsiVaneMotionCoeffs
//   {
//       plugin          "/abs/path/libzarno_udf_fsi.so";  // default: the one built with the adapter
//       patches         (vane0 vane1 vane2 vane3 vane4 vane5 rotor stator);  // default: every wall patch
//       movingPatches   ("vane.*");      // moved by the plug-in
//       rotatingPatches (rotor);         // turned with the rotor
//       field           p;               // handed to the plug-in as the load, 0 where there is none
//       linearField     (1e5 0 0 0);     // instead of the solver's field: reference + gradient . x0, at
//                                        // the points' registration positions (no solver field needed)
//       pointMotions    "constant/fsiPointMotion";  // absent file: only the plug-in's points move
//   }
#ifndef fsiVaneMotion_H
#define fsiVaneMotion_H

#include <array>
#include <fstream>
#include <memory>

#include "openfoam/adapter/CaseFrame.h"
#include "openfoam/adapter/VaneDriver.h"
#include "points0MotionSolver.H"

namespace Foam {

// Visible in spite of the library's hidden default so that exports.map can publish its type; inline members
// stay hidden.
class [[gnu::visibility("default")]] fsiVaneMotion : public points0MotionSolver {
 public:
  TypeName("fsiVaneMotion");

  fsiVaneMotion(const polyMesh& mesh, const IOdictionary& dict);
  ~fsiVaneMotion();

  tmp<pointField> curPoints() const override;
  void solve() override;

 private:
  fsiVaneMotion(const fsiVaneMotion&) = delete;
  void operator=(const fsiVaneMotion&) = delete;

  std::vector<double> loads() const;
  std::array<double, fsiFoam::kVanes> gatheredPushes(double pluginTime);
  std::array<double, 2> portFlows() const;
  void refuseLongStepsOfFlow() const;
  void writeRow(double seconds, const std::array<double, fsiFoam::kVanes>& pushes,
                const std::array<double, 2>& flows);

  word field_;
  // reference, gradient x, y, z; empty: the solver's field
  List<scalar> linear_;
  fileName root_;
  std::unique_ptr<fsiFoam::CaseFrame> frame_;
  std::unique_ptr<fsiFoam::VaneDriver> driver_;
  std::unique_ptr<std::ofstream> table_;  // the master's motion.dat
  bool solved_ = false;                   // a step has been taken
  double lastTime_ = 0.0;                 // seconds, of the mesh's current place
  std::array<double, fsiFoam::kVanes> lastPushes_{};
  std::unique_ptr<fsiFoam::MeshMotion> motion_;
  pointField current_;
  double lastSolve_ = -1.0;  // wall clock of the previous step, seconds
};

}  // namespace Foam

#endif

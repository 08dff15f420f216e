// OpenFOAM's own force on the walls the plug-in is given, beside the plug-in's integral of the same field.
// The plug-in integrates over its registration geometry (the time-0 frame), so its vectors do not turn or
// slide with the walls; OpenFOAM's forces function object sums over the mesh as it is now. Both are
// printed, labelled, one line per patch, so that a reader can tell the one from the other.
#ifndef fsiPatchLoads_H
#define fsiPatchLoads_H

#include <functional>
#include <string>
#include <vector>

#include "fvMesh.H"
#include "openfoam/adapter/VaneDriver.h"
#include "vector.H"
#include "wordList.H"

namespace Foam {
namespace fsiLoads {

// Per named patch: the force OpenFOAM's forces function object computes on the mesh as it is now, in
// total and its pressure part (p Sf) apart, the rest being the viscous part; summed over processors (every
// processor gets the sums). found is false when the solver holds no pressure or velocity field (moveMesh):
// there is then no force of OpenFOAM's to give, and the forces are zero.
struct FoamForces {
  bool found = false;
  List<vector> force;
  List<vector> pressure;
};
FoamForces patchForces(const fvMesh& mesh, const wordList& patches, const word& pName = "p",
                       const word& UName = "U");

// Per named patch: the plug-in's integrals of every processor summed (a processor holding none of the
// patch's faces adds nothing) and mapped to newtons by toNewtons; reported is false for a patch no
// processor's plug-in reported. Every processor must call it.
struct PluginForces {
  List<vector> force;
  List<bool> reported;
};
PluginForces pluginForces(const wordList& patches, const std::vector<fsiFoam::PatchIntegral>& integrals,
                          const std::function<vector(const vector&)>& toNewtons);

// Both, one line per patch on the master: OpenFOAM's force on the moved walls and the plug-in's integral on
// its registration geometry. Every processor must call it (the sums are collective).
// A mesh that is no fvMesh has no fields: its lines give the plug-in's integrals alone.
void printLoads(const polyMesh& mesh, const std::vector<std::string>& patches,
                const std::vector<fsiFoam::PatchIntegral>& integrals,
                const std::function<vector(const vector&)>& toNewtons);

}  // namespace fsiLoads
}  // namespace Foam

#endif

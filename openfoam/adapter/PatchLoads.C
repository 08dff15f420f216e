#include <cstdio>
#include <string>

#include "PatchLoads.H"
#include "forces.H"
#include "volFields.H"

namespace Foam {
namespace fsiLoads {

namespace {

// The figures with every digit a double holds: the lines are compared across runs and processor counts.
std::string text(const vector& v) {
  char s[96];
  std::snprintf(s, sizeof s, "(%.17g %.17g %.17g)", v.x(), v.y(), v.z());
  return s;
}

// forces as OpenFOAM computes them, with the pressure part, which 1912 keeps protected, read out too.
class PatchForce : public functionObjects::forces {
 public:
  PatchForce(const word& name, const objectRegistry& obr, const dictionary& dict) : forces(name, obr, dict) {}
  vector pressure() const { return sum(force_[0]); }
};

}  // namespace

FoamForces patchForces(const fvMesh& mesh, const wordList& patches, const word& pName, const word& UName) {
  FoamForces result;
  result.force.setSize(patches.size(), Zero);
  result.pressure.setSize(patches.size(), Zero);
  // forces stops the run when a field is missing; moveMesh, for one, has none.
  if (!mesh.foundObject<volScalarField>(pName) || !mesh.foundObject<volVectorField>(UName)) return result;
  result.found = true;
  // A compressible solver's p is in Pa and its density a field; an incompressible one's p is kinematic, and
  // its force is given per unit density, as forces gives it with rhoInf 1.
  const bool rhoField = mesh.foundObject<volScalarField>("rho");
  forAll(patches, i) {
    // One forces object per patch: it sums over every patch it is given. It is built for the call, on the
    // mesh as it is now, and writes no file.
    dictionary dict;
    dict.add("type", "forces");
    dict.add("log", false);
    dict.add("patches", wordList(1, patches[i]));
    dict.add("p", pName);
    dict.add("U", UName);
    dict.add("rho", rhoField ? word("rho") : word("rhoInf"));
    dict.add("rhoInf", 1.0);
    dict.add("CofR", point::zero);  // the rotor axis: only the moment depends on it
    PatchForce f("fsiVaneMotion." + patches[i], mesh, dict);
    f.calcForcesMoment();  // pressure, viscous and (none here) porous parts, reduced over processors
    result.force[i] = f.forceEff();
    result.pressure[i] = f.pressure();
  }
  return result;
}

PluginForces pluginForces(const wordList& patches, const std::vector<fsiFoam::PatchIntegral>& integrals,
                          const std::function<vector(const vector&)>& toNewtons) {
  PluginForces result;
  result.force.setSize(patches.size(), Zero);
  List<label> reported(patches.size(), 0);
  forAll(patches, i) {
    for (const fsiFoam::PatchIntegral& p : integrals) {
      if (p.name != patches[i] || !p.reported) continue;
      result.force[i] += vector(p.value[0], p.value[1], p.value[2]);
      ++reported[i];
    }
  }
  // Each processor's plug-in reports its share of the patch's faces; the shares add up to the patch.
  Pstream::listCombineGather(result.force, plusEqOp<vector>());
  Pstream::listCombineScatter(result.force);
  Pstream::listCombineGather(reported, plusEqOp<label>());
  Pstream::listCombineScatter(reported);
  result.reported.setSize(patches.size());
  forAll(patches, i) {
    result.force[i] = toNewtons(result.force[i]);
    result.reported[i] = reported[i] > 0;
  }
  return result;
}

void printLoads(const polyMesh& mesh, const std::vector<std::string>& names,
                const std::vector<fsiFoam::PatchIntegral>& integrals,
                const std::function<vector(const vector&)>& toNewtons) {
  wordList patches(static_cast<label>(names.size()));
  forAll(patches, i) patches[i] = names[static_cast<std::size_t>(i)];
  const fvMesh* fv = dynamic_cast<const fvMesh*>(&mesh);
  const FoamForces foam = fv ? patchForces(*fv, patches) : FoamForces{};
  const PluginForces plugin = pluginForces(patches, integrals, toNewtons);
  forAll(patches, i) {
    std::string line = "fsiVaneMotion: " + patches[i] + " force ";
    line += foam.found ? text(foam.force[i]) + " N (pressure part " + text(foam.pressure[i]) +
                             " N) on the moved walls (OpenFOAM)"
                       : std::string("none (no p and U fields in this solver)");
    line += "; plug-in's integral ";
    line += plugin.reported[i] ? text(plugin.force[i]) + " N on its registration geometry, the time-0 frame"
                               : std::string("none (not reported)");
    Info << line.c_str() << nl;
  }
  Info << flush;
}

}  // namespace fsiLoads
}  // namespace Foam

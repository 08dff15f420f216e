/*
 * Keeps the most recently used mesh size ready for both sides of a benchmark. The workload is
 * cached here, and asking for another size replaces it. The plug-in's globals can be changed by
 * other cases, so they are compared with the workload, while the reference State is held here and
 * is checked by its size alone.
 */
#include "LargeMesh.h"

#include <memory>

#include "mesh/mesh.h"
#include "support/ResetGlobals.h"
#include "vanes/vanes.h"

namespace {

const Workload& workloadOf(long n) {
  // Matches no real vertex count, so the first call builds the workload.
  static long cached = -1;
  static Workload w;
  if (cached != n) {
    w = makeWorkload(n, Numbering::sparse);
    cached = n;
  }
  return w;
}

}  // namespace

void registerPluginMesh(const Workload& w) {
  resetGlobals();
  loadStatorProfile();  // as the registration entry does, with the mesh
  registerSurfaceMesh(w.ids.size(), w.ids.data(), w.x.data(), w.y.data(), w.z.data(),
                      w.connectivity.size() / 3, w.connectivity.data());
}

void registerReferenceMesh(reference::State& s, const Workload& w, const std::string& profileFile) {
  reference::registerSurfaceMesh(s, profileFile, w.ids.size(), w.ids.data(), w.x.data(), w.y.data(),
                                 w.z.data(), w.connectivity.size() / 3, w.connectivity.data());
}

const Workload& pluginWithMesh(long n) {
  const Workload& w = workloadOf(n);
  // Another case resets or registers a mesh of its own: the globals then no longer hold this one.
  if (sx.size() != w.x.size() || triangles.size() != w.connectivity.size() / 3 || sx.empty() ||
      sx.front() != w.x.front() || sx.back() != w.x.back())
    registerPluginMesh(w);
  return w;
}

reference::State& referenceWithMesh(long n, const std::string& profileFile) {
  static long registered = -1;
  static std::unique_ptr<reference::State> s;
  if (registered != n) {
    // Frees the old mesh before the new State is filled, so two large meshes are not held at once.
    s.reset();
    s = std::make_unique<reference::State>();
    registerReferenceMesh(*s, workloadOf(n), profileFile);
    registered = n;
  }
  return *s;
}

// The plug-in's entry points and its whole global state. Each entry reads as the steps of its behaviour;
// the work lives in the subsystems (mesh/, loads/, vanes/) and in ProjectData.h.
#include "fsi_user_defined_functions.h"

#include <iostream>

#include "ProjectData.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "vanes/vanes.h"

// The globals, in their order of construction at load; they are destroyed in reverse order at unload.
// Everything here is visible to the host under its name.
std::map<int, BoundaryInfo> boundaryInfo;
std::vector<double> sx, sy, sz, mx, my, mz;
std::map<int, int> idToIndex, indexToID, vaneIndex;
LookupTable offsetTable;
std::vector<std::vector<int>> triangles;
std::map<std::string, std::map<int, double>> boundaryFieldValues;  // C linkage, declared in loads.h
Tree<TreeData> projectNode, fsiNode;

// Zero-initialised before anything runs; they need no construction.
int mpiRank = 0;
bool debug = false;
Func errFunc;

void log(std::string message) {
  if (mpiRank != 0) return;
  std::cout << message << std::endl;
  std::cout.flush();
}

void loadNodeData(char* data, unsigned long size, Tree<TreeData>& tree) {
  // A configuration loaded before is replaced, not merged: the reader appends children and would otherwise
  // read the new records into the old ones.
  tree.data = TreeData();
  tree.children.clear();
  // Parsed from our own copy: nothing refers to the host's bytes after the call.
  std::vector<char> buffer;
  buffer.reserve(size);
  buffer.insert(buffer.end(), data, data + size);
  Serializer serializer(buffer);
  serializer.load(tree);
}

extern "C" {

void zarno_udf_fsi_version(int& value) {
  value = 0;
}

void zarno_udf_fsi_initialize(int rank, char* projectData, unsigned long projectSize, char* fsiData,
                              unsigned long fsiSize, int& status) {
  mpiRank = rank;
  loadNodeData(projectData, projectSize, projectNode);
  loadNodeData(fsiData, fsiSize, fsiNode);
  status = 0;
}

void zarno_udf_fsi_initialize_surface_mesh(unsigned long nVertices, unsigned long* vertexIDs, double* x,
                                           double* y, double* z, unsigned long nTriangles,
                                           int* connectivity) {
  // The profile is loaded before the vanes are assigned; the assignment does not read it.
  loadStatorProfile();
  registerSurfaceMesh(nVertices, vertexIDs, x, y, z, nTriangles, connectivity);
}

void zarno_udf_fsi_initialize_boundary(int boundaryID, char* name, unsigned long firstFacet,
                                       unsigned long facetCount, int& status) {
  registerBoundary(boundaryID, name, firstFacet, facetCount);
  status = 0;
}

void zarno_udf_fsi_set_load(int boundaryID, char* fieldName, unsigned long, unsigned long* vertexIDs,
                            double* values, int& status) {
  const std::string name = fieldName ? fieldName : "";  // a null name is the empty name
  log(loadReport(name, loadIntake(boundaryID, name, vertexIDs, values)));
  status = 0;
}

void zarno_udf_fsi_get_updated_vertices(unsigned long boundaryID, double time, unsigned long* vertexIDs,
                                        double* x, double* y, double* z, double*, double*, double*,
                                        int& status1, int& status2) {
  // The boundary number is a key by its low 32 bits, like every other boundary ID.
  updateVertices(static_cast<int>(boundaryID), time, vertexIDs, x, y, z);
  status1 = 0;
  status2 = 0;
}

// The library keeps no state worth saving: the size is left as the host set it and no buffer is touched.
void zarno_udf_fsi_get_state_size(unsigned long&, int& status) {
  status = 0;
}
void zarno_udf_fsi_save_state(char*, int& status) {
  status = 0;
}
void zarno_udf_fsi_restore_state(char*, unsigned long, int& status) {
  status = 0;
}

// Releases nothing: the mesh, boundaries and fields stay usable until the library is unloaded.
void zarno_udf_fsi_finalize(int& status) {
  status = 0;
}

}  // extern "C"

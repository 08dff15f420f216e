#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "../vanes/vanes.h"
#include "mesh.h"

namespace {

const glm::dmat4 Identity(1.0);
const glm::dvec3 rot_axis(0.0, 0.0, 1.0);

constexpr double kVanePitch = 1.0471975511965976;   // pi/3: six vanes, 60 degrees apart
constexpr double kHalfSector = 0.5235987755982988;  // pi/6
constexpr int kVaneCount = 6;

// Vane t owns the open sector of +-30 degrees about t * 60 degrees. Each pass turns the mesh back by the
// vane's angle and tests the turned angle; the bounds are strict, and a later pass overrides an earlier one.
void assignVanes(unsigned long nVertices, const unsigned long* vertexIDs) {
  for (int t = 0; t < kVaneCount; ++t) {
    const glm::dmat4 R = glm::rotate(Identity, -t * kVanePitch, rot_axis);
    for (unsigned long i = 0; i < nVertices; ++i) {
      const glm::dvec4 q = R * glm::dvec4(sx[i], sy[i], sz[i], 1.0);
      const double a = std::atan2(q.y, q.x);
      if (a < kHalfSector && a > -kHalfSector) vaneIndex[vertexKey(vertexIDs[i])] = t;
    }
  }
}

}  // namespace

void registerSurfaceMesh(unsigned long nVertices, const unsigned long* vertexIDs, const double* x,
                         const double* y, const double* z, unsigned long nTriangles,
                         const int* connectivity) {
  for (auto* coordinates : {&sx, &sy, &sz, &mx, &my, &mz}) coordinates->resize(nVertices);
  triangles.reserve(triangles.size() + nTriangles);

  for (unsigned long i = 0; i < nVertices; ++i) {
    sx[i] = mx[i] = x[i];
    sy[i] = my[i] = y[i];
    sz[i] = mz[i] = z[i];
    const int id = vertexKey(vertexIDs[i]);
    const int index = static_cast<int>(i);
    indexToID[index] = id;
    idToIndex[id] = index;
  }

  // Facets are kept as given; their corners are checked where a boundary uses them.
  for (unsigned long t = 0; t < nTriangles; ++t)
    triangles.push_back({connectivity[3 * t], connectivity[3 * t + 1], connectivity[3 * t + 2]});

  offsetTable = LookupTable(kProfilePath);
  offsetTable.rangeMode = 2;

  assignVanes(nVertices, vertexIDs);
}

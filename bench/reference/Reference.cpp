#include "Reference.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace reference {
namespace {

const glm::dmat4 Identity(1.0);
const glm::dvec3 rot_axis(0.0, 0.0, 1.0);

int key(unsigned long hostID) {
  return static_cast<int>(static_cast<unsigned int>(hostID));
}

}  // namespace

void registerSurfaceMesh(State& s, const LookupTable& profile, unsigned long nVertices,
                         const unsigned long* vertexIDs, const double* x, const double* y, const double* z,
                         unsigned long nTriangles, const int* connectivity) {
  s.sx.resize(nVertices);
  s.sy.resize(nVertices);
  s.sz.resize(nVertices);
  s.mx.resize(nVertices);
  s.my.resize(nVertices);
  s.mz.resize(nVertices);
  s.triangles.reserve(nTriangles);
  for (unsigned long i = 0; i < nVertices; ++i) {
    s.sx[i] = x[i];
    s.mx[i] = x[i];
    s.sy[i] = y[i];
    s.my[i] = y[i];
    s.sz[i] = z[i];
    s.mz[i] = z[i];
    const int id = key(vertexIDs[i]);
    const int index = static_cast<int>(i);
    s.indexToID[index] = id;
    s.idToIndex[id] = index;
  }
  for (unsigned long t = 0; t < nTriangles; ++t) {
    std::vector<int> tri{connectivity[3 * t], connectivity[3 * t + 1], connectivity[3 * t + 2]};
    s.triangles.push_back(tri);
  }
  s.offsetTable = profile;
  s.offsetTable.rangeMode = 2;
  for (int t = 0; t < 6; ++t) {
    const double angle = (-t) * 1.0471975511965976;
    const glm::dmat4 R = glm::rotate(Identity, angle, rot_axis);
    for (unsigned long i = 0; i < nVertices; ++i) {
      const glm::dvec4 q = R * glm::dvec4(s.sx[i], s.sy[i], s.sz[i], 1.0);
      const double a = std::atan2(q.y, q.x);
      if (a < 0.5235987755982988 && a > -0.5235987755982988) s.vaneIndex[key(vertexIDs[i])] = t;
    }
  }
}

void registerBoundary(State& s, int boundaryID, const char* name, unsigned long firstFacet,
                      unsigned long facetCount) {
  BoundaryInfo record;
  record.name = name ? name : "";
  record.firstFacet = static_cast<int>(firstFacet);
  record.facetCount = static_cast<int>(facetCount);
  for (unsigned long f = firstFacet; f < firstFacet + facetCount; ++f) {
    const std::vector<int>& facet = s.triangles[f];
    record.vertexSet.insert(s.indexToID[facet[0]]);
    record.vertexSet.insert(s.indexToID[facet[1]]);
    record.vertexSet.insert(s.indexToID[facet[2]]);
  }
  s.boundaryInfo[boundaryID] = record;
}

}  // namespace reference

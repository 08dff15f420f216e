#include "Reference.h"

#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

#include "loads/loads.h"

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

void updateVertices(State& s, int boundaryID, double time, const unsigned long* vertexIDs, double* x,
                    double* y, double* z) {
  const BoundaryInfo& record = s.boundaryInfo[boundaryID];
  const std::size_t n = record.vertexSet.size();
  const double alpha = 314.1592653589793 * time;
  s.errFunc.table = &s.offsetTable;
  s.errFunc.radius = 1.60258433;
  s.errFunc.tilt = 0;
  double offset[6];
  for (int k = 0; k < 6; ++k) {
    const double thetaVane = 1.0471975511965976 * k + alpha;
    const glm::dvec4 Po(1.60258433 * std::cos(thetaVane), 1.60258433 * std::sin(thetaVane), 0, 1);
    s.errFunc.thetaVane = thetaVane;
    double thetaContact = thetaVane;
    solve(s.errFunc, thetaContact, 1e-8);
    const double r = s.offsetTable.interpolate(thetaContact);
    const glm::dvec4 Pc(r * std::cos(thetaContact), r * std::sin(thetaContact), 0, 1);
    offset[k] = glm::length(Pc - Po) - 0.002;
  }
  const glm::dvec4 radial_dir(1, 0, 0, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int id = key(vertexIDs[i]);
    const int j = s.idToIndex[id];
    const int k = s.vaneIndex[id];
    const double beta = 1.0471975511965976 * k;
    const glm::dmat4 M1 = glm::rotate(Identity, -beta, rot_axis);
    const glm::dvec4 P(s.sx[j], s.sy[j], s.sz[j], 1);
    glm::dvec4 Q = M1 * P;
    Q = Q + radial_dir * offset[k];
    const glm::dmat4 M2 = glm::rotate(Identity, beta + alpha, rot_axis);
    Q = M2 * Q;
    x[i] = Q.x;
    y[i] = Q.y;
    z[i] = Q.z;
  }
}

glm::dvec3 areaIntegral(State& s, int boundaryID, std::string fieldName) {
  glm::dvec3 a(0.0, 0.0, 0.0);
  const BoundaryInfo record = s.boundaryInfo[boundaryID];
  for (long long f = record.firstFacet; f < static_cast<long long>(record.firstFacet) + record.facetCount;
       ++f) {
    const std::vector<int>& tri = s.triangles[f];
    int id[3];
    glm::dvec3 p[3];
    for (int k = 0; k < 3; ++k) {
      id[k] = s.indexToID[tri[k]];
      p[k] = glm::dvec3(s.mx[tri[k]], s.my[tri[k]], s.mz[tri[k]]);
    }
    const glm::dvec3 n = getNormal(p[0], p[1], p[2]);
    const double A = getArea(p[0], p[1], p[2]);
    double value[3];
    for (int k = 0; k < 3; ++k) value[k] = s.boundaryFieldValues[fieldName][id[k]];
    // A facet without area adds nothing (its normal would be NaN).
    const glm::dvec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
    if (e1.y * e2.z - e2.y * e1.z == 0 && e1.z * e2.x - e2.z * e1.x == 0 && e1.x * e2.y - e1.y * e2.x == 0)
      continue;
    const double mean = (value[0] + value[1] + value[2]) / 3.0;
    const double sum = A * mean;
    a.x += n.x * sum;
    a.y += n.y * sum;
    a.z += n.z * sum;
  }
  return a;
}

std::string setLoad(State& s, int boundaryID, const char* fieldName, const unsigned long* vertexIDs,
                    const double* values) {
  const BoundaryInfo record = s.boundaryInfo[boundaryID];
  const std::string name = fieldName ? fieldName : "";
  for (std::size_t i = 0; i < record.vertexSet.size(); ++i)
    s.boundaryFieldValues[name][key(vertexIDs[i])] = values[i];
  const glm::dvec3 r = areaIntegral(s, boundaryID, name);
  char x[512], y[512], z[512];
  std::snprintf(x, sizeof x, "%f", r.x);
  std::snprintf(y, sizeof y, "%f", r.y);
  std::snprintf(z, sizeof z, "%f", r.z);
  return "Area integral of " + name + " = " + x + ", " + y + ", " + z;
}

}  // namespace reference

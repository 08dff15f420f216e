// Meshes and boundaries for the load tests, registered through the entry points as a host would.
#pragma once

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "fsi_user_defined_functions.h"

struct Vertex {
  unsigned long id;
  glm::dvec3 p;
};

inline void registerMesh(const std::vector<Vertex>& vertices, std::vector<int> connectivity) {
  std::vector<unsigned long> ids;
  std::vector<double> x, y, z;
  for (const Vertex& v : vertices) {
    ids.push_back(v.id);
    x.push_back(v.p.x);
    y.push_back(v.p.y);
    z.push_back(v.p.z);
  }
  zarno_udf_fsi_initialize_surface_mesh(vertices.size(), ids.data(), x.data(), y.data(), z.data(),
                                        connectivity.size() / 3, connectivity.data());
}

inline void registerRange(int boundaryID, unsigned long firstFacet, unsigned long facetCount) {
  int status = -1;
  char name[] = "wall";
  zarno_udf_fsi_initialize_boundary(boundaryID, name, firstFacet, facetCount, status);
  ASSERT_EQ(status, 0);
}

// One load intake; returns what it printed. Empty arrays are passed as null pointers.
inline std::string setLoad(int boundaryID, const char* fieldName, std::vector<unsigned long> ids,
                           std::vector<double> values, unsigned long count = 0) {
  int status = -1;
  testing::internal::CaptureStdout();
  zarno_udf_fsi_set_load(boundaryID, const_cast<char*>(fieldName), count, ids.empty() ? nullptr : ids.data(),
                         values.empty() ? nullptr : values.data(), status);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  return printed;
}

// The unit triangle in z = 0 under the vertex IDs 101, 102, 103: area 0.5, normal +z as listed.
inline const std::vector<Vertex> kUnitTriangle = {{101, {0, 0, 0}}, {102, {1, 0, 0}}, {103, {0, 1, 0}}};

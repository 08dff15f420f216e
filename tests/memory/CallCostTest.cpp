// What a call costs is bounded by its own boundary, whatever the size of the mesh: the heap that a boundary
// registration or a load intake allocates, and holds at its peak, for a boundary of ten facets on a mesh of
// 300 000 vertices. A side table built or rebuilt per call over the whole mesh shows here as its bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fsi_user_defined_functions.h"
#include "memory/HeapPeak.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "support/Globals.h"

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 300;
// Ample for ten facets' tables, values and report line; a mesh-sized array of the smallest kind (a bit
// per vertex) is more than twice this.
constexpr std::size_t kBoundaryBytes = 16 * 1024;
// Where the meter stops a call outright, far above the bound, so that a failure still shows its figure.
constexpr std::size_t kMeterLimit = 256ul << 20;

// A grid of kRows x kColumns vertices, IDs spread and in reverse order, two facets per grid cell.
class CallCost : public GlobalsTest {
 protected:
  void SetUp() override {
    GlobalsTest::SetUp();
    std::vector<unsigned long> ids;
    std::vector<double> x, y, z;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) {
        ids.push_back(7ul * static_cast<unsigned long>(kRows * kColumns - r * kColumns - c) + 3);
        x.push_back(1.2 + 0.001 * c);
        y.push_back(0.001 * r);
        z.push_back(0.0);
      }
    std::vector<int> facets;
    for (int r = 0; r + 1 < kRows; ++r)
      for (int c = 0; c + 1 < kColumns; ++c) {
        const int a = r * kColumns + c, b = a + 1, d = a + kColumns, e = d + 1;
        facets.insert(facets.end(), {a, b, e, a, e, d});
      }
    zarno_udf_fsi_initialize_surface_mesh(ids.size(), ids.data(), x.data(), y.data(), z.data(),
                                          facets.size() / 3, facets.data());
  }

  void registerBoundary(int boundaryID, unsigned long firstFacet, unsigned long facetCount) {
    int status = 1;
    char name[] = "vane";
    zarno_udf_fsi_initialize_boundary(boundaryID, name, firstFacet, facetCount, status);
    ASSERT_EQ(status, 0);
  }

  void setLoad(int boundaryID, const std::string& field) {
    std::vector<unsigned long> ids;
    for (int id : boundaryInfo[boundaryID].vertexSet) ids.push_back(static_cast<unsigned long>(id));
    std::vector<double> values(ids.size(), 1e5);
    int status = 1;
    mpiRank = 1;  // the report line is built, not printed
    zarno_udf_fsi_set_load(boundaryID, const_cast<char*>(field.c_str()), ids.size(), ids.data(),
                           values.data(), status);
    mpiRank = 0;
    ASSERT_EQ(status, 0);
  }
};

// Each of a hundred boundaries, wherever it lies in the mesh.
TEST_F(CallCost, BoundaryRegistrationHoldsNoMoreThanItsBoundary) {
  for (int b = 0; b < 100; ++b) {
    heap_peak::start(kMeterLimit);
    registerBoundary(b, 5987u * static_cast<unsigned>(b), 10);
    EXPECT_LE(heap_peak::allocated(), kBoundaryBytes) << "boundary " << b;
    EXPECT_LE(heap_peak::stop(), kBoundaryBytes) << "boundary " << b;
  }
}

// Solvers hand many fields per boundary: with 32 names in turn, every call still costs its boundary only.
TEST_F(CallCost, LoadIntakeHoldsNoMoreThanItsBoundaryWithAnyNumberOfFields) {
  registerBoundary(1, 123456, 10);
  std::vector<std::string> fields;
  for (int f = 0; f < 32; ++f) fields.push_back("field" + std::to_string(f));
  for (const std::string& field : fields) setLoad(1, field);  // each field's store entries made once
  for (int round = 0; round < 2; ++round)
    for (const std::string& field : fields) {
      heap_peak::start(kMeterLimit);
      setLoad(1, field);
      EXPECT_LE(heap_peak::allocated(), kBoundaryBytes) << field;
      EXPECT_LE(heap_peak::stop(), kBoundaryBytes) << field;
    }
}

}  // namespace

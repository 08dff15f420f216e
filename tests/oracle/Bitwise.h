// Equality to the bit, so that NaNs and signed zeros count too.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "mesh/mesh.h"
#include "reference/Reference.h"

inline std::vector<std::uint64_t> bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

// The plug-in's coordinate arrays and facets are the reference's, to the bit.
inline void expectSameMeshArrays(const reference::State& ref) {
  EXPECT_EQ(bits(sx), bits(ref.sx));
  EXPECT_EQ(bits(sy), bits(ref.sy));
  EXPECT_EQ(bits(sz), bits(ref.sz));
  EXPECT_EQ(bits(mx), bits(ref.mx));
  EXPECT_EQ(bits(my), bits(ref.my));
  EXPECT_EQ(bits(mz), bits(ref.mz));
  EXPECT_EQ(triangles, ref.triangles);
}

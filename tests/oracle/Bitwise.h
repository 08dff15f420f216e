// Equality to the bit, so that NaNs and signed zeros count too.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

inline std::vector<std::uint64_t> bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(std::bit_cast<std::uint64_t>(v));
  return out;
}

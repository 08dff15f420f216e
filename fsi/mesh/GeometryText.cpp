#include <cassert>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <limits>
#include <locale>

#include "mesh.h"

namespace {

bool isIndexOf(int index, const std::vector<double>& values) {
  return index >= 0 && static_cast<std::size_t>(index) < values.size();
}

// The facet's first three corners, when it has them and each of them names a point of x, y and z.
bool isWritable(const std::vector<int>& facet, const std::vector<double>& x, const std::vector<double>& y,
                const std::vector<double>& z) {
  if (facet.size() < 3) return false;
  for (std::size_t k = 0; k < 3; ++k)
    if (!isIndexOf(facet[k], x) || !isIndexOf(facet[k], y) || !isIndexOf(facet[k], z)) return false;
  return true;
}

}  // namespace

// snprintf's "%f" takes its decimal point from the C locale, which the host may have set to anything;
// to_chars writes the same digits (correctly rounded, ties to even, "nan", "-nan", "inf") with a ".".
std::string fixedText(double value) {
  // A sign, every integer digit of the largest double, the point and six decimals.
  constexpr std::size_t kLongest = 1 + std::numeric_limits<double>::max_exponent10 + 1 + 1 + 6;
  char text[kLongest];
  const std::to_chars_result end = std::to_chars(text, text + kLongest, value, std::chars_format::fixed, 6);
  assert(end.ec == std::errc());
  return std::string(text, end.ptr);
}

void writeSTL(std::string fileName, std::string solidName, const std::vector<double>& x,
              const std::vector<double>& y, const std::vector<double>& z,
              const std::vector<std::vector<int>>& triangleList, const std::vector<int>& facetList) {
  std::ofstream out(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) return;
  out.imbue(std::locale::classic());

  out << "solid"
      << " " << solidName << std::endl;
  for (const int f : facetList) {
    // The facet numbers and corners come from wherever the caller found them; a bad one is left out
    // rather than read past an array.
    if (f < 0 || static_cast<std::size_t>(f) >= triangleList.size()) continue;
    const std::vector<int>& facet = triangleList[f];
    if (!isWritable(facet, x, y, z)) continue;
    out << "facet"
        << " "
        << "normal"
        << " " << 0 << " " << 0 << " " << 0 << std::endl;
    out << "  "
        << "outer"
        << " "
        << "loop" << std::endl;
    for (std::size_t k = 0; k < 3; ++k) {
      const int c = facet[k];
      out << "    "
          << "vertex"
          << " " << x[c] << " " << y[c] << " " << z[c] << std::endl;
    }
    out << "  "
        << "end"
        << "loop" << std::endl;
    out << "end"
        << "facet" << std::endl;
  }
  out << "end"
      << "solid"
      << " " << solidName << std::endl;
  out.flush();
  out.close();
}

std::string toString(const glm::dvec3& v) {
  std::string text = "(";
  text += fixedText(v.x);
  text += ", ";
  text += fixedText(v.y);
  text += ", ";
  text += fixedText(v.z);
  text += ")";
  return text;
}

std::string dvec4Text(const glm::dvec4& v) {
  return "dvec4(" + fixedText(v.x) + ", " + fixedText(v.y) + ", " + fixedText(v.z) + ", " + fixedText(v.w) +
         ")";
}

#include <cstdio>

#include "../mesh/mesh.h"
#include "loads.h"

namespace {

// One number as "%f" prints it, however many digits that takes.
std::string fixed(double v) {
  const int length = std::snprintf(nullptr, 0, "%f", v);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, "%f", v);
  return text;
}

}  // namespace

void storeFieldValues(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                      const double* values) {
  // The host's arrays have one entry per boundary vertex; their length is not taken from the call.
  const std::size_t n = boundaryInfo[boundaryID].vertexSet.size();
  if (n == 0) return;
  std::map<int, double>& field = boundaryFieldValues[fieldName];
  for (std::size_t i = 0; i < n; ++i) field[vertexKey(vertexIDs[i])] = values[i];
}

std::string loadReport(const std::string& fieldName, glm::dvec3 integral) {
  return "Area integral of " + fieldName + " = " + fixed(integral.x) + ", " + fixed(integral.y) + ", " +
         fixed(integral.z);
}

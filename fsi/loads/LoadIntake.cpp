#include "../mesh/mesh.h"
#include "loads.h"

void storeFieldValues(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                      const double* values) {
  // The host's arrays have one entry per boundary vertex; their length is not taken from the call.
  const std::size_t n = boundaryInfo[boundaryID].vertexSet.size();
  if (n == 0) return;
  std::map<int, double>& field = boundaryFieldValues[fieldName];
  for (std::size_t i = 0; i < n; ++i) field[vertexKey(vertexIDs[i])] = values[i];
}

std::string loadReport(const std::string& fieldName, glm::dvec3 integral) {
  return "Area integral of " + fieldName + " = " + fixedText(integral.x) + ", " + fixedText(integral.y) +
         ", " + fixedText(integral.z);
}

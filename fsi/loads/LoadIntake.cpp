#include "../mesh/mesh.h"
#include "loads.h"

void storeFieldValues(int boundaryID, const std::string& fieldName, const unsigned long* vertexIDs,
                      const double* values) {
  // The host's arrays have one entry per boundary vertex; their length is not taken from the call.
  const std::size_t n = boundaryInfo[boundaryID].vertexSet.size();
  if (n == 0) return;
  std::map<int, double>& field = boundaryFieldValues[fieldName];
  const std::vector<int>* flat = flatIndexToID();
  const HostOrder& order = hostOrder(boundaryID, vertexIDs, n);
  if (!flat || !order.usable) {
    for (std::size_t i = 0; i < n; ++i) field[vertexKey(vertexIDs[i])] = values[i];
    return;
  }
  // A registered ID's entry is found through its vertex index, where that index still carries the ID.
  FieldSlots& slots = fieldSlots(fieldName, field, *flat);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t slot = order.slots[i];
    const int id = vertexKey(vertexIDs[i]);
    const std::uint32_t index = HostOrder::index(slot);
    if (HostOrder::vane(slot) != HostOrder::kUnregistered && index < flat->size() && (*flat)[index] == id)
      slots.value(static_cast<int>(index)) = values[i];
    else
      field[id] = values[i];
  }
}

std::string loadReport(const std::string& fieldName, glm::dvec3 integral) {
  return "Area integral of " + fieldName + " = " + fixedText(integral.x) + ", " + fixedText(integral.y) +
         ", " + fixedText(integral.z);
}

#include "vanes.h"

void loadStatorProfile() {
  offsetTable = LookupTable(kProfilePath);
  // Periodic: the vane angles grow with the simulation time without bound.
  offsetTable.rangeMode = 2;
}

/*
 * Clears the containers in place and assigns default-constructed values to the tables, trees and
 * solver; forgetResolutions comes last, once the old contents are gone.
 */
#include "ResetGlobals.h"

#include "ProjectData.h"
#include "loads/loads.h"
#include "mesh/mesh.h"
#include "plugin.h"
#include "vanes/vanes.h"

void resetGlobals() {
  boundaryInfo.clear();
  for (auto* coordinates : {&sx, &sy, &sz, &mx, &my, &mz}) coordinates->clear();
  idToIndex.clear();
  indexToID.clear();
  vaneIndex.clear();
  offsetTable = LookupTable();
  triangles.clear();
  boundaryFieldValues.clear();
  projectNode = Tree<TreeData>();
  fsiNode = Tree<TreeData>();
  mpiRank = 0;
  debug = false;
  errFunc = Func{};
  forgetResolutions();
}

/*
 * Writes a case from an all-default design.
 */
#include "host/design/Demo.h"

void writeDemoCase(const std::filesystem::path& dir, long steps, bool overwrite) {
  // The returned lock is destroyed as this statement ends.
  writeMachineCase(dir, MachineDesign{}, steps, overwrite);
}

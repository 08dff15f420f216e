// The entry layer's own state for the subsystems: the configuration trees, and with log.h the rank, the
// debug switch and the console logger.
#pragma once

#include "ProjectData.h"
#include "log.h"

// The host's configuration, kept as it was passed; nothing computes with it.
extern Tree<TreeData> projectNode;
extern Tree<TreeData> fsiNode;

// Replaces tree's variables and children with the tree serialized in the size bytes at data; the root
// keeps its name. The bytes are copied first and not referred to afterwards. A malformed buffer stops the
// process with a diagnostic.
void loadNodeData(char* data, unsigned long size, Tree<TreeData>& tree);

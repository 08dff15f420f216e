// The two configuration buffers that zarno_udf_fsi_initialize takes, serialized with the plug-in's own tree
// classes: the project tree carries the case's settings, the FSI tree its boundaries and their motion.
#pragma once

#include <vector>

#include "Case.h"

std::vector<char> projectConfiguration(const Case& c, long steps);
std::vector<char> fsiConfiguration(const Case& c);

// The two configuration buffers that zarno_udf_fsi_initialize takes, serialized with the plug-in's own tree
// classes: the project tree carries the case's settings, the FSI tree its boundaries and their motion.
#pragma once

#include <filesystem>
#include <vector>

#include "model/Case.h"

std::vector<char> projectConfiguration(const Case& c, long steps);
std::vector<char> fsiConfiguration(const Case& c);

// The same trees from their parts, for a host that keeps its case in a form of its own: the case's root
// (absolute) and settings, and the boundaries as they are registered.
std::vector<char> projectConfiguration(const std::filesystem::path& root, const Settings& settings,
                                       long steps);
std::vector<char> fsiConfiguration(const std::vector<Boundary>& boundaries);

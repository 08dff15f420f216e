// Where fsi-host finds what it ships with: beside an installed fsi-host, else in the build and source
// trees it was built from.
#pragma once

#include <filesystem>

// The plug-in to load when none is named: the one installed beside an installed fsi-host
// (BINDIR/../LIBDIR), else the one built with this fsi-host.
std::filesystem::path defaultPluginPath();

// The sample stator profile that the demo case uses, found the same way (installed data, else the source
// tree this fsi-host was built from).
std::filesystem::path sampleProfilePath();

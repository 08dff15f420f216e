// The default design's case: six vanes in a rotor inside the sample stator, in the plug-in's own units (the
// demo command's pump in millimetres is main.cpp's kDemoDefaults).
#pragma once

#include <filesystem>

#include "host/design/Design.h"

// Writes the default machine's case into dir (see writeMachineCase): one revolution in `steps` steps.
void writeDemoCase(const std::filesystem::path& dir, long steps, bool overwrite = false);

inline constexpr long kDemoSteps = kMachineSteps;

// The built-in demo case: the machine of the default design, six vanes in a rotor inside the sample stator.
#pragma once

#include <filesystem>

#include "host/design/Design.h"

// Writes the default machine's case into dir (see writeMachineCase): one revolution in `steps` steps.
void writeDemoCase(const std::filesystem::path& dir, long steps, bool overwrite = false);

inline constexpr long kDemoSteps = kMachineSteps;

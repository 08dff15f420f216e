// The run as one picture (plain SVG): on the left the stator contour seen along the axis with the six vane
// tip tracks and the vanes where the run left them, on the right each vane's offset over the rotor angle.
#pragma once

#include <array>
#include <filesystem>
#include <vector>

#include "Outputs.h"
#include "Profile.h"

void writePicture(const std::filesystem::path& path, const Profile& profile,
                  const std::array<VaneTip, machine::kVaneCount>& tips,
                  const std::vector<double>& rotorAngles,
                  const std::vector<std::array<VaneSample, machine::kVaneCount>>& samples);

// The built-in demo case: a six-vane rotor between a static hub and the stator of the sample profile.
#pragma once

#include <filesystem>

// Writes case_profile.csv (a copy of the sample profile), mesh.stl and settings.json into dir, creating it.
// Boundaries, in file order: vane0 .. vane5 (thin plates on the vane axes at k * 60 degrees, from inside
// the hub out to the tip at exactly the reference radius), hub, stator. The vanes move; steps is the
// number of time steps, one revolution's worth of time in all. A folder that already holds any of the three
// files is refused (std::runtime_error) unless overwrite is set: it is someone's case.
void writeDemoCase(const std::filesystem::path& dir, long steps, bool overwrite = false);

inline constexpr long kDemoSteps = 360;

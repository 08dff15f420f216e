// The run as pictures (plain SVG). vanes.svg: on the left the stator contour seen along the axis with the
// rotor, the six vane tip tracks, the vanes where the run left them and a scale bar, on the right each vane's
// offset over the rotor angle. chambers.svg: the chamber volumes and the delivery flow over one revolution,
// the rotor torque over the run. Every axis has round ticks and says what it shows in which unit.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/design/Analysis.h"
#include "host/output/Samples.h"
#include "model/Profile.h"

// Each drawn line has at most this many points; the picture's size is bounded whatever the run's length.
inline constexpr std::size_t kPictureLinePoints = 2000;
// Ticks on the rotor angle axis, however long or short the run.
inline constexpr std::size_t kMostAngleTicks = 32;

// The units the pictures give their quantities in: each drawn value is the run's value times its factor,
// and each axis names its unit. The defaults are what a run knows by itself: lengths in the mesh's own
// unit, time in the run's time unit, the field in a unit of its own. A caller that knows the user's units
// sets every pair, the derived ones (volume, flow, torque) included: none is derived from another here.
struct PictureUnits {
  std::string length = "mesh unit";  // vane offsets, the contour's scale bar, the radii named
  double lengthFactor = 1.0;
  std::string volume = "mesh unit\u00b3";  // chamber volumes, the displacement
  double volumeFactor = 1.0;
  std::string flow = "mesh unit\u00b3 per time unit";  // the delivery flow
  double flowFactor = 1.0;
  std::string torque = "field unit \u00d7 mesh unit\u00b3";  // the rotor torque
  double torqueFactor = 1.0;
};

// Vane k's colour in every picture.
const char* vaneColour(int vane);

// samples: in step order, possibly a share of the steps; ranges: over every step; rotorRadius: the rotor's,
// in the mesh's unit, drawn when known.
void writePicture(const std::filesystem::path& path, const Profile& profile,
                  const std::array<VaneTip, machine::kVaneCount>& tips, const std::vector<RunSample>& samples,
                  const RunRanges& ranges, std::optional<double> rotorRadius = std::nullopt,
                  const PictureUnits& units = {});

// revolution: as sampleRevolution gives it; torque: in step order, possibly a share of the steps, or none.
void writeChamberPicture(const std::filesystem::path& path, const Revolution& revolution,
                         const std::vector<TorqueSample>& torque, const PictureUnits& units = {});

// A picture of plot panels side by side, each with round ticks on its x axis under the frame (a rotor
// angle's ticks when angleAxis is set) and its y axis on the left, its lines in the order given, a legend
// and a note under it.
struct PlotLine {
  std::string name;
  std::string colour;                             // an SVG colour
  std::vector<std::pair<double, double>> points;  // (x, y) in the axes' units; non-finite points skipped
  bool dashed = false;
};
struct PlotPanel {
  std::string title;
  std::string xQuantity, xUnit, yQuantity, yUnit;
  bool angleAxis = false;  // x is a rotor angle in degrees: its ticks as angleTicks gives them
  std::vector<PlotLine> lines;
  std::string note;  // under the panel, or nothing
};
void writePanelPicture(const std::filesystem::path& path, const std::vector<PlotPanel>& panels);

// The rotor angle axis's ticks in degrees, from first to last: every 60 degrees, whole turns for a long
// run, finer for a short one; ascending, at most kMostAngleTicks, none when the range is empty or not
// finite.
std::vector<double> angleTicks(double first, double last);

// A value axis with round ticks: the step is 1, 2 or 5 times a power of ten, chosen from the range so that
// there are about `target` steps, and the limits are the whole steps just outside the range (so a range of
// values that are all at least 0 starts at 0 or above).
struct TickAxis {
  double lo = 0.0, hi = 0.0;  // the axis's limits: the range itself when it cannot be ticked
  double step = 0.0;          // 0 when it cannot be ticked
  std::vector<double> ticks;  // lo to hi in steps, ascending; empty when the range is not finite
  // The labels count in units of 10^exponent (a multiple of 3) when the values are too large or too small
  // to read as plain numbers; 0 otherwise.
  int exponent = 0;
};
TickAxis roundTicks(double least, double most, int target = 5);

// A tick's label: as many decimals as the axis's step needs, in units of 10^exponent, a minus sign, and the
// thousands set apart by a thin space on an axis whose labels reach five digits.
std::string tickLabel(double value, const TickAxis& axis);

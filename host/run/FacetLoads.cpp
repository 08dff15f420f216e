/*
 * Sums facet loads into a surface's force and torque, and streams each step's loads into two CSV
 * tables while keeping the rotor torque's mean. The constructor opens the tables and writes their
 * headers, record appends one row per boundary and one total per step, and close ends both files.
 * With writing off no file is opened, yet record still feeds the mean.
 */
#include "host/run/FacetLoads.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// Returns the caller's own buffer, so a result lasts only until the next call with that buffer;
// stream each one before formatting another.
char* formatted(char (&text)[64], const char* format, double v) {
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

SurfaceLoad surfaceLoad(const std::vector<glm::dvec3>& points,
                        const std::vector<std::array<std::size_t, 3>>& facets,
                        const std::vector<double>& values) {
  SurfaceLoad load;
  for (const auto& t : facets)
    addFacetLoad(load, points[t[0]], points[t[1]], points[t[2]], values[t[0]], values[t[1]], values[t[2]]);
  return load;
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char ch : text) {
    // The extra quote goes in ahead of the character itself: a"b becomes "a""b".
    if (ch == '"') quoted += '"';
    quoted += ch;
  }
  return quoted + "\"";
}

LoadTables::LoadTables(const std::filesystem::path& dir, const SurfaceMesh& mesh, bool write)
    : dir_(dir), mesh_(mesh), write_(write) {
  if (!write_) return;
  loads_.open(loadsPath());
  if (!loads_) throw std::runtime_error(loadsPath().string() + ": cannot be written");
  torque_.open(torquePath());
  if (!torque_) throw std::runtime_error(torquePath().string() + ": cannot be written");
  // The units the run hands the loads in; the plug-in's columns are its own report, in its frame.
  loads_ << "step,time [s],rotor_angle [deg],boundary,force_x [N],force_y [N],force_z [N],torque [N m],"
            "plugin_x [plug-in],plugin_y [plug-in],plugin_z [plug-in]\n";
  torque_ << "step,time [s],rotor_angle [deg],rotor_torque [N m]\n";
}

double LoadTables::record(long step, double time, double rotorAngle, const std::vector<SurfaceLoad>& loads,
                          const std::vector<std::optional<ReportLine>>& reports) {
  char head[96];
  std::snprintf(head, sizeof head, "%ld,%.10g,%.10f", step, time, rotorAngle);
  double rotor = 0.0;
  char text[64];
  // loads and reports are indexed unchecked, so both need an entry for each boundary of the mesh.
  for (std::size_t b = 0; b < mesh_.boundaries.size(); ++b) {
    const Boundary& boundary = mesh_.boundaries[b];
    const SurfaceLoad& load = loads[b];
    // Summed before the write_ test, so the total is complete with the tables off.
    if (boundary.moving || boundary.rotating) rotor += load.torque;
    if (!write_) continue;
    loads_ << head << ',' << csvField(boundary.name);
    for (int i = 0; i < 3; ++i) loads_ << ',' << formatted(text, "%.12g", load.force[i]);
    loads_ << ',' << formatted(text, "%.12g", load.torque);
    // Without a report the three commas still go out, which keeps the row's column count.
    for (int i = 0; i < 3; ++i) loads_ << ',' << (reports[b] ? reports[b]->text[i] : std::string());
    loads_ << '\n';
  }
  if (write_) {
    torque_ << head << ',' << formatted(text, "%.12g", rotor) << '\n';
    // Seen at the step it happens, as a full disk would otherwise go unnoticed to the end.
    if (!loads_) throw std::runtime_error(loadsPath().string() + ": write failed");
    if (!torque_) throw std::runtime_error(torquePath().string() + ": write failed");
  }

  // Reached only when the checks above pass: a step whose write failed throws before it enters the
  // mean.
  rotor_.add(time, rotor);
  return rotor;
}

void LoadTables::close() {
  if (!write_) return;
  loads_.close();
  // Closing flushes what is still buffered, so a late write failure shows only now.
  if (!loads_) throw std::runtime_error(loadsPath().string() + ": write failed");
  torque_.close();
  if (!torque_) throw std::runtime_error(torquePath().string() + ": write failed");
}

double LoadTables::meanRotorTorque() const {
  return rotor_.value();
}

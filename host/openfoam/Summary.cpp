#include "host/openfoam/Summary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "host/design/Analysis.h"
#include "host/design/Design.h"
#include "host/output/Picture.h"
#include "host/output/VaneDynamics.h"
#include "model/Case.h"
#include "model/CompressorFile.h"

namespace fs = std::filesystem;

namespace {

// A folder name that is a time, as OpenFOAM names its start-time folders.
std::optional<double> folderTime(const fs::path& folder) {
  const std::string name = folder.filename().string();
  char* end = nullptr;
  const double t = std::strtod(name.c_str(), &end);
  if (name.empty() || *end != '\0' || !std::isfinite(t)) return std::nullopt;
  return t;
}

// The rows of one table: # lines are headers, a vector's parentheses separate nothing. A last row cut short
// (a run stopped while writing it) is left out; any other row of a different width is a fault.
std::vector<std::vector<double>> tableRows(const fs::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error(file.string() + ": cannot be read");
  std::vector<std::vector<double>> rows;
  std::string line;
  std::size_t number = 0, shortLine = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '(' || c == ')'; }, ' ');
    std::istringstream words(line);
    std::vector<double> row;
    std::string word;
    while (words >> word) {
      char* end = nullptr;
      const double v = std::strtod(word.c_str(), &end);
      if (*end != '\0')
        throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": '" + word +
                                 "' is not a number");
      row.push_back(v);
    }
    if (shortLine != 0)
      throw std::runtime_error(file.string() + ":" + std::to_string(shortLine) + ": a row of " +
                               std::to_string(rows.back().size()) + " columns expected");
    if (!rows.empty() && row.size() != rows.front().size()) {
      shortLine = number;
      continue;
    }
    if (!rows.empty() && !(row[0] > rows.back()[0]))
      throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                               ": its time does not follow the row before");
    rows.push_back(std::move(row));
  }
  return rows;
}

// A quarter of the smallest time step among the rows: times that close are one time, whatever the
// precision a folder's name was written with.
double timeTolerance(const std::vector<std::vector<std::vector<double>>>& tables) {
  double step = std::numeric_limits<double>::infinity();
  for (const auto& rows : tables)
    for (std::size_t i = 1; i < rows.size(); ++i) step = std::min(step, rows[i][0] - rows[i - 1][0]);
  return std::isfinite(step) ? 0.25 * step : 0.0;
}

// A time series and its value at any time of the run, linear between rows.
struct Series {
  std::vector<double> t, v;

  // t before the first row is taken one period on (the machine's state repeats each revolution).
  double at(double time, double period) const {
    if (time < t.front()) time += period;
    const auto upper = std::lower_bound(t.begin(), t.end(), time);
    if (upper == t.begin()) return v.front();
    if (upper == t.end()) return v.back();
    const std::size_t i = static_cast<std::size_t>(upper - t.begin());
    const double w = (time - t[i - 1]) / (t[i] - t[i - 1]);
    return v[i - 1] + w * (v[i] - v[i - 1]);
  }
};

Series column(const RunTable& table, std::size_t c) {
  Series s;
  for (const auto& row : table.rows) s.t.push_back(row[0]), s.v.push_back(row[c]);
  return s;
}

// The last revolution [end - period, end]: the series' value at its start, then its rows after it.
std::vector<std::pair<double, double>> lastRevolution(const Series& s, double end, double period,
                                                      double tolerance) {
  std::vector<std::pair<double, double>> out{{end - period, s.at(end - period, period)}};
  for (std::size_t i = 0; i < s.t.size(); ++i)
    if (s.t[i] > end - period + tolerance && s.t[i] <= end + tolerance) out.push_back({s.t[i], s.v[i]});
  return out;
}

// The trapezoidal integral over the last revolution.
double integral(const Series& s, double end, double period, double tolerance) {
  const auto points = lastRevolution(s, end, period, tolerance);
  double sum = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    sum += 0.5 * (points[i].second + points[i - 1].second) * (points[i].first - points[i - 1].first);
  return sum;
}

// A table that must hold `columns` columns and reach from the last revolution's start (or the run's) to
// the run's end.
RunTable requiredTable(const fs::path& folder, const std::string& name, std::size_t columns, double end,
                       double tolerance) {
  RunTable table = readRunTable(folder, name);
  if (table.rows.empty()) throw std::runtime_error(table.file.string() + ": no rows");
  if (table.rows.front().size() < columns)
    throw std::runtime_error(table.file.string() + ": " + std::to_string(columns) + " columns expected, " +
                             std::to_string(table.rows.front().size()) + " found");
  if (table.rows.back()[0] < end - tolerance) {
    std::ostringstream s;
    s.precision(10);
    s << table.file.string() << ": ends at time " << table.rows.back()[0] << " s, before the run's end at "
      << end << " s";
    throw std::runtime_error(s.str());
  }
  return table;
}

// Central differences, one-sided at the ends.
std::vector<double> rate(const Series& s) {
  const std::size_t n = s.t.size();
  std::vector<double> r(n, 0.0);
  if (n < 2) return r;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t a = i == 0 ? 0 : i - 1, b = i + 1 == n ? i : i + 1;
    r[i] = (s.v[b] - s.v[a]) / (s.t[b] - s.t[a]);
  }
  return r;
}

}  // namespace

RunTable readRunTable(const fs::path& folder, const std::string& name) {
  std::vector<std::pair<double, fs::path>> starts;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (const std::optional<double> t = folderTime(it->path()); t && it->is_directory())
      starts.push_back({*t, it->path()});
  std::sort(starts.begin(), starts.end());
  const std::string stem = fs::path(name).stem().string(), extension = fs::path(name).extension().string();
  RunTable table;
  std::vector<std::pair<double, std::vector<std::vector<double>>>> parts;
  for (const auto& [start, path] : starts) {
    fs::path file = path / name;
    if (const fs::path rerun = path / (stem + "_" + path.filename().string() + extension); fs::exists(rerun))
      file = rerun;
    if (!fs::exists(file)) continue;
    if (parts.empty()) table.startTime = start;
    table.file = file;
    parts.push_back({start, tableRows(file)});
  }
  if (parts.empty()) {
    const fs::path first = starts.empty() ? folder / "0" / name : starts.front().second / name;
    throw std::runtime_error(first.string() + ": missing");
  }
  std::vector<std::vector<std::vector<double>>> all;
  for (const auto& part : parts) all.push_back(part.second);
  const double tolerance = timeTolerance(all);
  for (auto& [start, rows] : parts) {
    // A row the earlier run wrote at the restart's own time stays unless the restart wrote one there too.
    const bool sameTime = !rows.empty() && rows.front()[0] <= start + tolerance;
    const double cut = sameTime ? start - tolerance : start + tolerance;
    while (!table.rows.empty() && table.rows.back()[0] >= cut) table.rows.pop_back();
    for (auto& row : rows) {
      if (!table.rows.empty() && row.size() != table.rows.front().size())
        throw std::runtime_error(table.file.string() + ": its rows are not as wide as an earlier run's");
      table.rows.push_back(std::move(row));
    }
  }
  return table;
}

OpenFoamSummary summarizeOpenFoamRun(const fs::path& dir) {
  const CompressorFile c = readCompressorFile(dir / kCompressorFile);
  const fs::path post = dir / "postProcessing";
  const std::size_t vanes = c.vanes.size();

  const RunTable motion = readRunTable(post / "fsiVaneMotion", "motion.dat");
  const std::size_t motionColumns = 2 + 3 * vanes + 2;
  if (motion.rows.empty() || motion.rows.front().size() != motionColumns)
    throw std::runtime_error(motion.file.string() + ": " + std::to_string(motionColumns) +
                             " columns expected (time, rotor angle, push and axis of " +
                             std::to_string(vanes) + " vanes, the two ports' flows)");
  const double end = motion.rows.back()[0], period = c.revolution;
  // The adapter writes a row as a step begins, for the step that ended there: the run's last step ends one
  // step after the table does.
  const std::size_t n = motion.rows.size();
  const double step = n > 1 ? motion.rows[n - 1][0] - motion.rows[n - 2][0] : 0.0;
  const double covered = end + step - motion.startTime;
  // Whole revolutions, allowing for the rounding of a sum of many time steps.
  const double turns = std::floor(covered / period + 1e-6);
  if (turns < 1) {
    std::ostringstream s;
    s.precision(6);
    s << motion.file.string() << ": the run covers " << covered << " s, less than one revolution (" << period
      << " s): nothing to summarize";
    throw std::runtime_error(s.str());
  }
  const double tolerance = timeTolerance({motion.rows});

  OpenFoamSummary out;
  out.displacement = c.displacement;
  out.rpm = c.rpm;
  out.revolutions = static_cast<long>(turns);
  out.firstTime = end - period;
  out.lastTime = end;
  out.suctionPressure = c.suctionPa;
  out.heatCapacityRatio = c.gamma;

  // Delivery.
  const std::size_t discharge = motionColumns - 1;
  out.delivered = integral(column(motion, discharge), end, period, tolerance);
  out.ideal = c.suctionDensity() * c.displacement;
  out.volumetricEfficiency = out.ideal > 0 ? out.delivered / out.ideal : NAN;
  for (const auto& row : motion.rows)
    if (row[0] > end - period + tolerance) out.delivery.push_back({row[1], row[discharge]});

  // Indicated power: each chamber's -closed integral of p dV.
  double work = 0;
  for (int k = 0; k < c.chambers; ++k) {
    const std::string n = std::to_string(k);
    const RunTable averages = requiredTable(post / ("chamber" + n), "volFieldValue.dat", 4, end, tolerance);
    const RunTable mass = requiredTable(post / ("chamberMass" + n), "volFieldValue.dat", 2, end, tolerance);
    const Series p = column(averages, 1), rho = column(averages, 3), m = column(mass, 1);
    Series volume{p.t, {}};
    for (std::size_t i = 0; i < p.t.size(); ++i) volume.v.push_back(m.at(p.t[i], period) / rho.v[i]);
    const auto ps = lastRevolution(p, end, period, tolerance),
               vs = lastRevolution(volume, end, period, tolerance);
    for (std::size_t i = 1; i < ps.size(); ++i)
      work -= 0.5 * (ps[i].second + ps[i - 1].second) * (vs[i].second - vs[i - 1].second);
    if (k == 0)
      for (std::size_t i = 0; i < ps.size(); ++i) out.chamberLoop.push_back({vs[i].second, ps[i].second});
  }
  out.indicatedPower = work / period;

  // Shaft power: the moments about +z on the rotating walls.
  std::vector<std::string> turning = c.vanes;
  turning.push_back(c.rotor);
  double moment = 0;
  for (const std::string& patch : turning) {
    const RunTable m = requiredTable(post / ("forces_" + patch), "moment.dat", 4, end, tolerance);
    moment += integral(column(m, 3), end, period, tolerance) / period;
  }
  out.shaftPower = -c.omega * moment;

  // Slide power: the force along each vane's axis against its slide.
  Series slide{column(motion, 0).t, std::vector<double>(motion.rows.size(), 0.0)};
  for (std::size_t k = 0; k < vanes; ++k) {
    const RunTable f = requiredTable(post / ("forces_" + c.vanes[k]), "force.dat", 4, end, tolerance);
    const Series fx = column(f, 1), fy = column(f, 2);
    const std::vector<double> speed = rate(column(motion, 2 + 3 * k));
    for (std::size_t i = 0; i < motion.rows.size(); ++i) {
      const double t = motion.rows[i][0];
      const double along =
          fx.at(t, period) * motion.rows[i][3 + 3 * k] + fy.at(t, period) * motion.rows[i][4 + 3 * k];
      slide.v[i] -= along * speed[i];
    }
  }
  out.slidePower = integral(slide, end, period, tolerance) / period;
  return out;
}

void writeOpenFoamSummary(const fs::path& dir, const OpenFoamSummary& s) {
  const nlohmann::json j = {
      {"displacement_m3", s.displacement},     {"rpm", s.rpm},
      {"revolutions", s.revolutions},          {"delivered_mass_kg_per_rev", s.delivered},
      {"ideal_mass_kg_per_rev", s.ideal},      {"volumetric_efficiency", s.volumetricEfficiency},
      {"indicated_power_W", s.indicatedPower}, {"shaft_power_W", s.shaftPower},
      {"slide_power_W", s.slidePower}};
  const fs::path json = dir / "fsi-summary.json";
  std::ofstream out(json);
  out << j.dump(2) << '\n';
  out.close();
  if (!out) throw std::runtime_error(json.string() + ": cannot be written");

  PlotPanel loop{
      "Chamber 0 over the last revolution", "chamber volume", "cm\u00b3", "pressure", "bar", false, {}, ""};
  PlotLine run{"run", "#1f77b4", {}, false}, adiabatic{"adiabatic from suction", "#d62728", {}, true};
  double least = INFINITY, most = -INFINITY, highest = 0.0;
  for (const auto& [v, p] : s.chamberLoop) {
    run.points.push_back({v * 1e6, p * 1e-5});
    least = std::min(least, v), most = std::max(most, v), highest = std::max(highest, p);
  }
  // The line as far as the chamber's own pressures reach, and a half again: down to the smallest volume it
  // would rise far above them and flatten the loop to a line.
  if (least < most)
    for (int i = 0; i <= 200; ++i) {
      const double v = most - (most - least) * i / 200.0;
      const double p = s.suctionPressure * std::pow(most / v, s.heatCapacityRatio);
      if (p > 1.5 * highest) break;
      adiabatic.points.push_back({v * 1e6, p * 1e-5});
    }
  loop.lines = {run, adiabatic};  // the dashed line over the run, where the two meet
  std::ostringstream law;
  law << "adiabatic: p_s (V_max / V)^" << s.heatCapacityRatio << " through the largest volume";
  loop.note = law.str();

  PlotPanel flow{"Delivered flow over the last revolution",
                 "rotor angle",
                 "deg",
                 "discharge outflow",
                 "g/s",
                 true,
                 {},
                 ""};
  PlotLine delivery{"discharge port", "#2ca02c", {}, false};
  for (const auto& [angle, q] : s.delivery)
    delivery.points.push_back({angle * 180.0 / std::numbers::pi, q * 1e3});
  flow.lines = {delivery};
  std::ostringstream note;
  note.precision(4);
  note << "delivered " << s.delivered * 1e3 << " g per revolution";
  flow.note = note.str();
  writePanelPicture(dir / "fsi-pv.svg", {loop, flow});
}

std::string balanceOpenFoamVanes(const fs::path& dir) {
  const CompressorFile c = readCompressorFile(dir / kCompressorFile);
  // The case as fsi-host would see it: its machine and profile in the plug-in's frame, and the vanes as the
  // closed bodies a generated mesh draws them (the fluid mesh holds only their wetted walls).
  Case body;
  body.root = dir;
  body.settings = readSettings(dir / kSettingsFile);
  if (!body.settings.machine)
    throw std::runtime_error((dir / kSettingsFile).string() + ": names no machine, so no vanes to balance");
  body.settings.field.suction = c.suctionPa;
  body.settings.field.discharge = c.dischargePa;
  const Similarity& map = body.similarity();
  body.profile = profileToPlugin(readProfile(dir / machine::kProfileFile), map);
  const MachineGeometry& g = *body.settings.machine;
  for (const MachineSurface& s : buildMachineMesh(g, body.profile, kBalanceVertices)) {
    Boundary b;
    b.id = static_cast<int>(body.mesh.boundaries.size()) + 1;
    b.name = s.name;
    b.moving = s.name.rfind("vane", 0) == 0;
    b.rotating = s.name == "rotor";
    b.firstFacet = body.mesh.facets.size();
    b.facetCount = s.facets.size();
    const std::size_t first = body.mesh.points.size();
    for (const glm::dvec3& p : s.points) {
      body.mesh.ids.push_back(body.mesh.ids.size() + kFirstVertexID);
      body.mesh.points.push_back(p);
    }
    for (const auto& f : s.facets) body.mesh.facets.push_back({first + f[0], first + f[1], first + f[2]});
    body.mesh.boundaries.push_back(b);
  }
  const MachineAnalysis analysis(body.profile, g);
  VaneDynamics dynamics(body, analysis);

  const fs::path post = dir / "postProcessing";
  const RunTable motion = readRunTable(post / "fsiVaneMotion", "motion.dat");
  if (motion.rows.empty()) throw std::runtime_error(motion.file.string() + ": no rows");
  const double end = motion.rows.back()[0], period = c.revolution;
  const double tolerance = timeTolerance({motion.rows});
  // OpenFOAM's forces in N and moments in N m, in the case's frame, as the field's loads in the plug-in's.
  const double m = map.lengthScaleMetres();
  const double sense = map.mirrored() ? -1.0 : 1.0;
  struct Wall {
    Series fx, fy, mz;
  };
  std::vector<Wall> walls(body.mesh.boundaries.size());
  std::vector<bool> loaded(body.mesh.boundaries.size(), false);
  for (std::size_t b = 0; b < body.mesh.boundaries.size(); ++b) {
    const Boundary& boundary = body.mesh.boundaries[b];
    if (!boundary.moving && !boundary.rotating) continue;
    const fs::path folder = post / ("forces_" + boundary.name);
    const RunTable f = requiredTable(folder, "force.dat", 4, end, tolerance);
    const RunTable t = requiredTable(folder, "moment.dat", 4, end, tolerance);
    walls[b] = {column(f, 1), column(f, 2), column(t, 3)};
    loaded[b] = true;
  }

  std::ostringstream table;
  table.precision(12);
  table << "time [s],rotor_angle [deg]" << dynamics.header() << "\n";
  long step = 0;
  for (const auto& row : motion.rows) {
    const double seconds = row[0];
    if (seconds < end - period - tolerance) continue;
    StepLoads loads;
    loads.boundaries.assign(body.mesh.boundaries.size(), glm::dvec4(0.0));
    for (std::size_t b = 0; b < walls.size(); ++b) {
      if (!loaded[b]) continue;
      // Mirrored for a clockwise machine, as the plug-in's frame turns it counter-clockwise.
      const glm::dvec3 force(walls[b].fx.at(seconds, period), sense * walls[b].fy.at(seconds, period), 0.0);
      loads.boundaries[b] = {force / (m * m), sense * walls[b].mz.at(seconds, period) / (m * m * m)};
    }
    // OpenFOAM's walls are the wetted ones: the vane's root face in its slot is no wall of the fluid, and
    // carries nothing but the slot's back pressure.
    loads.field = [](const glm::dvec3&) { return 0.0; };
    const double angle = map.angleToPlugin(row[1]);
    std::array<double, machine::kVaneCount> offsets{};
    for (int k = 0; k < machine::kVaneCount; ++k) offsets[k] = row[2 + 3 * k] / m;
    table << seconds << "," << machine::degrees(row[1])
          << dynamics.record(step++, seconds, angle, offsets, &loads) << "\n";
  }
  const fs::path csv = dir / "fsi-vanes.csv";
  std::ofstream file(csv);
  file << table.str();
  file.close();
  if (!file) throw std::runtime_error(csv.string() + ": cannot be written");
  dynamics.writePicture(dir / "fsi-tips.svg");

  // The balance's answers beside the run's own, as an object of their own: its powers are the vanes'.
  const fs::path json = dir / "fsi-summary.json";
  nlohmann::json summary = nlohmann::json::object();
  if (std::ifstream in{json}) summary = nlohmann::json::parse(in);
  nlohmann::json vanes = nlohmann::json::object();
  dynamics.addSummary(vanes);
  // The run's own indicated and slide power stand beside it, from the chambers and the walls' forces; the
  // balance's names for the field's work would only repeat them under other definitions.
  vanes.erase("indicated_power_W");
  vanes.erase("slide_power_W");
  summary["vanes"] = vanes;
  std::ofstream written(json);
  written << summary.dump(2) << '\n';
  written.close();
  if (!written) throw std::runtime_error(json.string() + ": cannot be written");
  return dynamics.summaryLine();
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "host/openfoam/Summary.h"
#include "support/TempCase.h"

namespace {

namespace fs = std::filesystem;
constexpr double kPi = std::numbers::pi;

// A synthetic compressor run whose answers are known in closed form. Chamber k's volume is
// Vc - A_k cos(phi + k pi/3), phi = |omega| t; while it shrinks its pressure follows the adiabatic law from
// suction, p_s (V_max / V)^gamma, and while it grows it stays at p_s. Each vane slides by
// b + a sin(omega t + k pi/3) along an axis at the rotor's angle plus k pi/3, under a constant force; the
// moments and the discharge flow are constant.
struct SyntheticRun {
  double omega = 157.08;  // rad/s, signed
  int steps = 720;        // rows per revolution
  int revolutions = 1;
  int rowsWritten = -1;       // fewer rows than the revolutions hold (a run cut short); -1: all
  std::vector<int> restarts;  // step numbers a run was restarted from; each earlier run wrote a few rows more
  double period() const { return 2 * kPi / std::abs(omega); }
};

constexpr double kSuction = 1e5, kGamma = 1.4, kR = 287.0, kTs = 300.0, kDisplacement = 1.6748e-5;
constexpr double kCentre = 2.0e-5, kAmplitude = 0.8e-5, kFlow = 2.5e-3, kPushAmplitude = 1.5e-3;
double amplitude(int k) {
  return kAmplitude * (1 + 0.05 * k);
}
double chamberMass(int k) {
  return 1e-5 * (1 + k);
}
double vaneForce(int k) {
  return 10.0 + k;
}
double forceAngle(int k) {
  return 0.4 * k;
}
double vaneMoment(int k) {
  return 0.1 * (k + 1);
}
constexpr double kRotorMoment = -0.35, kStatorMoment = 99.0;

double volume(int k, double phi) {
  return kCentre - amplitude(k) * std::cos(phi + k * kPi / 3);
}
double pressure(int k, double phi) {
  // Shrinking while sin(phi + k pi/3) < 0: from V_max at pi to V_min at 2 pi.
  const double vMax = kCentre + amplitude(k);
  return std::sin(phi + k * kPi / 3) < 0 ? kSuction * std::pow(vMax / volume(k, phi), kGamma) : kSuction;
}

// The work the walls do on chamber k's gas in a revolution, -closed integral of p dV: the adiabatic
// compression from V_max to V_min, p_s V_max^g (V_min^(1-g) - V_max^(1-g)) / (g - 1), less the suction
// stroke's p_s (V_max - V_min).
double chamberWork(int k) {
  const double vMax = kCentre + amplitude(k), vMin = kCentre - amplitude(k);
  return kSuction * std::pow(vMax, kGamma) * (std::pow(vMin, 1 - kGamma) - std::pow(vMax, 1 - kGamma)) /
             (kGamma - 1) -
         kSuction * (vMax - vMin);
}

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The start-time folder's name as OpenFOAM writes it, with 6 significant digits.
std::string folderName(double t) {
  char text[40];
  std::snprintf(text, sizeof text, "%g", t);
  return text;
}

using RowText = std::function<std::string(double t, bool stale)>;

// One table in every start-time folder: the rows from the folder's start to the next restart, and a few
// stale rows after it (what the earlier run wrote before it was stopped), which the later folder replaces.
void writeTable(const fs::path& post, const std::string& object, const std::string& name,
                const std::string& header, const SyntheticRun& run, const RowText& row) {
  const int total = run.rowsWritten >= 0 ? run.rowsWritten : run.steps * run.revolutions;
  const double dt = run.period() / run.steps;
  std::vector<int> starts{0};
  starts.insert(starts.end(), run.restarts.begin(), run.restarts.end());
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const fs::path folder = post / object / folderName(starts[s] * dt);
    fs::create_directories(folder);
    std::ofstream out(folder / name);
    out << header;
    const int next = s + 1 < starts.size() ? starts[s + 1] : total;
    const int last = s + 1 < starts.size() ? next + 5 : total;
    for (int i = starts[s] + 1; i <= last; ++i) out << row(i * dt, i > next) << '\n';
  }
}

void writeRun(const fs::path& dir, const SyntheticRun& run) {
  nlohmann::json j = {{"rpm", std::abs(run.omega) * 60 / (2 * kPi)},
                      {"angular_speed_rad_per_s", run.omega},
                      {"revolution_s", run.period()},
                      {"steps_per_revolution", run.steps},
                      {"mesh_rows", 10},
                      {"suction_Pa", kSuction},
                      {"suction_K", kTs},
                      {"discharge_Pa", 2e5},
                      {"gas_constant_J_per_kg_K", kR},
                      {"heat_capacity_ratio", kGamma},
                      {"displacement_m3", kDisplacement},
                      {"vane_patches", {"vane0", "vane1", "vane2", "vane3", "vane4", "vane5"}},
                      {"rotor_patch", "rotor"},
                      {"chambers", 6},
                      {"suction_window_deg", {210, 330}},
                      {"discharge_window_deg", {30, 150}}};
  fs::create_directories(dir);
  std::ofstream(dir / "fsi-compressor.json") << j.dump(2);
  const fs::path post = dir / "postProcessing";
  const double w = run.omega, phiRate = std::abs(run.omega), period = run.period();
  // Stale rows are far off every answer, so that one taken in place of its replacement shows.
  const double staleFactor = 5;

  for (int k = 0; k < 6; ++k) {
    const std::string n = std::to_string(k);
    writeTable(post, "chamber" + n, "volFieldValue.dat",
               "# Region                 : cellZone chamber" + n +
                   "\n# Cells                  : 40\n# Volume                 : 2e-05\n"
                   "# Time                   \tvolAverage(p)\tvolAverage(T)\tvolAverage(rho)\n",
               run, [&](double t, bool stale) {
                 const double phi = phiRate * t, v = volume(k, phi);
                 return number(t) + "   \t" + number(pressure(k, phi) * (stale ? staleFactor : 1)) +
                        "\t300\t" + number(chamberMass(k) / v);
               });
    writeTable(post, "chamberMass" + n, "volFieldValue.dat",
               "# Region                 : cellZone chamber" + n +
                   "\n# Time                   \tvolIntegrate(rho)\n",
               run, [&](double t, bool) { return number(t) + "\t" + number(chamberMass(k)); });
  }

  const std::string forceHeader =
      "# Force                  \n# CofR                   : (0 0 0)\n#\n# Time                   \t(total_x "
      "total_y total_z)\t(pressure_x pressure_y pressure_z)\t(viscous_x viscous_y viscous_z)\n";
  const auto vector = [](double x, double y, double z) {
    std::ostringstream v;
    v.precision(17);
    v << '(' << x << ' ' << y << ' ' << z << ')';
    return v.str();
  };
  const auto forces = [&](const std::string& patch, double fx, double fy, double mz) {
    writeTable(post, "forces_" + patch, "force.dat", forceHeader, run, [&](double t, bool stale) {
      const double f = stale ? staleFactor : 1;
      return number(t) + "\t" + vector(f * fx, f * fy, 0.5) + "\t" + vector(f * fx, f * fy, 0.5) + "\t" +
             vector(0, 0, 0);
    });
    writeTable(post, "forces_" + patch, "moment.dat", forceHeader, run, [&](double t, bool stale) {
      const double m = stale ? staleFactor * mz : mz;
      return number(t) + "\t" + vector(3.0, -2.0, m) + "\t" + vector(3.0, -2.0, m) + "\t" + vector(0, 0, 0);
    });
  };
  for (int k = 0; k < 6; ++k)
    forces("vane" + std::to_string(k), vaneForce(k) * std::cos(forceAngle(k)),
           vaneForce(k) * std::sin(forceAngle(k)), vaneMoment(k));
  forces("rotor", 40.0, -7.0, kRotorMoment);
  forces("stator", 100.0, 100.0, kStatorMoment);

  std::string header = "# time_s rotor_angle_rad";
  for (int k = 0; k < 6; ++k)
    header +=
        " push" + std::to_string(k) + "_m axis" + std::to_string(k) + "_x axis" + std::to_string(k) + "_y";
  header += " suction_out_kg_per_s discharge_out_kg_per_s\n";
  writeTable(post, "fsiVaneMotion", "motion.dat", header, run, [&](double t, bool stale) {
    std::ostringstream s;
    s.precision(17);
    s << t << ' ' << w * t;
    for (int k = 0; k < 6; ++k) {
      const double u = w * t + k * kPi / 3;
      s << ' ' << 0.01 + kPushAmplitude * std::sin(u) << ' ' << std::cos(u) << ' ' << std::sin(u);
    }
    // The revolutions before the last deliver three times as much, up to the row at their end.
    const double flow =
        (stale ? staleFactor : 1) * (t < period * (run.revolutions - 1) - 1e-12 ? 3 : 1) * kFlow;
    s << ' ' << -flow << ' ' << flow;
    return s.str();
  });
}

struct Expected {
  double delivered, ideal, indicated, shaft, slide;
};

Expected expected(const SyntheticRun& run) {
  Expected e{};
  e.delivered = kFlow * run.period();
  e.ideal = kSuction / (kR * kTs) * kDisplacement;
  double work = 0, moment = kRotorMoment, slide = 0;
  for (int k = 0; k < 6; ++k) {
    work += chamberWork(k);
    moment += vaneMoment(k);
    // The mean of -|F| cos(u - psi) * a omega cos(u) over a cycle of u.
    slide -= vaneForce(k) * kPushAmplitude * run.omega * std::cos(forceAngle(k)) / 2;
  }
  e.indicated = work / run.period();
  e.shaft = -run.omega * moment;
  e.slide = slide;
  return e;
}

class SummaryTest : public testing::TestWithParam<SyntheticRun> {};

TEST_P(SummaryTest, MatchesClosedForms) {
  TempCase dir;
  const fs::path d = dir.root() / "foam";
  const SyntheticRun run = GetParam();
  writeRun(d, run);
  const OpenFoamSummary s = summarizeOpenFoamRun(d);
  const Expected e = expected(run);
  EXPECT_EQ(s.revolutions, run.revolutions);
  EXPECT_NEAR(s.delivered, e.delivered, 1e-9 * e.delivered);
  EXPECT_NEAR(s.ideal, e.ideal, 1e-12 * e.ideal);
  EXPECT_NEAR(s.volumetricEfficiency, e.delivered / e.ideal, 1e-9);
  // The trapezoidal rule's error, of the order of the squared angle step (the pressure's jump at V_min
  // included, where the volume barely changes).
  const double step = 2 * kPi / run.steps;
  EXPECT_NEAR(s.indicatedPower, e.indicated, 0.5 * step * step * std::abs(e.indicated));
  EXPECT_NEAR(s.shaftPower, e.shaft, 1e-9 * std::abs(e.shaft));
  EXPECT_NEAR(s.slidePower, e.slide, 1e-4 * std::abs(e.slide));
  EXPECT_GT(s.indicatedPower, 0);
  EXPECT_NEAR(s.lastTime - s.firstTime, run.period(), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Runs, SummaryTest,
                         testing::Values(SyntheticRun{},                                // one revolution
                                         SyntheticRun{-157.08, 720, 1, -1, {}},         // clockwise
                                         SyntheticRun{157.08, 360, 3, -1, {}},          // the last of three
                                         SyntheticRun{157.08, 720, 2, -1, {300, 1000}}  // restarted twice
                                         ));

TEST(SummaryTest, ARestartsRowsReplaceTheEarlierRunsFromItsStart) {
  TempCase dir;
  const fs::path d = dir.root() / "foam";
  SyntheticRun run;
  run.steps = 36;
  run.restarts = {10, 25};
  writeRun(d, run);
  const RunTable t = readRunTable(d / "postProcessing" / "forces_vane2", "force.dat");
  ASSERT_EQ(t.rows.size(), 36u);
  const double dt = run.period() / run.steps;
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    ASSERT_EQ(t.rows[i].size(), 10u);  // time and three vectors
    EXPECT_NEAR(t.rows[i][0], (i + 1) * dt, 1e-15);
    EXPECT_NEAR(t.rows[i][1], vaneForce(2) * std::cos(forceAngle(2)), 1e-12) << "row " << i;
  }
  EXPECT_EQ(t.startTime, 0.0);
  EXPECT_NE(t.file.string().find(folderName(25 * dt)), std::string::npos) << t.file;
}

// A rerun from the same start time writes NAME_<start>.dat beside the earlier run's NAME.dat.
TEST(SummaryTest, ARerunsTableReplacesTheEarlierOneOfTheSameStart) {
  TempCase dir;
  const fs::path folder = dir.root() / "forces_rotor" / "0";
  fs::create_directories(folder);
  std::ofstream(folder / "moment.dat") << "# Time\tx\n1e-3\t(1 2 3)\n2e-3\t(1 2 3)\n3e-3\t(1 2 3)\n";
  std::ofstream(folder / "moment_0.dat") << "# Time\tx\n1e-3\t(4 5 6)\n2e-3\t(4 5 6)\n";
  const RunTable t = readRunTable(dir.root() / "forces_rotor", "moment.dat");
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.rows[1], (std::vector<double>{2e-3, 4, 5, 6}));
}

struct Refusal {
  std::string what;
  std::function<void(const fs::path&)> spoil;
  std::string named;  // in the message
};

class SummaryRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(SummaryRefusalTest, NamesTheFile) {
  TempCase dir;
  const fs::path d = dir.root() / "foam";
  SyntheticRun run;
  run.steps = 36;
  writeRun(d, run);
  GetParam().spoil(d);
  try {
    summarizeOpenFoamRun(d);
    FAIL() << "a summary of a run with " << GetParam().what;
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().named), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryRefusalTest,
    testing::Values(Refusal{"no settings", [](const fs::path& d) { fs::remove(d / "fsi-compressor.json"); },
                            "fsi-compressor.json"},
                    Refusal{"no vane forces",
                            [](const fs::path& d) { fs::remove_all(d / "postProcessing" / "forces_vane3"); },
                            "forces_vane3/0/moment.dat: missing"},
                    Refusal{"no chamber mass",
                            [](const fs::path& d) {
                              fs::remove(d / "postProcessing" / "chamberMass4" / "0" / "volFieldValue.dat");
                            },
                            "chamberMass4/0/volFieldValue.dat"},
                    Refusal{"no motion",
                            [](const fs::path& d) { fs::remove_all(d / "postProcessing" / "fsiVaneMotion"); },
                            "motion.dat"},
                    Refusal{"less than a revolution",
                            [](const fs::path& d) {
                              SyntheticRun shorter;
                              shorter.steps = 36;
                              shorter.rowsWritten = 30;
                              fs::remove_all(d / "postProcessing");
                              writeRun(d, shorter);
                            },
                            "motion.dat: the run covers"},
                    Refusal{"a table that stops early",
                            [](const fs::path& d) {
                              const fs::path f = d / "postProcessing" / "forces_rotor" / "0" / "moment.dat";
                              std::string text = readFile(f);
                              text.erase(text.rfind('\n', text.size() - 2) + 1);
                              std::ofstream(f) << text;
                            },
                            "forces_rotor/0/moment.dat: ends at time"}));

TEST(SummaryTest, WritesTheFiguresAndThePicture) {
  TempCase dir;
  const fs::path d = dir.root() / "foam";
  SyntheticRun run;
  run.steps = 72;
  writeRun(d, run);
  writeOpenFoamSummary(d, summarizeOpenFoamRun(d));
  const nlohmann::json j = nlohmann::json::parse(readFile(d / "fsi-summary.json"));
  for (const char* key :
       {"displacement_m3", "rpm", "revolutions", "delivered_mass_kg_per_rev", "ideal_mass_kg_per_rev",
        "volumetric_efficiency", "indicated_power_W", "shaft_power_W", "slide_power_W"})
    EXPECT_TRUE(j.contains(key)) << key;
  EXPECT_EQ(j["revolutions"], 1);
  EXPECT_NEAR(j["rpm"].get<double>(), 1500, 0.01);
  const std::string svg = readFile(d / "fsi-pv.svg");
  for (const char* text : {"pressure [bar]", "chamber volume [cm\u00b3]", "rotor angle [deg]", "[g/s]"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

}  // namespace

/*
 * Converts positions, times, forces and angles between a case's frame and the plug-in's, and
 * refuses a compressor case whose time step is too long. The constructor loads one similarity map
 * from the case's settings; after that it is only read, and the conversions pass through it,
 * switching between plain arrays and glm vectors on the way in and out. The same map produces the
 * profile table written for the plug-in. The time-step check stands apart: it uses no map and
 * works on the case's own points.
 */
#include "openfoam/adapter/CaseFrame.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "model/Case.h"
#include "model/CompressorFile.h"
#include "model/Profile.h"
#include "model/Sectors.h"
#include "model/Settings.h"
#include "model/Similarity.h"
#include "openfoam/adapter/MeshChecks.h"
#include "openfoam/motion/StepLimit.h"

namespace fsiFoam {

namespace {

glm::dvec3 vec(const Vector& v) {
  return {v[0], v[1], v[2]};
}
Vector arr(const glm::dvec3& v) {
  return {v.x, v.y, v.z};
}

}  // namespace

// Holding the map here keeps glm and the model headers out of the class's header, which the
// solver's side includes.
struct CaseFrame::Impl {
  Similarity map;
};

CaseFrame::CaseFrame(const std::string& caseRoot) : impl_(std::make_unique<Impl>()) {
  const std::filesystem::path settings = std::filesystem::path(caseRoot) / kSettingsFile;
  if (std::filesystem::exists(settings)) impl_->map = readSettings(settings).similarity;
}

// Defined where Impl is complete, since unique_ptr needs the full type to delete it.
CaseFrame::~CaseFrame() = default;

bool CaseFrame::identity() const {
  return impl_->map.identity();
}
Vector CaseFrame::toPlugin(const Vector& p) const {
  return arr(impl_->map.toPlugin(vec(p)));
}
Vector CaseFrame::toCase(const Vector& p) const {
  return arr(impl_->map.toUser(vec(p)));
}
double CaseFrame::pluginTime(double seconds) const {
  return impl_->map.pluginTime(seconds);
}
double CaseFrame::metres(double pluginLength) const {
  return impl_->map.metres(pluginLength);
}
Vector CaseFrame::newtons(const Vector& pluginForce) const {
  return arr(impl_->map.newtons(vec(pluginForce)));
}
double CaseFrame::caseAngle(double pluginAngle) const {
  return impl_->map.angleToUser(pluginAngle);
}
Vector CaseFrame::vaneAxis(int k, double pluginTime) const {
  // The turn happens in the plug-in's frame, so the time must already have gone through
  // pluginTime().
  const glm::dvec2 axis = machine::turned(machine::vaneAxis(k), machine::kRotorSpeed * pluginTime);
  // Mapping to the case's frame also scales lengths; dividing by the scale makes the axis a unit
  // vector again.
  return arr(impl_->map.toUser(glm::dvec3(axis, 0.0)) / impl_->map.scale);
}
double CaseFrame::rotorAngle(double pluginTime) const {
  return impl_->map.angleToUser(machine::kRotorSpeed * pluginTime);
}
std::string CaseFrame::text() const {
  return impl_->map.text();
}

void CaseFrame::writePluginProfile(const std::string& caseRoot, int rank) const {
  const std::filesystem::path root(caseRoot);
  const std::filesystem::path source = root / machine::kProfileFile;
  // Checking and reading come before the folder is created, so an exception here leaves run/ as it
  // was.
  checkCaseProfile(caseRoot);
  const Profile profile = readProfile(source);
  const Profile mapped = profileToPlugin(profile, impl_->map);
  const std::filesystem::path target = root / "run" / machine::kProfileFile;
  std::filesystem::create_directories(target.parent_path());
  // Every processor writes the same table: each its own file first, then renamed over the shared one, so
  // that no plug-in reads it half-written.
  const std::filesystem::path temporary =
      target.parent_path() /
      (target.filename().string() + ".rank-" + std::to_string(rank) + "." + std::to_string(::getpid()));
  // Rank and process ID keep the temporary names apart, and sharing the target's folder keeps the
  // rename within one file system.
  writeProfile(temporary, mapped);
  std::filesystem::rename(temporary, target);
}

void refuseLongTimeStep(const std::string& caseRoot, double deltaT, const std::vector<Vector>& points,
                        const std::vector<std::vector<long>>& statorFaces) {
  const std::filesystem::path file = std::filesystem::path(caseRoot) / kCompressorFile;
  if (!std::filesystem::exists(file) || statorFaces.empty()) return;
  const CompressorFile c = readCompressorFile(file);
  std::vector<glm::dvec3> at;
  at.reserve(points.size());
  for (const Vector& p : points) at.push_back(vec(p));
  const long fewest = fewestStatorSteps(at, statorFaces, c.revolution, c.omega, c.dischargePa - c.suctionPa,
                                        c.suctionDensity(), c.rows);
  const double steps = c.revolution / deltaT;
  // The margin absorbs rounding in the division: with 4000 steps needed, a quotient of 3999.999999
  // still passes, while 3999 is refused.
  if (steps >= static_cast<double>(fewest) * (1.0 - 1e-9)) return;
  std::ostringstream s;
  s.precision(6);
  s << "the time step " << deltaT << " s (" << steps << " a revolution) is longer than the flow in the gaps "
    << "along the stator can take at " << c.rpm << " rpm from " << c.suctionPa << " to " << c.dischargePa
    << " Pa: the solver would diverge within the first revolution. Give at least " << fewest
    << " steps a revolution (deltaT " << c.revolution / static_cast<double>(fewest)
    << " s or less), e.g. fsi-host openfoam ... --steps " << fewest;
  throw std::runtime_error(s.str());
}

}  // namespace fsiFoam

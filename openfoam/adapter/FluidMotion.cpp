// The generated machine's motion behind the driver: each point moved from its own row of the motion table.
#include <filesystem>
#include <stdexcept>

#include "model/Case.h"
#include "model/Settings.h"
#include "openfoam/adapter/MeshChecks.h"
#include "openfoam/adapter/VaneDriver.h"
#include "openfoam/motion/FluidMesh.h"

namespace fsiFoam {

namespace {

class FluidMotion : public MeshMotion {
 public:
  FluidMotion(std::vector<PointMotion> motions, MachineGeometry machine, Profile profile)
      : motions_(std::move(motions)), machine_(machine), profile_(std::move(profile)) {}
  // Only the vanes' material points take the plug-in's positions; the rest of a vane patch (its sides
  // down to the rotor) belongs to the columns that keep the cells valid.
  bool followsPlugin(std::size_t i) const override { return motions_[i].kind == PointMotion::Kind::Vane; }
  Point at(std::size_t i, double alpha, const std::array<double, kVanes>& push) const override {
    const glm::dvec3 p = movedPoint(motions_[i], alpha, push, machine_, profile_);
    return {p.x, p.y, p.z};
  }

 private:
  std::vector<PointMotion> motions_;
  MachineGeometry machine_;
  Profile profile_;
};

}  // namespace

std::unique_ptr<MeshMotion> fluidMeshMotion(const VaneDriver& driver, const std::string& table) {
  const DriverSetup& setup = driver.setup();
  const std::vector<unsigned long>& ids = setup.ids;
  const std::filesystem::path root(setup.caseRoot);
  const Settings settings = readSettings(root / kSettingsFile);
  if (!settings.machine)
    throw std::runtime_error(
        "fsiVaneMotion: " + (root / kSettingsFile).string() +
        " names no machine: the mesh motion needs the machine the case was generated from");
  const std::vector<PointMotion> all = readPointMotions(root / table);
  std::vector<PointMotion> local;
  local.reserve(ids.size());
  for (unsigned long id : ids) {
    if (id == 0 || id > all.size())
      throw std::runtime_error("fsiVaneMotion: " + (root / table).string() + " has " +
                               std::to_string(all.size()) + " rows, not one for vertex " +
                               std::to_string(id));
    local.push_back(all[id - 1]);
  }
  // The table in the plug-in's frame, as the plug-in reads it (CaseFrame::writePluginProfile).
  Profile profile = readProfile(root / "run" / machine::kProfileFile);
  checkMotionTable(setup.points, setup.ids, local, driver.builtPush(), *settings.machine, profile,
                   (root / table).string());
  return std::make_unique<FluidMotion>(std::move(local), *settings.machine, std::move(profile));
}

}  // namespace fsiFoam

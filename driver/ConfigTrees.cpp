#include "driver/ConfigTrees.h"

#include <memory>

#include "fsi/ProjectData.h"
#include "model/Sectors.h"

namespace {

std::vector<char> serialized(Tree<TreeData>& tree) {
  std::vector<char> bytes;
  Serializer(bytes).store(tree);
  return bytes;
}

}  // namespace

// project
//   strings: case, field, profile      doubles: time_step, field_reference, field_gradient (3)
//   longs: steps, frame_every
std::vector<char> projectConfiguration(const Case& c, long steps) {
  // The plug-in is told of the case in its own frame, as it moves it: its time step and field gradient.
  Settings s = c.settings;
  s.timeStep = c.pluginTimeStep();
  s.field.gradient = c.similarity().gradientToPlugin(s.field.gradient);
  return projectConfiguration(c.root, s, steps);
}

std::vector<char> projectConfiguration(const std::filesystem::path& caseRoot, const Settings& s, long steps) {
  Tree<TreeData> root("project");
  root.data.strings["case"] = {caseRoot.string()};
  root.data.strings["profile"] = {std::string("../../") + machine::kProfileFile};
  root.data.strings["field"] = {s.field.name};
  root.data.doubles["time_step"] = {s.timeStep};
  root.data.doubles["field_reference"] = {s.field.reference};
  root.data.doubles["field_gradient"] = {s.field.gradient.x, s.field.gradient.y, s.field.gradient.z};
  root.data.longs["steps"] = {steps};
  root.data.longs["frame_every"] = {s.frameEvery};
  return serialized(root);
}

// fsi
//   strings: moving (the moving boundaries' names)     doubles: rotor_speed
//   one child per boundary, named as the boundary:
//     ints: id      longs: facets (first, count)      strings: motion ("vanes", "rotor" or "static")
std::vector<char> fsiConfiguration(const Case& c) {
  return fsiConfiguration(c.mesh.boundaries);
}

std::vector<char> fsiConfiguration(const std::vector<Boundary>& boundaries) {
  Tree<TreeData> root("fsi");
  std::vector<std::string>& moving = root.data.strings["moving"];
  root.data.doubles["rotor_speed"] = {machine::kRotorSpeed};
  for (const Boundary& b : boundaries) {
    if (b.moving) moving.push_back(b.name);
    auto child = std::make_shared<Tree<TreeData>>(b.name);
    child->data.ints["id"] = {b.id};
    child->data.longs["facets"] = {static_cast<long long>(b.firstFacet),
                                   static_cast<long long>(b.facetCount)};
    child->data.strings["motion"] = {b.moving ? "vanes" : b.rotating ? "rotor" : "static"};
    root.children.push_back(std::move(child));
  }
  return serialized(root);
}
